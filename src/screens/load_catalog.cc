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
    status = saveCatalog(fileSystem, context.catalog, &context.catalogFile);
  }
  // The records as read, for a snapshot: the bytes just written hold them,
  // and keeping them costs less than a copy of every slot's fields made at
  // each load (docs/performance.md). When the write-back failed they are
  // formed as it would have written them: the records are still those
  // read, and a snapshot must not lose them.
  if (status.ok()) {
    context.loadedCatalogFile = context.catalogFile.bytes;
  } else if (context.catalogRead) {
    context.loadedCatalogFile = catalogBytes(context.catalog);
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
