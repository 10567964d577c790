// The case of the letters in a reply.
#ifndef SURVEY_TEXT_LETTER_CASE_H_
#define SURVEY_TEXT_LETTER_CASE_H_

#include <string>
#include <string_view>

namespace survey {

// Returns `text` with each byte a to z turned into A to Z; every other byte,
// and the length, stay as they were: a Y/N reply is compared in capitals,
// whatever the locale.
std::string asciiUpperCase(std::string_view text);

}  // namespace survey

#endif  // SURVEY_TEXT_LETTER_CASE_H_
