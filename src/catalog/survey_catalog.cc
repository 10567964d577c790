#include "catalog/survey_catalog.h"

#include <string>

#include "app/run_context.h"
#include "console/console.h"
#include "console/text_file.h"

namespace survey {
namespace {

// How many times saveSlotChange finds the file changed before it gives up:
// a program that rewrites it faster than a save takes.
constexpr int kSaveAttempts = 5;

void writeCatalog(TextFile& file, const SurveyCatalog& catalog) {
  for (int n = 1; n <= kSlotCount; ++n) {
    const SurveySlot& slot = catalog.slot(n);
    file.writeZoned(slot.description + ",");
    file.writeZoned(slot.monoPath + ",");
    file.writeLine(slot.colorPath);
  }
}

}  // namespace

bool saveCatalog(const SurveyCatalog& catalog, std::string& error,
                 KnownContent* written) {
  TextFile file = TextFile::openForReplacing(kCatalogFileName);
  KnownContent copy;
  if (written != nullptr) file.keepCopy(copy);
  writeCatalog(file, catalog);
  if (!file.close(error)) return false;
  if (written != nullptr) *written = std::move(copy);
  return true;
}

bool readCatalog(SurveyCatalog& catalog, std::string& error,
                 KnownContent* read) {
  TextFile file = TextFile::openForReading(kCatalogFileName);
  KnownContent copy;
  if (read != nullptr) file.keepCopy(copy);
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
  if (read != nullptr) *read = std::move(copy);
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
  context.catalogRead =
      ensureFileExists(kCatalogFileName, error) &&
      readCatalog(context.catalog, error, &context.catalogFile);
  bool ok = context.catalogRead &&
            saveCatalog(context.catalog, error, &context.catalogFile);
  if (!ok && !showNotice(console, error)) return ScreenState::Exit;
  return ScreenState::SurveyList;
}

ScreenState refuseUnreadCatalog(Console& console) {
  return showNotice(console, kCatalogNotRead) ? ScreenState::MainMenu
                                              : ScreenState::Exit;
}

SlotSave saveSlotChange(RunContext& context, int slot, std::string& message) {
  SurveyCatalog& catalog = context.catalog;
  message.clear();
  bool reread = false;
  for (int attempt = 1; attempt <= kSaveAttempts; ++attempt) {
    if (!TextFile::stillHolds(kCatalogFileName, context.catalogFile, message)
             .value_or(false)) {
      SurveySlot mine = catalog.slot(slot);
      if (!readCatalog(catalog, message, &context.catalogFile)) {
        context.catalogRead = false;  // As after a failed load.
        return SlotSave::kRefused;
      }
      SurveySlot& merged = catalog.slot(slot);
      merged.description = std::move(mine.description);
      merged.monoPath = std::move(mine.monoPath);
      merged.colorPath = std::move(mine.colorPath);
      reread = true;
    }
    TextFile file = TextFile::openForReplacing(kCatalogFileName);
    KnownContent written;
    file.keepCopy(written);
    file.replaceOnlyIfStill(context.catalogFile);
    writeCatalog(file, catalog);
    if (file.close(message)) {
      context.catalogFile = std::move(written);
      if (!reread) return SlotSave::kSaved;
      message = std::string(kCatalogFileName) +
                " was changed elsewhere: survey " + std::to_string(slot) +
                " is saved into the new version";
      return SlotSave::kReread;
    }
    if (!file.superseded()) return SlotSave::kFailed;
  }
  message = "Cannot write " + std::string(kCatalogFileName) +
            ": it keeps being changed elsewhere";
  return SlotSave::kFailed;
}

}  // namespace survey
