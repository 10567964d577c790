#include "catalog/survey_catalog.h"

#include "files/text_file.h"

namespace survey {

void writeCatalog(TextFile& file, const SurveyCatalog& catalog) {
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
}

Status saveCatalog(FileSystem& fileSystem, const SurveyCatalog& catalog,
                   KnownContent* written) {
  TextFile file = TextFile::openForReplacing(fileSystem, kCatalogFileName);
  // The copy goes to `written` only once the file holds it. The one before
  // is kept for the next save, so that its room is made only once a run.
  static KnownContent copy;
  if (written != nullptr) file.keepCopy(copy);
  writeCatalog(file, catalog);
  Status status = file.close();
  if (status.ok() && written != nullptr) std::swap(*written, copy);
  return status;
}

Status readCatalog(FileSystem& fileSystem, SurveyCatalog& catalog,
                   KnownContent* read) {
  TextFile file = TextFile::openForReading(fileSystem, kCatalogFileName);
  // A failed read leaves `read` holding part of the file; the caller then
  // knows the catalogue as not read.
  if (read != nullptr) file.keepCopy(*read);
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
