#include "screens/load_catalog.h"

#include <string>

#include "catalog/survey_catalog.h"

namespace survey {

ScreenState runLoadCatalog(Console& console, RunContext& context) {
  console.clearScreen();
  // A catalogue that cannot be read is not written back, now or later: the
  // file keeps whatever the failed read could not show.
  FileSystem& fileSystem = *context.fileSystem;
  Status status = readCatalog(fileSystem, context.catalog, &context.catalogFile,
                              IfMissing::kCreate);
  context.catalogRead = status.ok();
  if (status.ok()) {
    // The records as read, for a snapshot, kept before the write-back: a
    // write-back that fails leaves them the records read all the same.
    context.keepLoadedRecords();
    status = saveCatalog(fileSystem, context.catalog, &context.catalogFile);
  }
  return showFailure(console, status) ? ScreenState::SurveyList
                                      : ScreenState::Exit;
}

ScreenState refuseUnreadCatalog(Console& console) {
  return showNotice(console, kCatalogNotRead) ? ScreenState::MainMenu
                                              : ScreenState::Exit;
}

Status saveRunCatalog(RunContext& context, int slot, bool& reread) {
  Status saved = saveSlotChange(*context.fileSystem, context.catalog,
                                context.catalogFile, slot, reread);
  if (saved.code() == StatusCode::kStale) context.catalogRead = false;
  return saved;
}

}  // namespace survey
