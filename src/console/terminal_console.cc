#include "console/terminal_console.h"

#include <array>
#include <utility>

#include "console/terminal_side.h"
#include "text/char_width.h"

namespace survey {
namespace {

// The text palette lists blue, green, cyan, red, magenta, brown and light
// grey in that order after black; ANSI lists red before blue. This maps a
// palette colour 0-7 to its ANSI colour number.
constexpr std::array<int, 8> kPaletteToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The screen since the last clear is kept to be shown again; past this
// size its oldest lines go (more than any terminal shows at once).
constexpr std::size_t kMaxScreenRecord = 1 << 20;

}  // namespace

// 0 and 1 are the standard input and output on every system.
TerminalConsole::TerminalConsole() : TerminalConsole(0, 1) {}

TerminalConsole::TerminalConsole(int input, int output)
    : TerminalConsole(makeTerminalSide(input, output)) {}

TerminalConsole::TerminalConsole(std::unique_ptr<TerminalSide> side)
    : side_(std::move(side)),
      terminalOutput_(side_->outputIsTerminal()),
      display_(terminalOutput_ ? side_->display() : TerminalDisplay()),
      editing_(side_->editsKeys() && display_.escapes) {
  editor_.setCharset(display_.charset);
}

TerminalConsole::~TerminalConsole() { flush(); }

void TerminalConsole::clearScreen() {
  if (!terminalOutput_ || !display_.escapes) return;
  // Nothing shown since the last clear: a second one would only flicker.
  if (cleared_ && screen_.empty()) return;
  cleared_ = true;
  screen_.clear();
  lastLine_.clear();
  if (side_->takesEscapes()) {
    output_ += kClearSequence;
    return;
  }
  flush();
  side_->clearByCall();
}

void TerminalConsole::setColors(int foreground, int background) {
  if (!terminalOutput_ || !display_.colours) return;
  colors_ = colorSequence(foreground, background);
  recordScreen(colors_);  // Shown again in its place; it opens no line.
  if (side_->takesEscapes()) {
    output_ += colors_;
    return;
  }
  flush();
  side_->setColorsByCall(foreground, background);
}

void TerminalConsole::write(std::string_view text) {
  output_ += text;
  if (terminalOutput_) record(text);
}

void TerminalConsole::record(std::string_view text) {
  recordScreen(text);
  std::size_t end = text.rfind('\n');
  if (end == std::string_view::npos) {
    lastLine_ += text;
  } else {
    lastLine_.assign(text.substr(end + 1));
  }
}

void TerminalConsole::recordScreen(std::string_view text) {
  screen_ += text;
  if (screen_.size() > kMaxScreenRecord) {
    std::size_t cut = screen_.find('\n', screen_.size() - kMaxScreenRecord / 2);
    if (cut != std::string::npos) screen_.erase(0, cut + 1);
  }
}

void TerminalConsole::flush() {
  side_->write(output_);
  output_.clear();
}

void TerminalConsole::flushLines() {
  std::size_t end = output_.rfind('\n');
  if (end == std::string::npos) return;
  side_->write(std::string_view(output_).substr(0, end + 1));
  output_.erase(0, end + 1);
}

void TerminalConsole::finish() {
  // The input ended after a prompt: the shell's prompt goes on a line of
  // its own.
  if (terminalOutput_ && input_.ended && !lastLine_.empty()) {
    output_ += '\n';
  }
  flush();
  side_->finish();
}

bool TerminalConsole::repliesNeedEcho() const {
  return !side_->inputIsTerminal();
}

bool TerminalConsole::outputIsTerminal() const { return terminalOutput_; }

Charset TerminalConsole::charset() const { return display_.charset; }

std::optional<std::string> TerminalConsole::readLine() {
  if (input_.ended || !editing_) {
    flush();
    if (input_.ended) return std::nullopt;
    showAgainIfDue();
    return readPlainLine();
  }
  // The prompt's own row is written once the keyboard is in raw mode (it
  // holds no line end, which raw mode would not take back to the first
  // column), so that a reply typed the moment the prompt shows is not
  // echoed by the terminal's own line mode.
  flushLines();
  showAgainIfDue();
  return readEditedLine();
}

std::optional<std::string> TerminalConsole::readPlainLine() {
  std::optional<std::string> line =
      input_.next([this](std::string& bytes) { return side_->read(bytes); });
  // A reply ends its line, by the terminal's echo or by the echo of
  // askText.
  if (line || side_->endOfInputEndsLine()) lastLine_.clear();
  return line;
}

std::optional<std::string> TerminalConsole::readEditedLine() {
  std::string out = std::move(output_);
  output_.clear();
  if (!side_->startKeys(out)) {
    editing_ = false;  // The terminal's own line input, then.
    output_ = std::move(out);
    flush();
    return readPlainLine();
  }
  typing_ = true;
  editor_.setRows(side_->height());
  editor_.begin(side_->width(), promptColumns(), out);
  writeReply(out);
  auto typing = [&] {
    return editor_.state() == LineEditor::State::Typing ||
           editor_.state() == LineEditor::State::DroppingPaste;
  };
  while (typing()) {
    out.clear();
    if (input_.pos < input_.bytes.size()) {
      std::string_view keys(input_.bytes);
      input_.pos += editor_.feed(keys.substr(input_.pos), out);
      writeReply(out);
      continue;
    }
    input_.bytes.clear();
    input_.pos = 0;
    // After the screen was shown again (a stop, a resize), the keyboard
    // goes back to raw mode and then the reply is drawn again, before any
    // key is read; where raw mode is refused, it is tried before each wait.
    if (redrawDue_ && side_->startKeys(out)) {
      redrawDue_ = false;
      editor_.setRows(side_->height());
      editor_.redraw(side_->width(), promptColumns(), out);
      writeReply(out);
      out.clear();
    }
    TerminalSide::Keys keys = side_->readKeys(input_.bytes);
    if (keys == TerminalSide::Keys::kScreenDue) showAgainIfDue();
    if (keys != TerminalSide::Keys::kEnded) continue;
    editor_.endOfInput(out);
    writeReply(out);
    break;
  }
  typing_ = false;
  side_->setRowsBelowCursor(0);
  side_->stopKeys();
  if (editor_.state() != LineEditor::State::Entered) {
    input_.ended = true;
    record("\n");  // The editor went to a fresh line.
    return std::nullopt;
  }
  record(editor_.shownLine());
  record("\n");
  return editor_.line();
}

std::size_t TerminalConsole::promptColumns() const {
  return textColumns(lastLine_, display_.charset);
}

void TerminalConsole::writeReply(std::string_view out) {
  side_->write(out);
  side_->setRowsBelowCursor(editor_.rowsBelowCursor());
}

void TerminalConsole::showAgainIfDue() {
  if (!side_->screenLost(typing_)) return;
  output_.clear();  // The screen record holds it too.
  std::string again = colors_;
  if (cleared_) again += kClearSequence;
  again += screen_;
  side_->write(again);
  // A reply being typed is drawn again by the typing loop, once the
  // keyboard is back in raw mode.
  redrawDue_ = typing_;
}

std::optional<std::string> InputLines::take(std::size_t end) {
  if (end == std::string::npos && pos == bytes.size()) return std::nullopt;
  if (end == std::string::npos) end = bytes.size();
  std::string line = bytes.substr(pos, end - pos);
  pos = end < bytes.size() ? end + 1 : end;
  return line;
}

std::string sgrForeground(int color) {
  int ansi = kPaletteToAnsi[static_cast<std::size_t>(color & 7)];
  return std::to_string((color & 8 ? 90 : 30) + ansi);
}

std::string sgrBackground(int color) {
  int ansi = kPaletteToAnsi[static_cast<std::size_t>(color & 7)];
  return std::to_string((color & 8 ? 100 : 40) + ansi);
}

std::string colorSequence(int foreground, int background) {
  return "\x1b[0;" + sgrForeground(foreground) + ';' +
         sgrBackground(background) + 'm';
}

}  // namespace survey
