/*
 * Checks the reply editor by what a terminal would show, not only by the bytes it keeps. Keys go
 * into LineEditor, the drawing bytes it gives go into a TerminalModel of the same width, and the
 * tests compare the two: reply, cursor, state, screen text and cursor cell. The two must be fed in
 * step, since the editor moves the terminal's cursor relative to where it believes it stands, so
 * drawing bytes lost or fed twice would put the two apart. Larger groups of cases are tables run
 * by one loop, with the case's name or input in the failure message. One further test checks the
 * character width table by itself.
 */
#include "console/line_editor.h"

#include <string>

#include "gtest/gtest.h"
#include "test_support.h"
#include "text/char_width.h"

namespace survey {
namespace {

using State = LineEditor::State;

// A prompt on a terminal model, and the editor drawing a reply after it.
struct Typing {
  // The prompt goes to the screen before the editor begins, as begin expects a cursor already
  // standing after it. What begin gives must be fed too: it is empty after a short prompt, but not
  // after one that fills its row.
  Typing(std::size_t columns, std::size_t promptColumns)
      : width(columns), prompt(promptColumns), screen(columns) {
    screen.feed(std::string(promptColumns, 'P'));
    std::string out;
    editor.begin(columns, promptColumns, out);
    screen.feed(out);
  }

  // Feeds `keys` in one piece and returns how many were taken.
  std::size_t type(std::string_view keys) {
    // The string is fresh for each call because feed appends; keeping it would draw earlier
    // changes a second time. Keys after the reply's end are not taken, so the count can be less
    // than the size of `keys`.
    std::string out;
    std::size_t used = editor.feed(keys, out);
    screen.feed(out);
    return used;
  }

  // What the screen shows after the prompt.
  std::string shown() const {
    // Turns the prompt's length into the reply's first cell: 13 columns at width 10 give row 1,
    // column 3, and 10 columns give row 1, column 0, where the reply begins after a full row.
    return screen.textFrom(prompt / width, prompt % width);
  }

