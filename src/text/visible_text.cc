#include "text/visible_text.h"

namespace survey {
namespace {

void appendCaret(std::string& out, unsigned char low) {
  out += '^';
  out += low == 0x7F ? '?' : static_cast<char>(low + 0x40);
}

}  // namespace

std::string visibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      appendCaret(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      out += "M-";
      appendCaret(out, static_cast<unsigned char>(text[i + 1]) & 0x1F);
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

}  // namespace survey
