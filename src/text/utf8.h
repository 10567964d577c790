// UTF-8 sequences within texts of bytes that need not be UTF-8.
#ifndef SURVEY_TEXT_UTF8_H_
#define SURVEY_TEXT_UTF8_H_

#include <cstddef>
#include <string_view>

namespace survey {

// The length of the valid UTF-8 sequence of two to four bytes that starts
// at text[at], or 0 when none starts there (a byte below 0x80, a lone or
// cut sequence, an overlong form, a surrogate, a code point above
// U+10FFFF, or `at` past the end).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

}  // namespace survey

#endif  // SURVEY_TEXT_UTF8_H_