  std::size_t width;
  // The prompt's columns, which is also the reply's first cell counted from the top left of the
  // screen.
  std::size_t prompt;
  TerminalModel screen;
  LineEditor editor;
};

// The result holds both the editor and its screen, so a test can go on typing where these keys
// stopped.
Typing typed(std::size_t width, std::size_t prompt, std::string_view keys) {
  Typing t(width, prompt);
  t.type(keys);
  return t;
}

// Strings rather than literals, so that + joins them to the literals around them in the tables.
const std::string kLeft = "\x1b[D", kRight = "\x1b[C";

// The replies here are short enough to stay on the first row at width 80, so the cursor's place is
// a column alone. In "a continuation completes", Left stands between 0xC3 and "b"; typing 0xA9
// there joins the byte before it into one character, and the cursor ends at byte 2, after the
// whole of it.
TEST(LineEditorTest, KeysEditTheReplyAndTheLineShowsIt) {
  struct {
    const char* name;
    // May hold a NUL: the "control bytes dropped" case gives its length, 10, since a plain literal
    // would end at the NUL after "a".
    std::string keys;
    std::string reply;
    std::size_t cursor;  // Byte position.
  } kCases[] = {
      {"text", "abc", "abc", 3},
      {"left and insert", "abc" + kLeft + kLeft + "X", "aXbc", 2},
      {"right", "abc\x01" + kRight + "X", "aXbc", 2},
      {"right at the end", "ab" + kRight, "ab", 2},
      {"left at the start", kLeft + "a", "a", 1},
      {"home CSI", "abc\x1b[HX", "Xabc", 1},
      {"home SS3", "abc\x1bOHX", "Xabc", 1},
      {"home 1~", "abc\x1b[1~X", "Xabc", 1},
      {"home 7~", "abc\x1b[7~X", "Xabc", 1},
      {"ctrl-a", "abc\x01X", "Xabc", 1},
      {"end CSI", "abc\x01\x1b[FX", "abcX", 4},
      {"end SS3", "abc\x01\x1bOFX", "abcX", 4},
      {"end 4~", "abc\x01\x1b[4~X", "abcX", 4},
      {"end 8~", "abc\x01\x1b[8~X", "abcX", 4},
      {"ctrl-e", "abc\x01\x05X", "abcX", 4},
      {"arrows SS3", "abc\x1bOD\x1bOD\x1bOCX", "abXc", 3},
      {"backspace", "abc\x7f", "ab", 2},
      {"ctrl-h", "abc\x08", "ab", 2},
      {"backspace in the middle", "abc" + kLeft + "\x7f", "ac", 1},
      {"backspace at the start",
       "\x7f\x01\x7f"
       "a",
       "a", 1},
      {"delete", "abc\x01\x1b[3~", "bc", 0},
      {"delete at the end", "abc\x1b[3~", "abc", 3},
      {"ctrl-d erases under the cursor", "abc" + kLeft + "\x04", "ab", 2},
      {"ctrl-u", "abc def" + kLeft + kLeft + "\x15", "ef", 0},
      {"ctrl-k", "abc def\x01" + kRight + "\x0b", "a", 1},
      {"ctrl-w", "abc def\x17", "abc ", 4},
      {"ctrl-w over blanks", "abc def  \x17", "abc ", 4},
      {"ctrl-w in the middle", "ab cd" + kLeft + "\x17", "ab d", 3},
      {"tab is inserted", "a\tb", "a\tb", 3},
      {"up and down dropped", "a\x1b[A\x1b[Bb", "ab", 2},
      {"function keys dropped", "a\x1bOP\x1b[15~\x1b[[Ab", "ab", 2},
      {"modified arrows dropped", "ab\x1b[1;5D\x1b[1;2Cc", "abc", 3},
      {"sgr mouse dropped", "a\x1b[<0;10;5Mb", "ab", 2},
      {"x10 mouse dropped", "a\x1b[M !\"b", "ab", 2},
      {"long parameters dropped", "a\x1b[" + std::string(100, '1') + "~b", "ab",
       2},
      {"lone escape dropped", "a\x1bxb", "axb", 3},
      {"escape before a sequence", "a\x1b\x1b[Db", "ba", 1},
      {"escape ends a broken sequence", "ab\x1b[1\x1b[Dc", "acb", 2},
      {"control bytes dropped",
       std::string("a\0\x02\x07\x0e\x13\x16\x1f b", 10), "a b", 3},
      {"high bytes kept", "\xff\xfe\x80", "\xff\xfe\x80", 3},
      {"utf-8 moves as one", "caf\xc3\xa9" + kLeft + "X", "cafX\xc3\xa9", 4},
      {"utf-8 erased as one", "a\xf0\x9f\x98\x80\x7f", "a", 1},
      {"invalid bytes one each", "\xc3(" + kLeft + "\x7f", "(", 0},
      {"overlong is two", "\xc0\xaf\x7f", "\xc0", 1},
      {"a continuation completes",
       "\xc3"
       "b" +
           kLeft + "\xa9",
       "\xc3\xa9"
       "b",
       2},
      {"paste without a line end", "\x1b[200~hi\x01\x1b[Dyou\x1b[201~!",
       "hiyou!", 6},
  };
  for (const auto& c : kCases) {
    Typing t = typed(80, 2, c.keys);
    EXPECT_EQ(t.editor.state(), State::Typing) << c.name;
    EXPECT_EQ(t.editor.line(), c.reply) << c.name;
    EXPECT_EQ(t.editor.cursor(), c.cursor) << c.name;
    EXPECT_EQ(t.screen.error(), "") << c.name;
    // Compares the drawing with the editor's own account of it, which also catches characters left
    // on the screen after an erasure.
    EXPECT_EQ(t.shown(), t.editor.shownLine()) << c.name;
    // The cursor stands after the characters before it (no case has a TAB
    // after the cursor, so those are the shown line less the reply's rest).
    std::string shown = t.editor.shownLine();
    // Counted from the end because what stands before the cursor may be longer as shown than as
    // kept, a TAB being several blanks. For "aXbc" with the cursor at 2, rest is 2, the shown text
    // before the cursor is "aX", and the column is 2 + 2 = 4.
    std::size_t rest = c.reply.size() - c.cursor;
    EXPECT_EQ(
        t.screen.column(),
        2 + textColumns(shown.substr(0, shown.size() - rest), Charset::kUtf8))
        << c.name;
  }
}

// Here bytes, characters and columns differ, so each case writes out all three results. With
// "abcde" and a wide character after a prompt of 4 at width 10, the letters take cells 4 to 8,
// cell 9 is left blank, and the wide character takes cells 10 and 11, leaving the cursor at row 1,
// column 2.
TEST(LineEditorTest, TheLineTakesTheColumnsOfItsCharacters) {
  // Separate strings also end the hex escape: "\x01e" in one literal would be read as the single
  // byte 0x1E, not as Ctrl-A and an "e".
  const std::string kHome = "\x01", kDelete = "\x1b[3~";
  const std::string kAcute = "\xcc\x81";  // U+0301, a combining mark.
  struct {
    const char* name;
    std::size_t width, prompt;
    std::string keys;
    std::string reply;
    // Falls on a character's start. When "e" is typed before a lone mark the cursor goes to 3, not
    // 1, because the mark now belongs to the "e" and the two are stepped over together.
    std::size_t cursor;       // Byte position.
    std::size_t row, column;  // Of the cursor on the screen.
    std::string shown;        // The line as drawn.
  } kCases[] = {
      {"wide", 80, 2, "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", 6,
       0, 6, "\xe6\x97\xa5\xe6\x9c\xac"},
      {"insert between wide", 80, 2,
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e x" + kLeft + kLeft + kLeft + "Z",
       "\xe6\x97\xa5\xe6\x9c\xacZ\xe8\xaa\x9e x", 7, 0, 7,
       "\xe6\x97\xa5\xe6\x9c\xacZ\xe8\xaa\x9e x"},
      {"a mark takes no column", 80, 2, "e" + kAcute + "x" + kLeft,
       "e" + kAcute + "x", 3, 0, 3, "e" + kAcute + "x"},
      {"left steps over a mark with its character", 80, 2,
       "ae" + kAcute + kLeft + "X", "aXe" + kAcute, 2, 0, 4, "aXe" + kAcute},
      {"backspace erases a mark with its character", 80, 2,
       "ae" + kAcute + "\x7f", "a", 1, 0, 3, "a"},
      {"a mark after an invalid byte", 80, 2, "\xff" + kAcute + kLeft,
       "\xff" + kAcute, 0, 0, 2, "M-^?" + kAcute},
      // Drawn as every screen shows them, whatever the terminal would.
      {"invalid bytes drawn visibly", 80, 2, "a\x9b\xbf" + kLeft, "a\x9b\xbf",
       2, 0, 7, "aM-^[M-?"},
      {"a mark with nothing before it", 80, 2, kAcute + "x", kAcute + "x", 3, 0,
       4, " " + kAcute + "x"},
      {"a mark after a tab", 80, 2, "\t" + kAcute, "\t" + kAcute, 3, 0, 9,
       "      "
       " " +
           kAcute},
      {"a character typed before a lone mark takes it", 80, 2,
       kAcute + kHome + "e", "e" + kAcute, 3, 0, 3, "e" + kAcute},
      {"a c1 control is not inserted", 80, 2,
       "a\xc2\x9b"
       "31mb",
       "a31mb", 5, 0, 7, "a31mb"},
      {"nor one made by a lead byte typed before", 80, 2,
       "\x9b" + kHome + "\xc2", "", 0, 0, 2, ""},
      {"a wide character starts the next row", 10, 4, "abcde\xe6\x97\xa5",
       "abcde\xe6\x97\xa5", 8, 1, 2, "abcde \xe6\x97\xa5"},
      {"the cursor before it stands on the blank", 10, 4,
       "abcde\xe6\x97\xa5" + kLeft, "abcde\xe6\x97\xa5", 5, 0, 9,
       "abcde \xe6\x97\xa5"},
      {"a mark on the last column's character", 10, 4, "abcdef" + kAcute + "g",
       "abcdef" + kAcute + "g", 9, 1, 1, "abcdef" + kAcute + "g"},
      // A second byte 0xBF is a continuation byte like any other.
      {"inverted question mark", 80, 2, "a\xc2\xbf" + kLeft + "X", "aX\xc2\xbf",
       2, 0, 4, "aX\xc2\xbf"},
      {"y with diaeresis erased", 80, 2, "a\xc3\xbf\x7f", "a", 1, 0, 3, "a"},
      {"fullwidth pound", 80, 2, "a\xef\xbf\xa1" + kLeft + "X",
       "aX\xef\xbf\xa1", 2, 0, 4, "aX\xef\xbf\xa1"},
      {"right steps over a whole character", 80, 2,
       "\xc3\xa9z" + kHome + kRight + "X", "\xc3\xa9Xz", 3, 0, 4, "\xc3\xa9Xz"},
      {"delete erases a whole character", 80, 2,
       "\xe6\x97\xa5z" + kHome + kDelete, "z", 0, 0, 2, "z"},
      {"ctrl-left types nothing", 80, 2, "ab\x1b[1;5Dc", "abc", 3, 0, 5, "abc"},
      {"shift-right types nothing", 80, 2, "ab" + kHome + "\x1b[1;2Cc", "cab",
       1, 0, 3, "cab"},
      {"alt-left types nothing", 80, 2, "ab\x1b[1;3D\x1b[1;6Hc", "abc", 3, 0, 5,
       "abc"},
  };
  for (const auto& c : kCases) {
    Typing t = typed(c.width, c.prompt, c.keys);
    EXPECT_EQ(t.screen.error(), "") << c.name;
    EXPECT_EQ(t.editor.line(), c.reply) << c.name;
    EXPECT_EQ(t.editor.cursor(), c.cursor) << c.name;
    // Both the editor's account and the screen are held against the written-out text, as the two
    // could agree with each other and still be wrong.
    EXPECT_EQ(t.editor.shownLine(), c.shown) << c.name;
    EXPECT_EQ(t.shown(), c.shown) << c.name;
    EXPECT_EQ(t.screen.row(), c.row) << c.name;
    EXPECT_EQ(t.screen.column(), c.column) << c.name;
  }
}

// On an eight-bit terminal every byte is a character of one column, but
// for its C1 controls, which are not typed and are drawn visibly.
TEST(LineEditorTest, EightBitBytesAreCharactersOfTheirOwn) {
  LineEditor editor;
  // Comes before begin, as the character set must be known before a reply starts.
  editor.setCharset(Charset::kEightBit);
  std::string out;
  editor.begin(80, 2, out);
  editor.feed("\xc3\xa9\x9b" + kLeft + "X", out);
  // 0x9B is dropped as a C1 control, so Left steps from byte 2 to byte 1 and X lands between the
  // other two. Read as UTF-8, 0xC3 0xA9 would be one character and X would come before both.
  EXPECT_EQ(editor.line(), "\xc3X\xa9");
  EXPECT_EQ(editor.cursor(), 2u);
}

// A reply taller than the window keeps its bytes, and the cursor keeps to
// the rows that cannot have scrolled off the window's top: those within
// its height of the lowest row the cursor has stood on.
TEST(LineEditorTest, TheCursorStaysWithinTheWindow) {
  Typing t(10, 2);
  // The height counts only from the next begin or redraw, and the constructor has already begun a
  // reply, so the reply is begun again below.
  t.editor.setRows(3);
  std::string out;
  t.editor.begin(10, 2, out);
  t.screen.feed(out);
  const std::string reply(40, 'x');  // Cells 2 to 41: rows 0 to 4.
  t.type(reply);
  EXPECT_EQ(t.screen.row(), 4u);
  t.type("\x01");  // Ctrl-A: to the first character of row 2.
  EXPECT_EQ(t.screen.row(), 2u);
  EXPECT_EQ(t.screen.column(), 0u);
  // Row 2 starts at cell 20, and the reply starts at cell 2, so its first reachable byte is 20 - 2
  // = 18.
  EXPECT_EQ(t.editor.cursor(), 18u);
  t.type("\x7f\x15" + kLeft + "\x17");  // Nothing before it is erased.
  EXPECT_EQ(t.editor.line(), reply);
  // The lowest row stays 4 although the reply now ends on row 2. If the limit followed the shorter
  // reply, Left would go on to byte 17, on a row that may have scrolled away.
  t.type("\x0b" + kLeft);  // Ctrl-K: rows 2 to 4 go; the cursor stays.
  EXPECT_EQ(t.editor.line(), reply.substr(0, 18));
  EXPECT_EQ(t.screen.row(), 2u);
  EXPECT_EQ(t.screen.error(), "");
  EXPECT_EQ(t.editor.rowsBelowCursor(), 0u);
}

// The rows of the reply below the cursor, for a stop to move below them.
TEST(LineEditorTest, RowsBelowTheCursor) {
  Typing t = typed(10, 2, std::string(25, 'x'));  // Rows 0 to 2.
  EXPECT_EQ(t.editor.rowsBelowCursor(), 0u);
  t.type("\x01");
  EXPECT_EQ(t.editor.rowsBelowCursor(), 2u);
  // Ended from row 0 with two rows below; the count still drops to 0, since the cursor is moved
  // past the whole reply.
  t.type("\r");
  EXPECT_EQ(t.editor.rowsBelowCursor(), 0u);
}

// Every code point of a range of the width table takes that range's
// columns, its first and its last alike.
TEST(CharWidthTest, EachRangeHoldsFromItsFirstToItsLast) {
  // Both ends are tried because a lookup that is off by one goes wrong there first.
  for (std::size_t k = 0; k < kCharWidthRangeCount; ++k) {
    const CharWidthRange& range = kCharWidthRanges[k];
    EXPECT_EQ(charColumns(range.first), range.columns) << k;
    EXPECT_EQ(charColumns(range.last), range.columns) << k;
  }
  EXPECT_EQ(charColumns(U'a'), 1);
  EXPECT_EQ(charColumns(0x3134B), 1);  // Just past the last wide range.
}

TEST(LineEditorTest, APromptThatFillsItsRowPutsTheCursorOnTheNext) {
  // The prompt's tenth column is the row's last, where a terminal may hold the cursor until the
  // next character. The editor has to bring it to the next row itself, so that the cell it counts
  // from is the real one.
  Typing t(10, 10);
  EXPECT_EQ(t.screen.row(), 1u);
  EXPECT_EQ(t.screen.column(), 0u);
  EXPECT_FALSE(t.screen.pendingWrap());
  t.type("x");
  EXPECT_EQ(t.screen.error(), "");
  EXPECT_EQ(t.screen.textFrom(1, 0), "x");
}

TEST(LineEditorTest, TabShowsAsBlanksToTheNextStop) {
  Typing t = typed(80, 2, "a\tb\t");
  // Stops count from the row's start, prompt included: "a" is in column 2, the first TAB fills 3
  // to 7, "b" is in 8, and the second TAB fills 9 to 15, which leaves the cursor in column 16.
  EXPECT_EQ(t.editor.shownLine(), "a     b" + std::string(7, ' '));
  EXPECT_EQ(t.shown(), t.editor.shownLine());
  EXPECT_EQ(t.screen.column(), 16u);
}

// The bytes taken show where the next reply would start: in "abc\rdef\r" it is 4, so "def" is left
// to the caller. A pasted line end is different, as the rest of the paste is taken too, up to and
// including its closing sequence: 25 bytes there, with "Y\r" left.
TEST(LineEditorTest, ALineEndEndsTheReplyOnTheNextRow) {
  struct {
    const char* name;
    std::string keys;
    std::string reply;
    State state;
    std::size_t used;
  } kCases[] = {
      {"enter", "abc\rdef\r", "abc", State::Entered, 4},
      {"line feed", "abc\ndef", "abc", State::Entered, 4},
      {"cursor in the middle", "abc\x01\r", "abc", State::Entered, 5},
      {"empty", "\r", "", State::Entered, 1},
      {"ctrl-d on an empty reply", "\x04x", "", State::EndOfInput, 1},
      {"ctrl-d after erasing", "a\x7f\x04", "", State::EndOfInput, 3},
      {"broken sequence", "ab\x1b[12\r", "ab", State::Entered, 7},
      {"paste up to its line end", "\x1b[200~hello\rworld\r\x04\x1b[201~Y\r",
       "hello", State::Entered, 25},
      {"paste after typing", "ab\x1b[200~cd\nY\x1b[201~", "abcd",
       State::Entered, 18},
  };
  for (const auto& c : kCases) {
    // Starts with no keys so that the count returned by type, which typed does not pass on, can be
    // checked.
    Typing t = typed(80, 2, "");
    EXPECT_EQ(t.type(c.keys), c.used) << c.name;
    EXPECT_EQ(t.editor.state(), c.state) << c.name;
    EXPECT_EQ(t.editor.line(), c.reply) << c.name;
    EXPECT_EQ(t.screen.error(), "") << c.name;
    EXPECT_EQ(t.screen.textFrom(0, 2), c.reply) << c.name;
    // The reply fills less than one row, so its end is on row 1 even when the cursor was at its
    // start.
    EXPECT_EQ(t.screen.row(), 1u) << c.name;
    EXPECT_EQ(t.screen.column(), 0u) << c.name;
  }
}

TEST(LineEditorTest, APasteEndedByItsLineEndDropsTheRestAcrossReads) {
  Typing t = typed(80, 2, "\x1b[200~one\ntwo");
  EXPECT_EQ(t.editor.state(), State::DroppingPaste);
  EXPECT_EQ(t.editor.line(), "one");
  // All 11 bytes are taken, line ends included, and the paste's closing sequence is cut after
  // "20". The editor has to keep the half-read sequence until the next call.
  EXPECT_EQ(t.type("\r\nthree\x1b[20"), 11u);
  // Only "1~" is taken: it completes the closing sequence and so the reply, and "more" is left for
  // what follows.
  EXPECT_EQ(t.type("1~more"), 2u);
  EXPECT_EQ(t.editor.state(), State::Entered);
  EXPECT_EQ(t.editor.line(), "one");
  EXPECT_EQ(t.screen.row(), 1u);
  EXPECT_EQ(t.screen.column(), 0u);
}

TEST(LineEditorTest, EndOfInputAfterAPastedLineKeepsTheReply) {
  Typing t = typed(80, 2, "\x1b[200~one\ntwo");
  std::string out;
  t.editor.endOfInput(out);
  // The line end had already completed the reply, so the end of input only cuts short the
  // dropping. An unfinished reply, as "half" below, becomes EndOfInput instead.
  EXPECT_EQ(t.editor.state(), State::Entered);
  EXPECT_EQ(t.editor.line(), "one");
  Typing u = typed(80, 2, "half");
  // Emptied so that the second screen is not fed the bytes meant for the first.
  out.clear();
  u.editor.endOfInput(out);
  u.screen.feed(out);
  EXPECT_EQ(u.editor.state(), State::EndOfInput);
  EXPECT_EQ(u.screen.row(), 1u);
  EXPECT_EQ(u.screen.column(), 0u);
}

// The expected place is the prompt's 4 cells plus the columns before the cursor, divided by 10: 20
// characters end at cell 24, row 2, column 4. A TAB does not run past its row: after "abcde" it
// fills only cell 9, so Z is drawn at cell 10 and the cursor ends at row 1, column 1.
TEST(LineEditorTest, ALongReplyWrapsAtTheWidth) {
  // Width 10, a prompt of 4: the reply's first row holds 6 characters.
  struct {
    const char* name;
    std::string keys;
    std::size_t row, column;  // Of the cursor afterwards.
  } kCases[] = {
      {"fills the first row", "abcdef", 1, 0},
      {"goes on", "abcdefghij", 1, 4},
      {"fills two rows", std::string(16, 'x'), 2, 0},
      {"insert pushes over the row end", "abcdefgh\x01" + kRight + "XY", 0, 7},
      {"backspace across the row end", "abcdefg\x7f\x7f", 0, 9},
      {"home from the third row", std::string(20, 'x') + "\x01", 0, 4},
      {"end from the start", std::string(20, 'x') + "\x01\x05", 2, 4},
      {"left across the row end", "abcdefgh" + kLeft + kLeft + kLeft, 0, 9},
      {"ctrl-u of two rows", std::string(20, 'x') + "\x15", 0, 4},
      {"tab at the row end", "abcde\tZ", 1, 1},
      {"utf-8 wraps as one", "abcde\xc3\xa9\xc3\xa9", 1, 1},
  };
  for (const auto& c : kCases) {
    Typing t = typed(10, 4, c.keys);
    EXPECT_EQ(t.screen.error(), "") << c.name;
    EXPECT_EQ(t.shown(), t.editor.shownLine()) << c.name;
    EXPECT_EQ(t.screen.row(), c.row) << c.name;
    EXPECT_EQ(t.screen.column(), c.column) << c.name;
  }
}

// A reply or prompt that fills its row has already put the cursor on the next one, and ENTER must
// not add another: "abcdef" after 4 columns ends on row 1 with or without it. Column 0 alone does
// not decide this, as an empty reply after an empty prompt still moves from row 0 to row 1.
TEST(LineEditorTest, EnterAfterAFullRowLeavesNoBlankRow) {
  struct {
    std::size_t prompt;
    std::string keys;
    std::size_t row;
  } kCases[] = {{4, "abcdef\r", 1}, {4, "abcde\r", 1}, {10, "\r", 1},
                {10, "abc\r", 2},   {0, "\r", 1},      {0, "abcdefghij\r", 1},
                {13, "\r", 2},      {20, "ab\r", 3}};
  for (const auto& c : kCases) {
    Typing t = typed(10, c.prompt, c.keys);
    EXPECT_EQ(t.screen.error(), "") << c.prompt << " " << c.keys;
    EXPECT_EQ(t.screen.row(), c.row) << c.prompt << " " << c.keys;
    EXPECT_EQ(t.screen.column(), 0u) << c.prompt << " " << c.keys;
  }
}

TEST(LineEditorTest, RedrawShowsTheReplyAgainAtAnotherWidth) {
  Typing t = typed(80, 2, "hello world" + kLeft + kLeft);
  // The same editor is drawn twice, each time on a new screen holding only the prompt, so the
  // second pass also changes the width under a reply laid out for 80 columns.
  for (std::size_t width : {80u, 8u}) {
    TerminalModel again(width);
    again.feed("PP");
    std::string out;
    t.editor.redraw(width, 2, out);
    again.feed(out);
    EXPECT_EQ(again.error(), "") << width;
    EXPECT_EQ(again.textFrom(0, 2), "hello world") << width;
    // Row and column are joined into one cell so that one expectation serves both widths: two
    // Lefts from byte 11 leave byte 9, and cell 11 is row 0, column 11 at width 80 but row 1,
    // column 3 at width 8.
    EXPECT_EQ(again.row() * width + again.column(), 2u + 9u) << width;
  }
}

TEST(LineEditorTest, TypingAtTheEndWritesOnlyTheText) {
  LineEditor editor;
  std::string out;
  editor.begin(80, 9, out);
  EXPECT_EQ(out, "");
  editor.feed("1", out);
  editor.feed("2\r", out);
  // The output gathers over the three calls, so a redrawn "1" or any cursor move between the keys
  // would show here.
  EXPECT_EQ(out, "12\r\n");
}

}  // namespace
}  // namespace survey
