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
// A file that is not emptied, for that reason or because it cannot be, has
// its line shown, with ENTER awaited, and the rest are still emptied. When
// `kept` is given, right before each file it holds is emptied the snapshot
// is brought up to date with what the file holds now
// (bringSnapshotUpToDate); a file that `kept` could not keep, or whose
// snapshot could not be brought up to date, is not emptied either: its line
// is shown in the same way. Returns false when the input ended at such a
// prompt (the files after it are still emptied, without a notice).
bool emptySlotFiles(Console& console, FileSystem& fileSystem, Clock& clock,
                    const SurveySlot& slot, int number,
                    KeptCopy* kept = nullptr);

// Handler of DeleteSurvey: shows the list and the notice and asks for the
// number once. A number from 1 to 10 first looks at every file the
// deletion would empty and at SURVEY.DAT (lookBeforeStep): when any could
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
