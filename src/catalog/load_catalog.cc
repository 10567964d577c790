#include "catalog/load_catalog.h"

#include "catalog/survey_catalog.h"
#include "console/text_file.h"

namespace survey {

ScreenState runLoadCatalog(Console& console, RunContext& context) {
  console.clearScreen();
  // A catalogue that cannot be read is not written back: the file keeps
  // whatever the failed read could not show.
  FileSystem& fileSystem = *context.fileSystem;
  Status status = ensureFileExists(fileSystem, kCatalogFileName);
  if (status.ok()) status = readCatalog(fileSystem, context.catalog);
  if (status.ok()) status = saveCatalog(fileSystem, context.catalog);
  return showFailure(console, status) ? ScreenState::SurveyList
                                      : ScreenState::Exit;
}

}  // namespace survey
