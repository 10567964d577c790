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
  if (file.close()) return true;
  error = file.error();
  return false;
}

bool readCatalog(SurveyCatalog& catalog, std::string& error) {
  TextFile file = TextFile::openForReading(kCatalogFileName);
  SurveyCatalog read = catalog;
  for (int n = 1; n <= kSlotCount && !file.onlyBlankLeft(); ++n) {
    SurveySlot& slot = read.slot(n);
    slot.description = file.readItem();
    slot.monoPath = file.readItem();
    slot.colorPath = file.readItem();
  }
  if (!file.close()) {
    error = file.error();
    return false;
  }
  catalog = std::move(read);
  return true;
}

ScreenState runLoadCatalog(Console& console, RunContext& context) {
  console.clearScreen();
  std::string error;
  // A catalogue that cannot be read is not written back: the file keeps
  // whatever the failed read could not show.
  bool ok = ensureFileExists(kCatalogFileName, error) &&
            readCatalog(context.catalog, error) &&
            saveCatalog(context.catalog, error);
  if (!ok && !showNotice(console, error)) return ScreenState::Exit;
  return ScreenState::SurveyList;
}

}  // namespace survey
