// Stored texts shown on a terminal without letting their bytes steer it.
#ifndef SURVEY_TEXT_VISIBLE_TEXT_H_
#define SURVEY_TEXT_VISIBLE_TEXT_H_

#include <string>
#include <string_view>

namespace survey {

// How a terminal reads the bytes from 0x80 up, as the character set of the
// run's locale says: as UTF-8; each byte as a character of its own, of
// which 0x80 to 0x9F are the C1 controls (0x9B starts a control sequence,
// as ESC [ does); or each byte as the letter a code page gives it, none of
// them a control (a Windows console in code page 437, where 0x90 is É and
// 0x9D is ¥: the console turns each byte into its letter before it looks
// for a control).
enum class Charset { kUtf8, kEightBit, kCodePage };

// Returns `text` with its control bytes made visible, the way `cat -v`
// shows them: a byte 0x00 to 0x1F other than TAB becomes a caret and the
// byte plus 0x40 ("^[" for ESC, "^A", "^M"), DEL becomes "^?". In UTF-8, a
// C1 control (U+0080 to U+009F, the bytes C2 80 to C2 9F) becomes "M-" and
// the caret form of its low bits ("M-^[" for U+009B), and so does every byte
// that is not part of a valid sequence: "M-" and the form of the byte less
// 0x80 ("M-^[" for a lone 9B, "M-?" for a lone BF), so that every screen
// shows such a byte alike, whatever the terminal would make of it. In an
// eight-bit character set the bytes 0x80 to 0x9F become "M-" and their
// caret form, and the bytes from 0xA0 up, its letters, stay as they are; in
// a code page every byte from 0x80 up stays as it is.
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
