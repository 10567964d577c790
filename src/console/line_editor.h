// The editing of one reply typed on a terminal in raw mode.
#ifndef SURVEY_CONSOLE_LINE_EDITOR_H_
#define SURVEY_CONSOLE_LINE_EDITOR_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/visible_text.h"

namespace survey {

// Turns the bytes a terminal's keyboard sends into a reply, and gives the
// bytes that show the reply as it is edited. It makes no system call: the
// terminal console feeds it what it reads and writes what it gives.
//
// Keys: printable bytes and TAB are inserted at the cursor (bytes from 128
// up as they are, but for the C1 controls, which are not inserted: U+0080
// to U+009F written in UTF-8, or the bytes 0x80 to 0x9F in an eight-bit
// character set); Left, Right, Home, End (ESC [ D/C/H/F, ESC O
// D/C/H/F, ESC [ 1 ~ / 7 ~ and 4 ~ / 8 ~), Ctrl-A and Ctrl-E move; Backspace
// (DEL or Ctrl-H) and Delete (ESC [ 3 ~) erase one character, Ctrl-U to the
// start, Ctrl-K to the end, Ctrl-W the word before the cursor; CR or LF ends
// the reply; Ctrl-D ends the input on an empty reply and erases the character
// under the cursor otherwise. A bracketed paste (ESC [ 200 ~ ... ESC [ 201 ~)
// is inserted up to its first line end, which ends the reply; the rest of it
// is dropped. Every other escape sequence is read whole and dropped, a lone
// ESC is dropped, and other control bytes are not inserted.
//
// Characters: a valid UTF-8 sequence is one character, and so is every
// other byte (in an eight-bit character set, every byte is one); a mark that
// takes no column goes with the character before it (but for a TAB), so that
// the cursor steps over both and Backspace and Delete erase both.
//
// The line: a character takes the columns charColumns gives it
// (text/char_width.h): two for a wide one, none for a combining mark;
// a byte that is not part of a valid sequence is drawn in its visible form,
// "M-" and the form of its low seven bits ("M-^[", "M-?"), as visibleText
// shows it on every screen, and so is a C1 control of an eight-bit
// character set, whose other bytes take a column each; a mark with no character
// before it to go on is drawn on a blank, one column; a wide character that
// would start in a row's last column starts the next row, a blank before it (on
// which the cursor stands when it is before that character), and one on a
// terminal of one column is drawn as '?'; and
// a TAB is shown as blanks to the next multiple of 8 columns of its row.
// The reply wraps at the terminal's width. A reply taller than the window
// (setRows) keeps every byte, but the cursor stays on the screen: the rows
// that may have scrolled off its top are out of reach, so moves and
// erasures stop at the first character of the window's top row. Each change
// draws the line again only from the first character it changed. The drawing
// uses only CR, LF, ESC [ n A (up), ESC [ n B (down), ESC [ n C (right), ESC [
// n D (left) and ESC [ J (erase to the end of the screen), and never leaves the
// cursor past the last column.
class LineEditor {
 public:
  enum class State {
    Typing,         // The reply is being typed.
    DroppingPaste,  // A paste's line end ended the reply, but the rest of
                    // the paste is still to be read and dropped: the
                    // editor still takes bytes, and Entered follows.
    Entered,        // The reply is complete.
    EndOfInput,     // Ctrl-D on an empty reply.
  };

  // How the terminal reads the bytes from 0x80 up (UTF-8 until told
  // otherwise). Set before a reply begins.
  void setCharset(Charset charset) { utf8_ = charset == Charset::kUtf8; }

  // The window's height in rows (0: not known), for the next begin or
  // redraw: the cursor is kept within that many rows of the lowest row it
  // has stood on, so that its row is always on the screen.
  void setRows(std::size_t rows) { rows_ = rows; }

  // Starts a new, empty reply on a terminal `width` columns wide (0 is
  // taken as 80), the cursor standing right after a prompt line of `column`
  // columns, which the terminal has wrapped at the width; a line that fills
  // its last row exactly has the reply begin on the next row.
  void begin(std::size_t width, std::size_t column, std::string& out);

