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
  Status status = ensureFileExists(fileSystem, kCatalogFileName);
  if (status.ok()) {
    status = readCatalog(fileSystem, context.catalog, &context.catalogFile);
  }
  context.catalogRead = status.ok();
  if (status.ok()) {
    status = saveCatalog(fileSystem, context.catalog, &context.catalogFile);
  }
  return showFailure(console, status) ? ScreenState::SurveyList
                                      : ScreenState::Exit;
}

namespace {

// How many times saveSlotChange finds the file changed before it gives up:
// a program that rewrites it faster than a save takes.
constexpr int kSaveAttempts = 5;

}  // namespace

ScreenState refuseUnreadCatalog(Console& console) {
  return showNotice(console, kCatalogNotRead) ? ScreenState::MainMenu
                                              : ScreenState::Exit;
}

SlotSave saveSlotChange(RunContext& context, int slot, std::string& message) {
  FileSystem& fileSystem = *context.fileSystem;
  SurveyCatalog& catalog = context.catalog;
  message.clear();
  bool reread = false;
  for (int attempt = 1; attempt <= kSaveAttempts; ++attempt) {
    if (!TextFile::stillHolds(fileSystem, kCatalogFileName, context.catalogFile,
                              message)
             .value_or(false)) {
      SurveySlot mine = catalog.slot(slot);
      if (Status status =
              readCatalog(fileSystem, catalog, &context.catalogFile);
          !status.ok()) {
        message = status.message();
        context.catalogRead = false;  // As after a failed load.
        return SlotSave::kRefused;
      }
      SurveySlot& merged = catalog.slot(slot);
      merged.description = std::move(mine.description);
      merged.monoPath = std::move(mine.monoPath);
      merged.colorPath = std::move(mine.colorPath);
      reread = true;
    }
    TextFile file = TextFile::openForReplacing(fileSystem, kCatalogFileName);
    KnownContent written;
    file.keepCopy(written);
    file.replaceOnlyIfStill(context.catalogFile);
    writeCatalog(file, catalog);
    Status status = file.close();
    if (status.ok()) {
      context.catalogFile = std::move(written);
      message.clear();
      if (!reread) return SlotSave::kSaved;
      message = std::string(kCatalogFileName) +
                " was changed elsewhere: survey " + std::to_string(slot) +
                " is saved into the new version";
      return SlotSave::kReread;
    }
    message = status.message();
    if (!file.superseded()) return SlotSave::kFailed;
  }
  message = "Cannot write " + std::string(kCatalogFileName) +
            ": it keeps being changed elsewhere";
  return SlotSave::kFailed;
}

}  // namespace survey
