// Choosing a slot and editing its description and bulletin paths.
#ifndef SURVEY_SCREENS_EDIT_SURVEY_H_
#define SURVEY_SCREENS_EDIT_SURVEY_H_

#include <optional>

#include "console/console.h"
#include "screens/run_context.h"

namespace survey {

// The line shown when a reply for a catalogue field holds a comma, which
// the catalogue file would read as the end of the field.
inline constexpr std::string_view kNoCommaHere =
    "A comma cannot be used here: it would split the entry in SURVEY.DAT.";

// The line shown when such a reply holds a carriage return, which the
// catalogue file would read as the end of a line.
inline constexpr std::string_view kNoReturnHere =
    "A carriage return cannot be used here: it would split the entry in "
    "SURVEY.DAT.";

// The line shown when such a reply holds a NUL byte, which no file name can
// hold: the name would be cut short at it.
inline constexpr std::string_view kNoNulHere =
    "A NUL byte cannot be used here: a file name cannot hold one.";

// Asks "Enter number of Survey >>>>>" on a line of its own until the reply
// is from 1 to 10, without clearing the screen, and returns the reply taken
// to the nearest whole number. Returns nullopt at the end of input.
std::optional<int> askSlotNumber(Console& console);

// Handler of EditSurvey: asks for the slot, then shows its edit screen until
// the operator confirms with Y. Each non-empty reply replaces its field at
// once; a reply holding a comma, a carriage return or a NUL byte is refused
// and the prompt asked again.
// Returns Warning, or Exit at the end of input.
ScreenState runEditSurvey(Console& console, RunContext& context);

}  // namespace survey

#endif  // SURVEY_SCREENS_EDIT_SURVEY_H_
