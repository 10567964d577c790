// survey_bench: the file benchmarks. The files they read and write live in
// a scratch folder under TMPDIR (or /tmp), removed at the end.
#include "bench_files.h"
#include "benchmark/benchmark.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  survey::bench::createScratchFiles();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  survey::bench::removeScratchFiles();
  return 0;
}
