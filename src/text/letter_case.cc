/*
 * Upper-cases only a to z; other bytes, such as UTF-8 letters, stay.
 */
#include "text/letter_case.h"

namespace survey {

std::string asciiUpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace survey
