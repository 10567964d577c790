// The survey list and the survey menu.
#ifndef SURVEY_SCREENS_SURVEY_LIST_H_
#define SURVEY_SCREENS_SURVEY_LIST_H_

#include "console/console.h"
#include "screens/run_context.h"

namespace survey {

// Clears the screen and shows the title, the ten slots with their numbers
// and descriptions, and two empty lines. Before a slot's line is printed, a
// slot without a description gets "None" and every slot is named, in memory.
void showSurveyList(Console& console, SurveyCatalog& catalog);

// Handler of SurveyList: shows the list and the survey menu and asks
// "Choice > ". Returns EditSurvey for 1, DeleteSurvey for 2, MainMenu for 3,
// SurveyList for any other reply, and Exit at the end of input.
ScreenState runSurveyList(Console& console, RunContext& context);

}  // namespace survey

#endif  // SURVEY_SCREENS_SURVEY_LIST_H_
