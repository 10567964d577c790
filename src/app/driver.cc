#include "app/driver.h"

#include <cstdlib>

#include "screens/delete_survey.h"
#include "screens/edit_survey.h"
#include "screens/load_catalog.h"
#include "screens/main_menu.h"
#include "screens/question_entry.h"
#include "screens/survey_list.h"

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

void runProgram(Console& console, FileSystem& fileSystem) {
  RunContext context(fileSystem);
  ScreenState state = ScreenState::MainMenu;
  while (state != ScreenState::Exit) {
    state = handlerFor(state)(console, context);
  }
}

}  // namespace survey
