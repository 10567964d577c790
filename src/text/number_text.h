// The printed forms of whole numbers that every screen and file relies on.
#ifndef SURVEY_TEXT_NUMBER_TEXT_H_
#define SURVEY_TEXT_NUMBER_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace survey {

// Returns the number text of `n`: a blank followed by the decimal digits,
// with nothing after them (3 gives " 3", 10 gives " 10").
std::string numberText(unsigned n);

// Returns the number item of `n`: the number text followed by one blank
// (3 gives " 3 "). Used where a number is printed or stands on a line alone.
std::string numberItem(unsigned n);

// Returns the number that a number text spells: leading blanks are skipped
// and the digits that follow are read. Stops at the first other byte; an
// empty text or one without digits gives 0.
unsigned numberValue(std::string_view text);

// The whole number that `text` spells: one or more decimal digits, with
// nothing before or after them but bytes of `around`. Nullopt for any
// other text and for a number above 2^64-1.
std::optional<std::uint64_t> wholeNumberIn(std::string_view text,
                                           std::string_view around);

// The snapshot id that `text` spells: one to eight decimal digits, not all
// zeros, and nothing else. Nullopt for any other text.
std::optional<unsigned> snapshotIdIn(std::string_view text);

}  // namespace survey

#endif  // SURVEY_TEXT_NUMBER_TEXT_H_
