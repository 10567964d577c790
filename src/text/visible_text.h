// Stored texts shown on a terminal without letting their bytes steer it.
#ifndef SURVEY_TEXT_VISIBLE_TEXT_H_
#define SURVEY_TEXT_VISIBLE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace survey {

// How a terminal reads the bytes from 0x80 up, as the character set of the
// run's locale or the console's code page says: as UTF-8; or each byte as a
// character of its own, of which some may be controls. In an eight-bit
// character set (ISO 8859) 0x80 to 0x9F are the C1 controls (0x9B starts a
// control sequence, as ESC [ does). A code page makes controls of the bytes
// that it maps to them, if any: none in code page 437, where 0x90 is É and
// 0x9D is ¥ (the console turns each byte into its letter before it looks
// for a control), and only 81, 8D, 8F, 90 and 9D in code page 1252.
class Charset {
 public:
  static const Charset kUtf8;
  // 0x80 to 0x9F are controls.
  static const Charset kEightBit;
  // No byte is a control.
  static const Charset kCodePage;

  // A code page whose bytes from 0x80 up are controls where `isControl`
  // is true of them.
  template <typename IsControl>
  static constexpr Charset codePage(IsControl isControl) {
    Charset charset(false, 0, 0);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      if (isControl(static_cast<unsigned char>(byte))) {
        (byte < 0xC0 ? charset.low_ : charset.high_) |= std::uint64_t{1}
                                                        << (byte & 0x3F);
      }
    }
    return charset;
  }

  constexpr bool utf8() const { return utf8_; }
  // True when the byte `byte`, from 0x80 up, is a control of its own in a
  // character set that is not UTF-8.
  constexpr bool isControl(unsigned char byte) const {
    if (byte < 0x80) return false;
    return ((byte < 0xC0 ? low_ : high_) >> (byte & 0x3F)) & 1;
  }

  friend constexpr bool operator==(const Charset&, const Charset&) = default;

 private:
  constexpr Charset(bool utf8, std::uint64_t low, std::uint64_t high)
      : utf8_(utf8), low_(low), high_(high) {}

  bool utf8_;
  std::uint64_t low_;   // Bit n: the byte 0x80 + n is a control.
  std::uint64_t high_;  // Bit n: the byte 0xC0 + n is a control.
};

inline constexpr Charset Charset::kUtf8{true, 0, 0};
inline constexpr Charset Charset::kEightBit{false, 0xFFFFFFFF, 0};
inline constexpr Charset Charset::kCodePage{false, 0, 0};

// Returns `text` with its control bytes made visible, the way `cat -v`
// shows them: a byte 0x00 to 0x1F other than TAB becomes a caret and the
// byte plus 0x40 ("^[" for ESC, "^A", "^M"), DEL becomes "^?". In UTF-8, a
// C1 control (U+0080 to U+009F, the bytes C2 80 to C2 9F) becomes "M-" and
// the caret form of its low bits ("M-^[" for U+009B), and so does every byte
// that is not part of a valid sequence: "M-" and the form of the byte less
// 0x80 ("M-^[" for a lone 9B, "M-?" for a lone BF), so that every screen
// shows such a byte alike, whatever the terminal would make of it. In any
// other character set each byte from 0x80 up that it makes a control
// becomes "M-" and its caret form ("M-^P" for 0x90), and the others, its
// letters, stay as they are.
// TAB and every other character stay as they are. A text without such
// bytes comes back unchanged.
std::string visibleText(std::string_view text, Charset charset);

// The columns the visible form of the byte `byte` from 0x80 up takes: 4
// for "M-^x" (0x80 to 0x9F and 0xFF), 3 for "M-x".
std::size_t visibleByteColumns(unsigned char byte);

// Appends the visible form ("M-^[", "M-?") of the byte `byte` from 0x80 up.
void appendVisibleByte(std::string& out, unsigned char byte);

}  // namespace survey

#endif  // SURVEY_TEXT_VISIBLE_TEXT_H_
