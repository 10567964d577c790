#include "screens/load_catalog.h"

#include <string>

#include "catalog/survey_catalog.h"
#include "files/text_file.h"

namespace survey {

ScreenState runLoadCatalog(Console& console, RunContext& context) {
  console.clearScreen();
  // A catalogue that cannot be read is not written back, now or later: the
  // file keeps whatever the failed read could not show.
  FileSystem& fileSystem = *context.fileSystem;
  Status status = readCatalog(fileSystem, context.catalog, &context.catalogFile,
                              IfMissing::kCreate);
  context.catalogRead = status.ok();
  if (status.ok()) context.loadedCatalog = context.catalog;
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