  // Draws the reply typed so far again, with the cursor where it was, after
  // the screen has been shown again with the cursor after the prompt (the
  // arguments as for begin). The width may have changed.
  void redraw(std::size_t width, std::size_t column, std::string& out);

  // Takes the keyboard's bytes until the reply ends, appends to `out` the
  // bytes that show the changes, and returns how many bytes were taken (all
  // of them while the state stays Typing or DroppingPaste). Once the reply
  // has ended (DroppingPaste, Entered or EndOfInput), the cursor is left at
  // the start of the row after the reply, as ENTER leaves it; the reply is
  // complete at Entered or EndOfInput.
  std::size_t feed(std::string_view keys, std::string& out);

  // Ends the reply as the end of input does (the state becomes EndOfInput)
  // and moves the cursor as ENTER would.
  void endOfInput(std::string& out);

  State state() const { return state_; }

  // The reply's bytes; once Entered, the reply.
  const std::string& line() const { return line_; }

  // The cursor's byte position in the reply.
  std::size_t cursor() const { return cursor_; }

  // The reply as the line shows it, with each TAB as its blanks.
  std::string shownLine() const;

  // The rows of the reply below the cursor's row while it is typed; 0 once
  // it has ended.
  std::size_t rowsBelowCursor() const;

 private:
  enum class Decoder { Ground, Escape, Csi, CsiBracket, Ss3, Mouse };

  void takeByte(unsigned char byte);
  void groundByte(unsigned char byte);
  void sequenceEnded(unsigned char final);
  void sequenceByte(unsigned char byte);
  // How a character is laid out: `length` bytes, drawn after `pad` blanks
  // in `cells` columns.
  struct Glyph {
    std::size_t length, pad, cells;
  };
  // The layout as it stood before byte `pos` (a character's start).
  struct Mark {
    std::size_t pos, cell;
  };

  void insert(unsigned char byte);
  void erase(std::size_t from, std::size_t to);
  bool dropControlAt(std::size_t pos);
  void moveCursor(std::size_t to);
  void enter(State ending);
  void render(std::string& out);
  void moveTo(std::size_t cell, std::string& out);
  void placeFloor();
  void finishLine(std::string& out);
  bool attaches(std::size_t pos) const;
  std::size_t clusterStart(std::size_t pos) const;
  std::size_t previousStart(std::size_t pos) const;
  std::size_t nextStart(std::size_t pos) const;
  std::size_t settle(std::size_t pos) const;
  Glyph glyphAt(std::size_t pos, std::size_t cell) const;
  void appendGlyph(std::size_t pos, const Glyph& glyph,
                   std::string& text) const;

  std::string line_;
  std::size_t cursor_ = 0;  // A byte position at a character's start.
  State state_ = State::Typing;

  // Keyboard decoding.
  Decoder decoder_ = Decoder::Ground;
  std::string params_;           // Parameter and intermediate bytes.
  bool paramsOverflow_ = false;  // More of them than any key sends.
  bool sequenceIsCsi_ = false;
  std::size_t skip_ = 0;  // Bytes of a mouse report still to drop.
  bool pasting_ = false;  // Inside a bracketed paste.

  // Drawing: cells count columns from the start of the prompt's last row,
  // row r holding cells r * width_ to r * width_ + width_ - 1.
  std::size_t width_ = 80;
  std::size_t rows_ = 0;         // The window's height; 0: not known.
  bool utf8_ = true;             // The terminal reads UTF-8.
  std::size_t startCell_ = 0;    // The cell of the reply's first column.
  std::size_t shownCursor_ = 0;  // The cell the terminal's cursor is at.
  std::size_t shownEnd_ = 0;     // The cell after the reply as shown.
  std::size_t dirty_ = 0;        // First byte to draw again, or npos.
  std::vector<Mark> marks_;      // Every few KiB, the first at byte 0.
  std::size_t lowestRow_ = 0;    // The lowest row the cursor has stood on.
  std::size_t floor_ = 0;        // The first byte the cursor may reach.
  bool cursorMoved_ = false;
  bool finishPending_ = false;  // The reply ended: move past it.
};

}  // namespace survey

#endif  // SURVEY_CONSOLE_LINE_EDITOR_H_
