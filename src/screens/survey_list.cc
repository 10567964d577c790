/*
 * Draws the survey list and turns the reply to its menu into the next screen. Drawing also
 * completes the catalogue in memory, so the screens that follow find the slots filled and named.
 */
#include "screens/survey_list.h"

#include "catalog/slot_names.h"
#include "screens/menu_choice.h"

namespace survey {

void showSurveyList(Console& console, SurveyCatalog& catalog) {
  console.clearScreen();
  console.printLine("You presently have the Following Surveys listed:");
  for (int n = 1; n <= kSlotCount; ++n) {
    // fillEmptySlot names the slot too; naming it again would change
    // nothing.
    if (catalog.slot(n).description.empty()) {
      fillEmptySlot(catalog, n);
    } else {
      nameSlot(catalog, n);
    }
    // printNumber puts a space on both sides of the number, so slot 1 gives "  1   None" and slot
    // 10 " 10   None".
    if (n < 10) console.printText(" ");
    console.printNumber(static_cast<unsigned>(n));
    console.printText("  ");
    console.printStoredLine(catalog.slot(n).description);
  }
  console.printLine("");
  console.printLine("");
}

ScreenState runSurveyList(Console& console, RunContext& context) {
  showSurveyList(console, context.catalog);
  console.printLine("<1> Edit a survey or Description");
  console.printLine("<2> DELETE a survey");
  console.printLine("<3> Return to Main Menu");
  std::optional<float> reply = console.askNumber("Choice > ");
  if (!reply) return ScreenState::Exit;
  static constexpr MenuChoice kChoices[] = {
      {1.0f, ScreenState::EditSurvey},
      {2.0f, ScreenState::DeleteSurvey},
      {3.0f, ScreenState::MainMenu},
  };
  // Replies compare as numbers: 3.0 matches the third choice, while 1.5 matches none and shows the
  // list again.
  return chooseFromMenu(*reply, kChoices, ScreenState::SurveyList,
                        ScreenState::SurveyList);
}

}  // namespace survey
