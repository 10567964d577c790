// Deleting a survey: emptying its files and clearing its slot.
#ifndef SURVEY_SCREENS_DELETE_SURVEY_H_
#define SURVEY_SCREENS_DELETE_SURVEY_H_

#include "catalog/snapshot.h"
#include "console/console.h"
#include "screens/run_context.h"

namespace survey {

// Empties (cuts to zero bytes, creating it when missing) each file of slot
// `slot`, numbered `number`, in order: MONO bulletin, COLOR bulletin,
// question file, user file. A bulletin path that is empty or only blanks
// names no file and is skipped. A file that names, as the file system sees
// it, one of the protected files (protectedFileNamed: the catalogue, the
// question or user file of any slot, the program's own standard streams)
// is not emptied: its line says so, such as "SURVEY01.USR is the user file
// of survey 1: not emptied". That holds for the slot's own question and
// user file too (SURVEY03.USR that is a second name of SURVEY05.QST is
// spared), except that the two may reach each other, as both are emptied.
// A file that is not emptied, for that
// reason or because it cannot be, has its line shown, with ENTER awaited,
// and the rest are still emptied. A file that `kept` could not keep is not
// emptied either: its line is shown in the same way. Returns false when the
// input ended at such a prompt (the files after it are still emptied,
// without a notice).
bool emptySlotFiles(Console& console, FileSystem& fileSystem,
                    const SurveySlot& slot, int number,
                    const KeptCopy* kept = nullptr);

// Handler of DeleteSurvey: shows the list and the notice and asks for the
// number once. A number from 1 to 10 keeps a snapshot of the slot (when it
// cannot be written, its line is shown and nothing is emptied or saved),
// then empties that slot's files, clears the
// slot and saves the catalogue with the cleared slot over what SURVEY.DAT
// holds now (saveRunCatalog, showing what it reports), then returns
// MainMenu; any other number
// returns LoadCatalog. Returns Exit at the end of input; a deletion under
// way is completed first.
ScreenState runDeleteSurvey(Console& console, RunContext& context);

}  // namespace survey

#endif  // SURVEY_SCREENS_DELETE_SURVEY_H_
