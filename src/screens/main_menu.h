// The welcome text and the main menu.
#ifndef SURVEY_SCREENS_MAIN_MENU_H_
#define SURVEY_SCREENS_MAIN_MENU_H_

#include "console/console.h"
#include "screens/run_context.h"

namespace survey {

// Foreground and background of every screen: bright white on blue.
inline constexpr int kScreenForeground = 15;
inline constexpr int kScreenBackground = 1;

// Handler of MainMenu: sets the colours, clears the screen, shows the
// welcome text and the menu and asks ">>>>>>>". Returns LoadCatalog for a
// reply from 1 up to (not including) 2, Exit for 2 or at the end of input,
// and MainMenu for anything below 1 or above 2.
ScreenState runMainMenu(Console& console, RunContext& context);

}  // namespace survey

#endif  // SURVEY_SCREENS_MAIN_MENU_H_
