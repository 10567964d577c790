// Deleting a survey: emptying its files and clearing its slot.
#ifndef SURVEY_SCREENS_DELETE_SURVEY_H_
#define SURVEY_SCREENS_DELETE_SURVEY_H_

#include "console/console.h"
#include "screens/run_context.h"

namespace survey {

// Handler of DeleteSurvey: shows the list and the notice and asks for the
// number once. A number from 1 to 10 makes the deletion's step
// (GuardedStep): it empties each file of the slot in order, MONO
// bulletin, COLOR bulletin, question file, user file (a blank path names
// none), but one that names a protected file (protectedFileNamed), whose
// line says so ("SURVEY01.USR is the user file of survey 1: not
// emptied"); the slot's own question and user file may reach each other,
// as both are emptied. The step first looks at every file the deletion
// would empty and at SURVEY.DAT: when any could
// not be kept and emptied, or SURVEY.DAT not saved, one line for each
// ("Cannot empty SURVEY05.QST: Permission denied: nothing is emptied") is
// shown, ENTER awaited, and nothing is touched; the slot stays. A missing
// file passes. Then it keeps a snapshot of the slot (when it cannot be
// written, its line is shown and nothing is emptied or saved; none is kept
// when the deletion destroys nothing), empties that slot's files, clears
// the slot and saves the catalogue with the cleared slot over what
// SURVEY.DAT holds now (saveRunCatalog, showing what it reports), then
// returns MainMenu; any other number returns LoadCatalog. Returns Exit at
// the end of input; a deletion under way is completed first.
ScreenState runDeleteSurvey(Console& console, RunContext& context);

}  // namespace survey

#endif  // SURVEY_SCREENS_DELETE_SURVEY_H_
