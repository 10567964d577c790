#include "app/driver.h"

#include <cstdlib>

#include "app/main_menu.h"
#include "catalog/delete_survey.h"
#include "catalog/edit_survey.h"
#include "catalog/load_catalog.h"
#include "catalog/survey_list.h"
#include "questions/question_entry.h"

namespace survey {

Handler handlerFor(ScreenState state) {
  switch (state) {
    case ScreenState::MainMenu:
      return runMainMenu;
    case ScreenState::LoadCatalog:
      return runLoadCatalog;
    case ScreenState::SurveyList:
      return runSurveyList;
    case ScreenState::EditSurvey:
      return runEditSurvey;
    case ScreenState::Warning:
      return runWarning;
    case ScreenState::QuestionEntry:
      return runQuestionEntry;
    case ScreenState::DeleteSurvey:
      return runDeleteSurvey;
    case ScreenState::Exit:
      break;
  }
  std::abort();
}

void runProgram(Console& console) {
  RunContext context;
  ScreenState state = ScreenState::MainMenu;
  while (state != ScreenState::Exit) {
    state = handlerFor(state)(console, context);
  }
}

}  // namespace survey
