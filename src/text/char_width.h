// The columns a character, and a line of them, take on a terminal.
#ifndef SURVEY_TEXT_CHAR_WIDTH_H_
#define SURVEY_TEXT_CHAR_WIDTH_H_

#include <cstddef>
#include <string_view>

#include "text/visible_text.h"

namespace survey {

// The code points from `first` to `last` take `columns` columns.
struct CharWidthRange {
  char32_t first;
  char32_t last;
  int columns;
};

// The ranges of code points that take no column or two, in order
// (char_width_table.cc, written by scripts/gen-char-widths).
extern const CharWidthRange kCharWidthRanges[];
extern const std::size_t kCharWidthRangeCount;

// The columns `codePoint` takes: 2 for East Asian wide and fullwidth
// characters, 0 for combining marks and other characters that take none,
// 1 for every other one. The same on every system, whatever the locale.
int charColumns(char32_t codePoint);

// The columns a TAB takes from `column` on: to the next tab stop, one every
// eight columns.
std::size_t tabColumns(std::size_t column);

// The bytes of the character at `at`: the valid UTF-8 sequence that starts
// there in UTF-8 (`utf8`), else the byte alone.
std::size_t characterLength(std::string_view text, std::size_t at, bool utf8);

// Whether the byte from 0x80 up that is a character of its own is shown in
// its visible form ("M-^[", as visibleText shows it): in UTF-8 every such
// byte, which is not part of a valid sequence; in an eight-bit character
// set its C1 controls, 0x80 to 0x9F.
bool drawnVisibly(unsigned char byte, bool utf8);

// The columns of the character of `length` bytes (characterLength's) at
// `at`: a UTF-8 sequence as charColumns gives, a byte drawn visibly as many
// as its visible form, any other byte one.
int characterColumns(std::string_view text, std::size_t at, std::size_t length,
                     bool utf8);

// The columns that `text`, written as it is (already shown), takes on a
// line in `charset`: a valid UTF-8 sequence in UTF-8 as charColumns gives,
// any other printing byte one, a TAB to the next tab stop, an ESC [ ...
// sequence and any other control byte none, CR back to the start.
std::size_t textColumns(std::string_view text, Charset charset);

}  // namespace survey

#endif  // SURVEY_TEXT_CHAR_WIDTH_H_
