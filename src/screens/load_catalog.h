// The LoadCatalog screen: the catalogue file made sure of, read and saved.
#ifndef SURVEY_SCREENS_LOAD_CATALOG_H_
#define SURVEY_SCREENS_LOAD_CATALOG_H_

#include "console/console.h"
#include "screens/run_context.h"

namespace survey {

// Handler of LoadCatalog: clears the screen, makes sure SURVEY.DAT exists,
// reads it and saves the catalogue. A failure is shown, ENTER awaited, and
// the file left as it was; `context.catalogRead` tells whether the file was
// read. Returns SurveyList, or Exit when input ends.
ScreenState runLoadCatalog(Console& console, RunContext& context);

// The line shown when a screen that would write files follows a load that
// could not read SURVEY.DAT.
inline constexpr std::string_view kCatalogNotRead =
    "Nothing is saved or deleted: SURVEY.DAT could not be read.";

// Refuses a screen that would write files because the last load could not
// read SURVEY.DAT: shows kCatalogNotRead and waits for ENTER, touching no
// file. Returns MainMenu, from which the next load tries again, or Exit
// when the input ends.
ScreenState refuseUnreadCatalog(Console& console);

// Saves the catalogue after the operator changed slot `slot` (an edit, or
// a deletion), without losing what another program wrote meanwhile: the
// saveSlotChange of the catalogue over this run's catalogue and what it
// knows of SURVEY.DAT. After a kStale failure `context.catalogRead` is
// false, as after a failed load.
Status saveRunCatalog(RunContext& context, int slot, bool& reread);

}  // namespace survey

#endif  // SURVEY_SCREENS_LOAD_CATALOG_H_
