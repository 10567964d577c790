#include "text/visible_text.h"

#include "text/utf8.h"

namespace survey {
namespace {

void appendCaret(std::string& out, unsigned char low) {
  out += '^';
  // DEL needs its own case: 0x1B + 0x40 is '[', but 0x7F + 0x40 would be 0xBF, not '?'.
  out += low == 0x7F ? '?' : static_cast<char>(low + 0x40);
}

bool isControl(unsigned char byte) {
  return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

// True when the low seven bits of a byte from 0x80 up take the caret form
// in its visible form: 0x89 is "M-^I", though a TAB itself stays a TAB.
bool lowIsCaret(unsigned char byte) {
  const auto low = static_cast<unsigned char>(byte & 0x7F);
  return low < 0x20 || low == 0x7F;
}

}  // namespace

std::size_t visibleByteColumns(unsigned char byte) {
  return lowIsCaret(byte) ? 4 : 3;
}

void appendVisibleByte(std::string& out, unsigned char byte) {
  out += "M-";
  const auto low = static_cast<unsigned char>(byte & 0x7F);
  if (lowIsCaret(byte)) {
    appendCaret(out, low);
  } else {
    out += static_cast<char>(low);
  }
}

std::string visibleText(std::string_view text, Charset charset) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (isControl(byte)) {
      appendCaret(out, byte);
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (!charset.utf8()) {
      if (charset.isControl(byte)) {
        appendVisibleByte(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
    } else if (std::size_t length = utf8SequenceLength(text, i); length == 0) {
      appendVisibleByte(out, byte);
    } else if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      appendVisibleByte(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length - 1;
    }
  }
  return out;
}

}  // namespace survey
