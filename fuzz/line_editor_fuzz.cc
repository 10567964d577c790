// The line editor on arbitrary key bytes, its drawing fed to a model of a
// terminal: the line the model shows after the prompt is always the reply
// as the editor shows it, the cursor stands where the editor says, no
// drawing leaves the model's repertoire or touches the prompt, and a reply
// holds no escape or control byte but TAB.
//
// Input: the terminal's width, the prompt's columns and the size of the
// pieces the keys arrive in, one byte each, then the keys.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/char_width.h"
#include "console/line_editor.h"
#include "fuzz_check.h"
#include "test_support.h"
#include "text/visible_text.h"

namespace survey::fuzz {
namespace {

std::string withoutBlanks(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c != ' ' && c != '\t') kept += c;
  }
  return kept;
}

// `line` as a terminal `width` wide is to show its characters: a byte of no
// valid UTF-8 sequence as '?', and so a wide character where no row holds
// two columns.
std::string asDrawn(std::string_view line, std::size_t width) {
  std::string drawn;
  for (std::size_t i = 0; i < line.size();) {
    auto byte = static_cast<unsigned char>(line[i]);
    std::size_t need = byte >= 0xF0 && byte <= 0xF4   ? 3
                       : byte >= 0xE0 && byte <= 0xEF ? 2
                       : byte >= 0xC2 && byte <= 0xDF ? 1
                                                      : 0;
    char32_t code = byte & (0x3F >> need);
    bool valid = need > 0;
    for (std::size_t k = 1; valid && k <= need; ++k) {
      if (i + k >= line.size()) {
        valid = false;
        break;
      }
      auto next = static_cast<unsigned char>(line[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    valid = valid && code >= kLeast[need] && code <= 0x10FFFF &&
            !(code >= 0xD800 && code <= 0xDFFF);
    if (byte < 0x80) {
      drawn += static_cast<char>(byte);
      ++i;
    } else if (!valid) {
      appendVisibleByte(drawn, byte);  // As every screen shows it.
      ++i;
    } else {
      if (width < 2 && charColumns(code) == 2) {
        drawn += '?';
      } else {
        drawn.append(line, i, need + 1);
      }
      i += need + 1;
    }
  }
  return drawn;
}

// The cell after `shown` typed after a prompt of `columns` on a terminal
// `width` wide, as the model places it.
std::size_t cellAfter(std::size_t width, std::size_t columns,
                      std::string_view shown) {
  TerminalModel model(width);
  model.feed(std::string(columns, 'P'));
  model.feed(shown);
  std::size_t cell = model.row() * width + model.column();
  return model.pendingWrap() ? cell + 1 : cell;
}

// One reply typed after a prompt; returns the keys it did not take.
std::string_view typeOneReply(std::size_t width, std::size_t columns,
                              std::size_t piece, std::string_view keys) {
  TerminalModel screen(width);
  const std::string prompt(columns, 'P');
  screen.feed(prompt);
  LineEditor editor;
  std::string out;
  editor.begin(width, columns, out);
  screen.feed(out);
  const std::size_t startRow = columns / width, startColumn = columns % width;

  auto typing = [&] {
    return editor.state() == LineEditor::State::Typing ||
           editor.state() == LineEditor::State::DroppingPaste;
  };
  while (typing()) {
    out.clear();
    if (keys.empty()) {
      editor.endOfInput(out);
    } else {
      std::string_view chunk = keys.substr(0, piece);
      std::size_t used = editor.feed(chunk, out);
      FUZZ_CHECK(used <= chunk.size());
      FUZZ_CHECK(used == chunk.size() || !typing());
      keys.remove_prefix(used);
    }
    screen.feed(out);
    FUZZ_CHECK(screen.error().empty());
    FUZZ_CHECK(screen.textFrom(0, 0).compare(0, columns, prompt) == 0);

    const std::string& line = editor.line();
    std::string shown = editor.shownLine();
    FUZZ_CHECK(screen.textFrom(startRow, startColumn) == shown);
    FUZZ_CHECK(withoutBlanks(asDrawn(line, width)) == withoutBlanks(shown));
    for (char c : line) {
      FUZZ_CHECK(c == '\t' || static_cast<unsigned char>(c) >= 0x20);
      FUZZ_CHECK(c != 0x7F);
    }
    std::size_t cell = screen.row() * width + screen.column();
    if (editor.state() == LineEditor::State::Typing) {
      // The cursor stands after the characters before it.
      LineEditor before;
      std::string ignored;
      before.begin(width, columns, ignored);
      before.feed(std::string_view(line).substr(0, editor.cursor()), ignored);
      FUZZ_CHECK(before.line() == line.substr(0, editor.cursor()));
      FUZZ_CHECK(cell == cellAfter(width, columns, before.shownLine()));
    } else {
      // At the start of the row after the prompt and the reply.
      std::size_t end = cellAfter(width, columns, shown);
      FUZZ_CHECK(screen.column() == 0);
      FUZZ_CHECK(screen.row() ==
                 (end > 0 && end % width == 0 ? end / width : end / width + 1));
      if (editor.state() == LineEditor::State::EndOfInput) {
        FUZZ_CHECK(line.empty() || keys.empty());
      }
    }
  }
  return keys;
}

}  // namespace
}  // namespace survey::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace survey::fuzz;
  if (size < 3) return 0;
  std::size_t width = 1 + data[0] % 96;
  std::size_t columns = data[1] % 200;
  std::size_t piece = 1 + data[2] % 64;
  std::string_view keys(reinterpret_cast<const char*>(data) + 3, size - 3);
  for (int reply = 0; reply < 64 && !keys.empty(); ++reply) {
    keys = typeOneReply(width, columns, piece, keys);
  }
  return 0;
}
