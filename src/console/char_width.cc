/*
 * Looks a code point up in the ordered width table by binary search.
 */
#include "console/char_width.h"

#include <algorithm>

namespace survey {

int charColumns(char32_t codePoint) {
  const CharWidthRange* end = kCharWidthRanges + kCharWidthRangeCount;
  const CharWidthRange* range = std::upper_bound(
      kCharWidthRanges, end, codePoint,
      [](char32_t cp, const CharWidthRange& r) { return cp < r.first; });
  // The code point lies below the first range, so there is none to step back to.
  if (range == kCharWidthRanges) return 1;
  --range;
  return codePoint <= range->last ? range->columns : 1;
}

}  // namespace survey
