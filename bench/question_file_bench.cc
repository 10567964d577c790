// Writing the question file of the largest question set.
#include <string>

#include "bench_files.h"
#include "benchmark/benchmark.h"
#include "questions/question_file.h"

namespace survey::bench {
namespace {

// Ten questions of nine responses, every text state.range(0) bytes long:
// 101 lines, written to a temporary file, flushed to disk and renamed.
void BM_WriteQuestionFile(benchmark::State& state) {
  QuestionSet set =
      largestQuestionSet(static_cast<std::size_t>(state.range(0)));
  enterFolder(writeFolder());
  for (auto _ : state) {
    Status status = writeQuestionFile(systemFileSystem(), set, "SURVEY01.QST");
    if (!status.ok()) state.SkipWithError(status.message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(
      fileSize("SURVEY01.QST") * static_cast<std::size_t>(state.iterations())));
}
// 80 bytes: a line of a screen; 4000: near the longest line a terminal
// passes to the program (4095 bytes).
BENCHMARK(BM_WriteQuestionFile)->Arg(80)->Arg(4000)->UseRealTime();

}  // namespace
}  // namespace survey::bench
