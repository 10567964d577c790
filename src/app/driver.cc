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
// RunContext, whose fields say which screens set and read them
// (src/screens/run_context.h).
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
