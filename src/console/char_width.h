// The columns a character takes on a terminal.
#ifndef SURVEY_CONSOLE_CHAR_WIDTH_H_
#define SURVEY_CONSOLE_CHAR_WIDTH_H_

#include <cstddef>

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

}  // namespace survey

#endif  // SURVEY_CONSOLE_CHAR_WIDTH_H_
