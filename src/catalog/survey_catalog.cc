#include "catalog/survey_catalog.h"

#include "console/text_file.h"

namespace survey {

Status saveCatalog(FileSystem& fileSystem, const SurveyCatalog& catalog) {
  TextFile file = TextFile::openForReplacing(fileSystem, kCatalogFileName);
  std::string item;  // A field and its comma, in one buffer for them all.
  auto withComma = [&item](const std::string& field) -> const std::string& {
    item.assign(field).push_back(',');
    return item;
  };
  for (int n = 1; n <= kSlotCount; ++n) {
    const SurveySlot& slot = catalog.slot(n);
    file.writeZoned(withComma(slot.description));
    file.writeZoned(withComma(slot.monoPath));
    file.writeLine(slot.colorPath);
  }
  return file.close();
}

Status readCatalog(FileSystem& fileSystem, SurveyCatalog& catalog) {
  TextFile file = TextFile::openForReading(fileSystem, kCatalogFileName);
  // The records go into the catalogue only once the whole read succeeded;
  // they are moved, not copied, as their items may be long.
  std::array<SurveySlot, kSlotCount> records;
  int count = 0;
  while (count < kSlotCount && !file.onlyBlankLeft()) {
    SurveySlot& record = records[static_cast<std::size_t>(count++)];
    record.description = file.readItem();
    record.monoPath = file.readItem();
    record.colorPath = file.readItem();
  }
  if (Status status = file.close(); !status.ok()) return status;
  for (int n = 1; n <= count; ++n) {
    SurveySlot& slot = catalog.slot(n);
    SurveySlot& record = records[static_cast<std::size_t>(n - 1)];
    slot.description = std::move(record.description);
    slot.monoPath = std::move(record.monoPath);
    slot.colorPath = std::move(record.colorPath);
  }
  return Status();
}

}  // namespace survey
