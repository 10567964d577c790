#include "app/driver.h"

#include <cstdlib>

#include "screens/delete_survey.h"
#include "screens/edit_survey.h"
#include "screens/load_catalog.h"
#include "screens/main_menu.h"
#include "screens/question_entry.h"
#include "screens/survey_list.h"
#include "screens/warning.h"

namespace survey {

namespace {

using enum ScreenState;

// The screen flow: each state, its handler, and the states the handler may
// return. Exit has no row: it ends the run. Every handler returns Exit when
// the input ends. The driver fuzzer checks each step of every run it makes
// against this table (fuzz/driver_fuzz.cc), and src/app/driver_test.cc that
// every state has its row and every row can be reached and left.
//
// What passes between the screens besides the next state lives in the
// RunContext (src/screens/run_context.h):
//   catalog       read and saved by LoadCatalog; shown by SurveyList and
//                 DeleteSurvey; one slot changed in memory by EditSurvey,
//                 saved by Warning; a slot cleared and saved by
//                 DeleteSurvey. A save that finds SURVEY.DAT changed
//                 elsewhere reads it again (saveSlotChange).
//   selectedSlot  the slot EditSurvey edited: Warning saves that slot,
//                 QuestionEntry writes the question and user files of its
//                 base name. Nothing else sets it; it is 1 until EditSurvey
//                 runs, and Warning is reached only through EditSurvey.
//   catalogRead   set by LoadCatalog: whether SURVEY.DAT was read. Warning
//                 and DeleteSurvey write nothing while it is false
//                 (refuseUnreadCatalog, which leads to MainMenu); a save
//                 that finds the file changed and unreadable clears it.
//   catalogFile   what SURVEY.DAT held when the run last read or wrote it:
//                 set by LoadCatalog and by every save, and compared by the
//                 next save with the file (saveSlotChange).
//   loadedCatalogFile
//                 what SURVEY.DAT held right after LoadCatalog wrote it
//                 back: set by LoadCatalog alone; DeleteSurvey and
//                 QuestionEntry take the slot's record from it for their
//                 snapshots (catalogRecord), the one an edit typed over.
//   fileSystem    where every file of the run is read and written: the
//                 system's from main, an in-memory one in tests.
//   clock         the time a snapshot records: the system's, unless a test
//                 gives another.
constexpr ScreenFlowRow kScreenFlow[] = {
    {MainMenu, runMainMenu, {MainMenu, LoadCatalog, Exit}},
    {LoadCatalog, runLoadCatalog, {SurveyList, Exit}},
    {SurveyList,
     runSurveyList,
     {SurveyList, EditSurvey, DeleteSurvey, MainMenu, Exit}},
    {EditSurvey, runEditSurvey, {Warning, Exit}},
    {Warning, runWarning, {Warning, QuestionEntry, MainMenu, Exit}},
    {QuestionEntry, runQuestionEntry, {MainMenu, Exit}},
    {DeleteSurvey, runDeleteSurvey, {LoadCatalog, MainMenu, Exit}},
};

}  // namespace

std::span<const ScreenFlowRow> screenFlow() { return kScreenFlow; }

const ScreenFlowRow& screenFlowRow(ScreenState state) {
  for (const ScreenFlowRow& row : kScreenFlow) {
    if (row.state == state) return row;
  }
  std::abort();
}

Handler handlerFor(ScreenState state) { return screenFlowRow(state).handler; }

void runProgram(Console& console, FileSystem& fileSystem) {
  RunContext context(fileSystem);
  ScreenState state = ScreenState::MainMenu;
  while (state != ScreenState::Exit) {
    state = handlerFor(state)(console, context);
  }
}

}  // namespace survey
