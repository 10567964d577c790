// Deleting a survey: emptying its files and clearing its slot.
#ifndef SURVEY_SCREENS_DELETE_SURVEY_H_
#define SURVEY_SCREENS_DELETE_SURVEY_H_

#include "console/console.h"
#include "screens/run_context.h"

namespace survey {

// Empties (cuts to zero bytes, creating it when missing) each file of slot
// `slot` in order: MONO bulletin, COLOR bulletin, question file, user file.
// A bulletin path that is empty or only blanks names no file and is
// skipped. A bulletin path that names, as the file system sees it, the
// catalogue or the question or user file of any slot is not emptied: its
// line says so, such as "SURVEY01.USR is the user file of survey 1: not
// emptied". A file that is not emptied, for that reason or because it
// cannot be, has its line shown, with ENTER awaited, and the rest are still
// emptied. Returns false when the input ended at such a prompt (the files
// after it are still emptied, without a notice).
bool emptySlotFiles(Console& console, FileSystem& fileSystem,
                    const SurveySlot& slot);

// Handler of DeleteSurvey: shows the list and the notice and asks for the
// number once. A number from 1 to 10 empties that slot's files, clears the
// slot and saves the catalogue with the cleared slot over what SURVEY.DAT
// holds now (saveSlotChange, showing what it reports), then returns
// MainMenu; any other number
// returns LoadCatalog. Returns Exit at the end of input; a deletion under
// way is completed first.
ScreenState runDeleteSurvey(Console& console, RunContext& context);

}  // namespace survey

#endif  // SURVEY_SCREENS_DELETE_SURVEY_H_
