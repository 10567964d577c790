// Menus whose choices are whole numbers typed at a numeric prompt.
#ifndef SURVEY_SCREENS_MENU_CHOICE_H_
#define SURVEY_SCREENS_MENU_CHOICE_H_

#include <cstddef>

#include "screens/run_context.h"

namespace survey {

// Picks the state that a numeric reply selects from a menu of whole-number
// choices. `choices` pairs each choice with its state; a reply below the
// first choice or above the last selects `outOfRange`, and a reply between
// them that equals no choice exactly selects `between`.
struct MenuChoice {
  float reply;
  ScreenState next;
};
template <std::size_t N>
ScreenState chooseFromMenu(float reply, const MenuChoice (&choices)[N],
                           ScreenState outOfRange, ScreenState between) {
  if (reply < choices[0].reply || reply > choices[N - 1].reply) {
    return outOfRange;
  }
  for (const MenuChoice& choice : choices) {
    if (reply == choice.reply) return choice.next;
  }
  return between;
}

}  // namespace survey

#endif  // SURVEY_SCREENS_MENU_CHOICE_H_
