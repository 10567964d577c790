/*
 * Measures how many terminal columns text takes, one character at a time. A character's byte
 * length is settled first, and a valid UTF-8 sequence is then decoded and looked up in the sorted
 * width table, while a lone byte is measured without the table. Two measures differ on stray
 * bytes: characterColumns counts the visible form they will be given, textColumns takes the text
 * as already written. No state is kept between calls.
 */
#include "text/char_width.h"

#include <algorithm>

#include "text/utf8.h"

namespace survey {
namespace {

constexpr std::size_t kTabStop = 8;

// The code point of the valid UTF-8 sequence of `length` bytes at `at`.
char32_t decode(std::string_view text, std::size_t at, std::size_t length) {
  auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[at + i]));
  };
  static constexpr char32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The mask strips the length marker from the lead byte, and each later byte adds six bits: C3 A9
  // gives 3, then 3 << 6 | 0x29 = 0xE9.
  char32_t cp = byte(0) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) cp = cp << 6 | (byte(i) & 0x3F);
  return cp;
}

}  // namespace

int charColumns(char32_t codePoint) {
  const CharWidthRange* end = kCharWidthRanges + kCharWidthRangeCount;
  // Finds the first range starting after the code point, so only the range before it can hold it.
  // This relies on the table being sorted.
  const CharWidthRange* range = std::upper_bound(
      kCharWidthRanges, end, codePoint,
      [](char32_t cp, const CharWidthRange& r) { return cp < r.first; });
  if (range == kCharWidthRanges) return 1;
  --range;
  return codePoint <= range->last ? range->columns : 1;
}

std::size_t tabColumns(std::size_t column) {
  // Never 0: a TAB at column 8 takes 8 columns, at column 9 it takes 7.
  return kTabStop - column % kTabStop;
}

std::size_t characterLength(std::string_view text, std::size_t at, bool utf8) {
  if (!utf8) return 1;
  const std::size_t length = utf8SequenceLength(text, at);
  return length == 0 ? 1 : length;
}

bool drawnVisibly(unsigned char byte, bool utf8) {
  return byte >= 0x80 && (utf8 || byte < 0xA0);
}

int characterColumns(std::string_view text, std::size_t at, std::size_t length,
                     bool utf8) {
  if (length == 1) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (!drawnVisibly(byte, utf8)) return 1;
    return static_cast<int>(visibleByteColumns(byte));
  }
  return charColumns(decode(text, at, length));
}

std::size_t textColumns(std::string_view text, Charset charset) {
  const bool utf8 = charset == Charset::kUtf8;
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0x1B) {
      ++i;
      if (i < text.size() && text[i] == '[') {
        ++i;
        while (i < text.size() && (text[i] < 0x40 || text[i] > 0x7E)) ++i;
      }
      // Skips the sequence's final byte, or the one byte after an ESC without '['. In a cut
      // sequence `i` passes the end, which the loop condition allows.
      ++i;
      continue;
    }
    const std::size_t length = characterLength(text, i, utf8);
    if (byte == '\r') {
      columns = 0;
    } else if (byte == '\t') {
      columns += tabColumns(columns);
    } else if (byte >= 0x20 && byte != 0x7F) {
      columns +=
          length == 1
              ? 1
              : static_cast<std::size_t>(charColumns(decode(text, i, length)));
    }
    i += length;
  }
  return columns;
}

}  // namespace survey
