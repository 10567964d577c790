#include "catalog/survey_catalog.h"

#include "app/run_context.h"
#include "console/console.h"
#include "console/text_file.h"

namespace survey {

bool saveCatalog(const SurveyCatalog& catalog, std::string& error) {
  TextFile file = TextFile::openForReplacing(kCatalogFileName);
  for (int n = 1; n <= kSlotCount; ++n) {
    const SurveySlot& slot = catalog.slot(n);
    file.writeZoned(slot.description + ",");
    file.writeZoned(slot.monoPath + ",");
    file.writeLine(slot.colorPath);
  }
  return file.close(error);
}

bool readCatalog(SurveyCatalog& catalog, std::string& error) {
  TextFile file = TextFile::openForReading(kCatalogFileName);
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
  if (!file.close(error)) return false;
  for (int n = 1; n <= count; ++n) {
    SurveySlot& slot = catalog.slot(n);
    SurveySlot& record = records[static_cast<std::size_t>(n - 1)];
    slot.description = std::move(record.description);
    slot.monoPath = std::move(record.monoPath);
    slot.colorPath = std::move(record.colorPath);
  }
  return true;
}

ScreenState runLoadCatalog(Console& console, RunContext& context) {
  console.clearScreen();
  std::string error;
  // A catalogue that cannot be read is not written back, now or later: the
  // file keeps whatever the failed read could not show.
  context.catalogRead = ensureFileExists(kCatalogFileName, error) &&
                        readCatalog(context.catalog, error);
  bool ok = context.catalogRead && saveCatalog(context.catalog, error);
  if (!ok && !showNotice(console, error)) return ScreenState::Exit;
  return ScreenState::SurveyList;
}

ScreenState refuseUnreadCatalog(Console& console) {
  return showNotice(console, kCatalogNotRead) ? ScreenState::MainMenu
                                              : ScreenState::Exit;
}

}  // namespace survey
