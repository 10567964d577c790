/*
 * Draws the opening screen, reads one number and turns it into the state to run next. A number
 * that selects nothing yields MainMenu itself, so the prompt is not repeated here.
 */
#include "screens/main_menu.h"

#include <string_view>

#include "screens/menu_choice.h"

namespace survey {
namespace {

constexpr std::string_view kMainMenuLines[] = {
    "Welcome to the Survey Door Maintenaince Program",
    "",
    "",
    "This program is only designed to help you set up and maintain",
    "your survey's and help get you started your first time out.",
    "It is not a full fledged editor, nor was it meant to be!",
    "All data files are in standard ASCII and may be edited using",
    "Your favorite Word Processer. It must be capable of standard",
    "ASCII output.",
    "Format of how the data files are arranged can be found in the Doc file",
    "",
    "If any files do not exist they will be created!",
    "So if this is your first time. START AT 1",
    "",
    "<1> Create/Edit Surveys",
    "<2> Exit this program",
};

}  // namespace

ScreenState runMainMenu(Console& console, RunContext&) {
  console.setColors(kScreenForeground, kScreenBackground);
  console.clearScreen();
  for (std::string_view line : kMainMenuLines) console.printLine(line);
  std::optional<float> reply = console.askNumber(">>>>>>>");
  // No value means the input has ended. Text that is not a number does not get this far: askNumber
  // asks again by itself.
  if (!reply) return ScreenState::Exit;
  // 1 and every fraction between 1 and 2 load the catalogue.
  static constexpr MenuChoice kChoices[] = {
      {1.0f, ScreenState::LoadCatalog},
      {2.0f, ScreenState::Exit},
  };
  // 0 and 2.5 lie outside 1 to 2 and give MainMenu; 1.5 lies inside but equals neither entry, so
  // it gives the last argument.
  return chooseFromMenu(*reply, kChoices, ScreenState::MainMenu,
                        ScreenState::LoadCatalog);
}

}  // namespace survey
