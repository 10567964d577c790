// How a typed reply to a numeric prompt becomes a number.
#ifndef SURVEY_CONSOLE_NUMBER_REPLY_H_
#define SURVEY_CONSOLE_NUMBER_REPLY_H_

#include <optional>
#include <string_view>

namespace survey {

// Reads `reply` as a decimal number and returns the nearest 32-bit float.
//
// Blanks before and after the number are ignored, and an empty or all-blank
// reply gives 0. The number is an optional sign, digits with an optional
// decimal point and fraction (either side of the point may be empty, but not
// both), and an optional exponent (e or E, an optional sign, digits). A value
// beyond the float range gives plus or minus infinity; one too small for it
// gives zero. Anything else (letters, "nan", "inf", hexadecimal, two numbers)
// is not a number and gives nullopt. The result is never NaN, and the
// reading does not depend on the locale.
std::optional<float> parseNumberReply(std::string_view reply);

// Returns the whole number nearest to a reply's `value`, the choice it
// makes; a value exactly halfway between two whole numbers goes away from
// zero (1.5 gives 2). The caller passes a finite value that its range test
// has already accepted.
int nearestWhole(float value);

}  // namespace survey

#endif  // SURVEY_CONSOLE_NUMBER_REPLY_H_
