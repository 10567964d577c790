// A long single-line paste typed through the line editor, as the terminal
// console feeds it: one read of 4 KiB at a time, each drawn before the next.
#include <string>
#include <string_view>

#include "benchmark/benchmark.h"
#include "console/line_editor.h"

namespace survey::bench {
namespace {

// `size` bytes of text on one line: ASCII with some two-byte letters and
// some wide characters among it.
std::string pastedText(std::size_t size) {
  static constexpr std::string_view kPiece =
      "Best pet, cat or dog? caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac 0123456789 ";
  std::string text;
  while (text.size() + kPiece.size() <= size) text += kPiece;
  text.append(size - text.size(), 'x');
  return text;
}

void BM_PasteOneLine(benchmark::State& state) {
  const std::string keys =
      "\x1b[200~" + pastedText(static_cast<std::size_t>(state.range(0))) +
      "\x1b[201~\r";
  constexpr std::size_t kRead = 4096;
  std::string out;
  for (auto _ : state) {
    LineEditor editor;
    out.clear();
    editor.begin(80, 24, out);
    std::string_view rest(keys);
    while (!rest.empty() && editor.state() == LineEditor::State::Typing) {
      out.clear();
      std::string_view read = rest.substr(0, kRead);
      rest.remove_prefix(editor.feed(read, out));
      benchmark::DoNotOptimize(out.data());
    }
    if (editor.state() != LineEditor::State::Entered) {
      state.SkipWithError("the paste did not end the reply");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(keys.size()) *
                          static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PasteOneLine)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace survey::bench
