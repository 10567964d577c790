#include "console/line_editor.h"

#include <algorithm>

#include "text/char_width.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace survey {
namespace {

constexpr std::size_t kNone = std::string::npos;
constexpr std::size_t kMaxParams = 16;  // More than any key's sequence.
// The bytes of the line between two of the layout's checkpoints.
constexpr std::size_t kMarkSpacing = 4096;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The start of the character that holds byte `pos`. Every byte that is not
// a continuation byte starts a character, and a sequence is at most four
// bytes long, so the answer lies at most three bytes back.
std::size_t charStart(std::string_view text, std::size_t pos, bool utf8) {
  if (!utf8) return pos;
  std::size_t floor = pos >= 3 ? pos - 3 : 0;
  for (std::size_t j = pos + 1; j-- > floor;) {
    if (!isContinuation(static_cast<unsigned char>(text[j]))) {
      return j + characterLength(text, j, utf8) > pos ? j : pos;
    }
  }
  return pos;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void appendMove(std::string& out, std::size_t n, char direction) {
  out += "\x1b[";
  out += std::to_string(n);
  out += direction;
}

}  // namespace

bool LineEditor::attaches(std::size_t pos) const {
  if (pos == 0 || pos >= line_.size()) return false;
  std::size_t length = characterLength(line_, pos, utf8_);
  if (length == 1 || characterColumns(line_, pos, length, utf8_) != 0)
    return false;
  return line_[charStart(line_, pos - 1, utf8_)] != '\t';
}

std::size_t LineEditor::clusterStart(std::size_t pos) const {
  while (attaches(pos)) pos = charStart(line_, pos - 1, utf8_);
  return pos;
}

std::size_t LineEditor::previousStart(std::size_t pos) const {
  return pos == 0 ? 0 : clusterStart(charStart(line_, pos - 1, utf8_));
}

std::size_t LineEditor::nextStart(std::size_t pos) const {
  if (pos >= line_.size()) return line_.size();
  pos += characterLength(line_, pos, utf8_);
  while (attaches(pos)) pos += characterLength(line_, pos, utf8_);
  return pos;
}

std::size_t LineEditor::settle(std::size_t pos) const {
  if (pos >= line_.size()) return line_.size();
  std::size_t start = charStart(line_, pos, utf8_);
  if (start < pos) pos = start + characterLength(line_, start, utf8_);
  while (attaches(pos)) pos += characterLength(line_, pos, utf8_);
  return pos;
}

LineEditor::Glyph LineEditor::glyphAt(std::size_t pos, std::size_t cell) const {
  std::size_t length = characterLength(line_, pos, utf8_);
  if (line_[pos] == '\t') {
    std::size_t column = cell % width_;
    return {length, 0, std::min(tabColumns(column), width_ - column)};
  }
  int columns = characterColumns(line_, pos, length, utf8_);
  if (columns == 2 && width_ < 2) return {length, 0, 1};  // Drawn as '?'.
  if (columns == 2 && cell % width_ == width_ - 1) {
    return {length, 1, 2};  // A blank first: it starts the next row.
  }
  if (columns == 0 && !attaches(pos)) return {length, 0, 1};  // On a blank.
  return {length, 0, static_cast<std::size_t>(columns)};
}

void LineEditor::appendGlyph(std::size_t pos, const Glyph& glyph,
                             std::string& text) const {
  if (line_[pos] == '\t') {
    text.append(glyph.cells, ' ');
    return;
  }
  text.append(glyph.pad, ' ');
  if (glyph.length == 1 &&
      drawnVisibly(static_cast<unsigned char>(line_[pos]), utf8_)) {
    // As every screen shows such a byte: terminals would each show it in
    // their own way, or read it as a control.
    appendVisibleByte(text, static_cast<unsigned char>(line_[pos]));
    return;
  }
  if (width_ < 2 && characterColumns(line_, pos, glyph.length, utf8_) == 2) {
    text += '?';  // No row is wide enough for it.
    return;
  }
  if (glyph.cells == 1 && glyph.length > 1 &&
      characterColumns(line_, pos, glyph.length, utf8_) == 0) {
    text += ' ';  // A mark with no character before it to go on.
  }
  text.append(line_, pos, glyph.length);
}

void LineEditor::begin(std::size_t width, std::size_t column,
                       std::string& out) {
  line_.clear();
  cursor_ = 0;
  state_ = State::Typing;
  decoder_ = Decoder::Ground;
  pasting_ = false;
  finishPending_ = false;
  redraw(width, column, out);
}

void LineEditor::redraw(std::size_t width, std::size_t column,
                        std::string& out) {
  width_ = width == 0 ? 80 : width;
  startCell_ = column == 0 ? 0 : column % width_;
  if (column > 0 && startCell_ == 0) {
    // The prompt filled its last row: the terminal holds the cursor in the
    // last column until the next character. Go to the next row now, so
    // that the cursor always stands where the next character goes.
    startCell_ = width_;
    out += "\r\n";
  }
  shownCursor_ = shownEnd_ = startCell_;
  lowestRow_ = startCell_ / width_;
  floor_ = 0;
  marks_.assign(1, Mark{0, startCell_});
  dirty_ = 0;
  cursorMoved_ = true;
  render(out);
}

std::size_t LineEditor::feed(std::string_view keys, std::string& out) {
  std::size_t used = 0;
  while (used < keys.size() &&
         (state_ == State::Typing || state_ == State::DroppingPaste)) {
    takeByte(static_cast<unsigned char>(keys[used++]));
  }
  render(out);
  if (finishPending_) {
    finishLine(out);
    finishPending_ = false;
  }
  return used;
}

void LineEditor::endOfInput(std::string& out) {
  if (state_ == State::DroppingPaste) state_ = State::Entered;
  if (state_ != State::Typing) return;
  state_ = State::EndOfInput;
  render(out);
  finishLine(out);
}

void LineEditor::takeByte(unsigned char byte) {
  switch (decoder_) {
    case Decoder::Ground:
      groundByte(byte);
      return;
    case Decoder::Escape:
      if (byte == '[' || byte == 'O') {
        decoder_ = byte == '[' ? Decoder::Csi : Decoder::Ss3;
        sequenceIsCsi_ = byte == '[';
        params_.clear();
        paramsOverflow_ = false;
      } else {
        decoder_ = Decoder::Ground;  // A lone ESC: dropped.
        groundByte(byte);
      }
      return;
    case Decoder::Csi:
      if (byte == '[' && params_.empty() && !paramsOverflow_) {
        decoder_ = Decoder::CsiBracket;  // A console's F1-F5: ESC [ [ A.
        return;
      }
      sequenceByte(byte);
      return;
    case Decoder::Ss3:
      sequenceByte(byte);
      return;
    case Decoder::CsiBracket:
      decoder_ = Decoder::Ground;
      if (byte < 0x20 || byte > 0x7E) groundByte(byte);
      return;
    case Decoder::Mouse:
      if (--skip_ == 0) decoder_ = Decoder::Ground;
      return;
  }
}

void LineEditor::sequenceByte(unsigned char byte) {
  if (byte >= 0x20 && byte <= 0x3F) {  // Parameters and intermediates.
    if (params_.size() < kMaxParams) {
      params_ += static_cast<char>(byte);
    } else {
      paramsOverflow_ = true;
    }
  } else if (byte >= 0x40 && byte <= 0x7E) {
    decoder_ = Decoder::Ground;
    sequenceEnded(byte);
  } else {
    // Not part of a sequence: what came so far is dropped, and this byte
    // counts as typed (so that a broken sequence cannot swallow ENTER).
    decoder_ = Decoder::Ground;
    groundByte(byte);
  }
}

void LineEditor::sequenceEnded(unsigned char final) {
  std::string_view params =
      paramsOverflow_ ? std::string_view("!") : std::string_view(params_);
  bool tilde = sequenceIsCsi_ && final == '~';
  if (pasting_) {
    if (tilde && params == "201") {
      pasting_ = false;
      if (state_ == State::DroppingPaste) state_ = State::Entered;
    }
    return;  // Keys inside a paste are not acted on.
  }
  if (sequenceIsCsi_ && params.empty() && final == 'M') {
    decoder_ = Decoder::Mouse;  // A mouse report: three more bytes.
    skip_ = 3;
    return;
  }
  if (tilde) {
    if (params == "200") {
      pasting_ = true;
    } else if (params == "3") {
      if (cursor_ < line_.size()) erase(cursor_, nextStart(cursor_));
    } else if (params == "1" || params == "7") {
      moveCursor(0);
    } else if (params == "4" || params == "8") {
      moveCursor(line_.size());
    }
    return;
  }
  if (!params.empty()) return;
  switch (final) {
    case 'D':
      moveCursor(previousStart(cursor_));
      break;
    case 'C':
      moveCursor(nextStart(cursor_));
      break;
    case 'H':
      moveCursor(0);
      break;
    case 'F':
      moveCursor(line_.size());
      break;
    default:
      break;
  }
}

void LineEditor::groundByte(unsigned char byte) {
  if (byte == 0x1B) {
    decoder_ = Decoder::Escape;
    return;
  }
  if (state_ == State::DroppingPaste) return;
  if (byte == '\r' || byte == '\n') {
    enter(pasting_ ? State::DroppingPaste : State::Entered);
    return;
  }
  // An eight-bit character set's C1 controls are not inserted.
  const bool c1 = !utf8_ && byte >= 0x80 && byte < 0xA0;
  if (byte == '\t' || (byte >= 0x20 && byte != 0x7F && !c1)) {
    insert(byte);
    return;
  }
  if (pasting_) return;  // Control bytes of a paste are not keys.
  switch (byte) {
    case 0x01:  // Ctrl-A
      moveCursor(0);
      break;
    case 0x05:  // Ctrl-E
      moveCursor(line_.size());
      break;
    case 0x08:  // Ctrl-H
    case 0x7F:  // Backspace
      if (cursor_ > 0) erase(previousStart(cursor_), cursor_);
      break;
    case 0x04:  // Ctrl-D
      if (line_.empty()) {
        enter(State::EndOfInput);
      } else if (cursor_ < line_.size()) {
        erase(cursor_, nextStart(cursor_));
      }
      break;
    case 0x0B:  // Ctrl-K
      erase(cursor_, line_.size());
      break;
    case 0x15:  // Ctrl-U
      erase(0, cursor_);
      break;
    case 0x17: {  // Ctrl-W
      std::size_t from = cursor_;
      while (from > 0 && isBlank(line_[from - 1])) --from;
      while (from > 0 && !isBlank(line_[from - 1])) from = previousStart(from);
      erase(from, cursor_);
      break;
    }
    default:
      break;  // Other control bytes are not inserted.
  }
}

void LineEditor::insert(unsigned char byte) {
  std::size_t at = cursor_;
  line_.insert(at, 1, static_cast<char>(byte));
  cursor_ = at + 1;
  // A continuation byte may complete a sequence begun before it.
  std::size_t changed = isContinuation(byte) ? charStart(line_, at, utf8_) : at;
  if (dropControlAt(at + 1) || dropControlAt(at)) {
    changed = cursor_ > 0 ? charStart(line_, cursor_ - 1, utf8_) : 0;
  }
  // A mark goes with the character before it, which is drawn again.
  dirty_ = std::min(dirty_, clusterStart(std::min(changed, line_.size())));
  // The byte may also have joined the bytes after it into one character,
  // or a mark after it may now go with it: the cursor goes after them.
  cursor_ = settle(cursor_);
  cursorMoved_ = true;
}

void LineEditor::erase(std::size_t from, std::size_t to) {
  from = std::max(from, floor_);
  if (from >= to) return;
  line_.erase(from, to - from);
  cursor_ = from;
  if (dropControlAt(from)) from = cursor_;
  // The bytes on either side may now form one character.
  std::size_t changed =
      from < line_.size() ? charStart(line_, from, utf8_) : from;
  if (from > 0) changed = std::min(changed, charStart(line_, from - 1, utf8_));
  dirty_ = std::min(dirty_, clusterStart(changed));
  cursor_ = settle(cursor_);
  cursorMoved_ = true;
}

bool LineEditor::dropControlAt(std::size_t pos) {
  if (!utf8_ || pos == 0 || pos >= line_.size()) return false;
  auto lead = static_cast<unsigned char>(line_[pos - 1]);
  auto next = static_cast<unsigned char>(line_[pos]);
  if (lead != 0xC2 || next < 0x80 || next > 0x9F) return false;
  // A C1 control (U+0080 to U+009F) is not inserted.
  line_.erase(pos - 1, 2);
  cursor_ = pos - 1;
  return true;
}

void LineEditor::moveCursor(std::size_t to) {
  cursor_ = std::max(to, floor_);
  cursorMoved_ = true;
}

void LineEditor::enter(State ending) {
  state_ = ending;
  finishPending_ = true;
}

std::string LineEditor::shownLine() const {
  std::string shown;
  std::size_t cell = startCell_;
  for (std::size_t i = 0; i < line_.size();) {
    Glyph glyph = glyphAt(i, cell);
    appendGlyph(i, glyph, shown);
    cell += glyph.pad + glyph.cells;
    i += glyph.length;
  }
  return shown;
}

void LineEditor::render(std::string& out) {
  if (dirty_ == kNone && !cursorMoved_) return;
  // Lay the line out from the last checkpoint before the first change (or
  // the cursor): where the first changed character goes, where the cursor
  // goes, and, after a change, where the line ends. What lies before the
  // change keeps its place and is not drawn again.
  bool changed = dirty_ != kNone;
  if (marks_.empty()) marks_.push_back(Mark{0, startCell_});
  if (changed) {
    while (marks_.back().pos > dirty_) marks_.pop_back();
  }
  std::size_t from = changed ? std::min(dirty_, cursor_) : cursor_;
  auto mark = std::upper_bound(
      marks_.begin(), marks_.end(), from,
      [](std::size_t pos, const Mark& m) { return pos < m.pos; });
  --mark;
  std::size_t i = mark->pos, cell = mark->cell;
  std::size_t drawCell = kNone, cursorCell = kNone;
  std::string text;
  for (;;) {
    if (changed && drawCell == kNone && i >= dirty_) drawCell = cell;
    if (i >= line_.size()) {
      if (cursorCell == kNone) cursorCell = cell;
      break;
    }
    Glyph glyph = glyphAt(i, cell);
    if (i == cursor_) cursorCell = cell;
    if (!changed && i >= cursor_) break;
    if (drawCell != kNone) appendGlyph(i, glyph, text);
    cell += glyph.pad + glyph.cells;
    i += glyph.length;
    if (i >= marks_.back().pos + kMarkSpacing) marks_.push_back(Mark{i, cell});
  }
  if (changed) {
    std::size_t end = cell;
    moveTo(drawCell, out);
    out += text;
    if (!text.empty()) {
      shownCursor_ = end;
      // The last character filled its row: go to the next row now.
      if (end % width_ == 0) out += "\r\n";
    }
    if (end < shownEnd_) out += "\x1b[J";  // What is left of a longer line.
    shownEnd_ = end;
  }
  moveTo(cursorCell, out);
  lowestRow_ = std::max(lowestRow_, shownCursor_ / width_);
  dirty_ = kNone;
  cursorMoved_ = false;
  placeFloor();
}

void LineEditor::placeFloor() {
  floor_ = 0;
  if (rows_ == 0 || lowestRow_ + 1 <= rows_) return;
  // The rows above the window's top, counted back from the lowest row the
  // cursor has stood on, may have scrolled off the screen.
  const std::size_t topCell = (lowestRow_ + 1 - rows_) * width_;
  auto mark = std::upper_bound(
      marks_.begin(), marks_.end(), topCell,
      [](std::size_t cell, const Mark& m) { return cell < m.cell; });
  if (mark != marks_.begin()) --mark;
  std::size_t i = mark->pos, cell = mark->cell;
  while (i < line_.size() && cell < topCell) {
    Glyph glyph = glyphAt(i, cell);
    cell += glyph.pad + glyph.cells;
    i += glyph.length;
  }
  floor_ = settle(i);
}

std::size_t LineEditor::rowsBelowCursor() const {
  if (state_ != State::Typing) return 0;
  std::size_t cursorRow = shownCursor_ / width_, endRow = shownEnd_ / width_;
  return endRow > cursorRow ? endRow - cursorRow : 0;
}

void LineEditor::moveTo(std::size_t cell, std::string& out) {
  std::size_t fromRow = shownCursor_ / width_, toRow = cell / width_;
  std::size_t fromColumn = shownCursor_ % width_, toColumn = cell % width_;
  if (toRow < fromRow) appendMove(out, fromRow - toRow, 'A');
  if (toRow > fromRow) appendMove(out, toRow - fromRow, 'B');
  if (toColumn != fromColumn) {
    if (toColumn == 0) {
      out += '\r';
    } else if (toColumn > fromColumn) {
      appendMove(out, toColumn - fromColumn, 'C');
    } else {
      appendMove(out, fromColumn - toColumn, 'D');
    }
  }
  shownCursor_ = cell;
}

void LineEditor::finishLine(std::string& out) {
  moveTo(shownEnd_, out);
  // A line that filled its last row already stands on the next one.
  if (shownEnd_ == 0 || shownEnd_ % width_ != 0) out += "\r\n";
}

}  // namespace survey
