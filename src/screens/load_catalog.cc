#include "screens/load_catalog.h"

#include <string>

#include "catalog/survey_catalog.h"
#include "files/text_file.h"

namespace survey {

namespace {

// Keeps each slot's record as read, for a snapshot: the three stored fields
// only, each into the room the last load's copy left (a copy of the whole
// catalogue cost some 760 instructions a load; this, some 350).
void keepLoadedRecords(RunContext& context) {
  for (int n = 1; n <= kSlotCount; ++n) {
    const SurveySlot& read = context.catalog.slot(n);
    SurveySlot& kept = context.loadedCatalog.slot(n);
    kept.description = read.description;
    kept.monoPath = read.monoPath;
    kept.colorPath = read.colorPath;
  }
}

}  // namespace

ScreenState runLoadCatalog(Console& console, RunContext& context) {
  console.clearScreen();
  // A catalogue that cannot be read is not written back, now or later: the
  // file keeps whatever the failed read could not show.
  FileSystem& fileSystem = *context.fileSystem;
  Status status = readCatalog(fileSystem, context.catalog, &context.catalogFile,
                              IfMissing::kCreate);
  context.catalogRead = status.ok();
  if (status.ok()) keepLoadedRecords(context);
  if (status.ok()) {
    status = saveCatalog(fileSystem, context.catalog, &context.catalogFile);
  }
  return showFailure(console, status) ? ScreenState::SurveyList
                                      : ScreenState::Exit;
}

ScreenState refuseUnreadCatalog(Console& console) {
  return showNotice(console, kCatalogNotRead) ? ScreenState::MainMenu
                                              : ScreenState::Exit;
}

SlotSave saveSlotChange(RunContext& context, int slot, std::string& message) {
  SlotSave saved = saveSlotChange(*context.fileSystem, context.catalog,
                                  context.catalogFile, slot, message);
  if (saved == SlotSave::kRefused) context.catalogRead = false;
  return saved;
}

}  // namespace survey
