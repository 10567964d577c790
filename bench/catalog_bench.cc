// Reading and saving the catalogue file: item by item, whole catalogues,
// and the same file taken in by one read() for comparison.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_files.h"
#include "benchmark/benchmark.h"
#include "catalog/survey_catalog.h"
#include "files/file_system.h"
#include "files/text_reader.h"

namespace survey::bench {
namespace {

// Every item of the file, to its end.
void BM_ReadItems(benchmark::State& state, CatalogKind kind) {
  enterFolder(catalogFolder(kind));
  std::size_t items = 0;
  for (auto _ : state) {
    TextReader file =
        TextReader::openForReading(systemFileSystem(), kCatalogFileName);
    while (!file.atEnd()) {
      std::string item = file.readItem();
      benchmark::DoNotOptimize(item.data());
      ++items;
    }
    Status status = file.close();
    if (!status.ok()) state.SkipWithError(status.message().c_str());
  }
  std::size_t runs = static_cast<std::size_t>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(fileSize("SURVEY.DAT") * runs));
  state.counters["items"] = static_cast<double>(runs ? items / runs : 0);
}
BENCHMARK_CAPTURE(BM_ReadItems, ten_records, CatalogKind::kTenRecords);
BENCHMARK_CAPTURE(BM_ReadItems, many_records, CatalogKind::kManyRecords);
BENCHMARK_CAPTURE(BM_ReadItems, long_items, CatalogKind::kLongItems);

// readCatalog into an empty catalogue, as at the first load of a run, and
// into the catalogue that the previous load left, as at every later load.
// It stops after ten records, so of the 10,000-record file it reads only
// the first 64 KiB.
void BM_ReadCatalog(benchmark::State& state, CatalogKind kind, bool reload) {
  enterFolder(catalogFolder(kind));
  SurveyCatalog kept;
  for (auto _ : state) {
    SurveyCatalog fresh;
    SurveyCatalog& catalog = reload ? kept : fresh;
    Status status = readCatalog(systemFileSystem(), catalog);
    if (!status.ok()) state.SkipWithError(status.message().c_str());
    benchmark::DoNotOptimize(catalog.slot(10).colorPath.data());
  }
}
BENCHMARK_CAPTURE(BM_ReadCatalog, ten_records, CatalogKind::kTenRecords, false);
BENCHMARK_CAPTURE(BM_ReadCatalog, many_records, CatalogKind::kManyRecords,
                  false);
BENCHMARK_CAPTURE(BM_ReadCatalog, long_items, CatalogKind::kLongItems, false);
BENCHMARK_CAPTURE(BM_ReadCatalog, ten_records_reload, CatalogKind::kTenRecords,
                  true);
BENCHMARK_CAPTURE(BM_ReadCatalog, long_items_reload, CatalogKind::kLongItems,
                  true);

// The floor of reading: the whole file with one read(), into a new buffer
// of its size (not zero-filled first), as a load must put it somewhere.
void BM_SingleRead(benchmark::State& state, CatalogKind kind) {
  enterFolder(catalogFolder(kind));
  for (auto _ : state) {
    int fd = ::open("SURVEY.DAT", O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      state.SkipWithError("cannot open SURVEY.DAT");
      break;
    }
    auto bytes = std::make_unique_for_overwrite<char[]>(
        static_cast<std::size_t>(st.st_size));
    ssize_t n = ::read(fd, bytes.get(), static_cast<std::size_t>(st.st_size));
    ::close(fd);
    if (n != st.st_size) state.SkipWithError("short read of SURVEY.DAT");
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(
      fileSize("SURVEY.DAT") * static_cast<std::size_t>(state.iterations())));
}
BENCHMARK_CAPTURE(BM_SingleRead, ten_records, CatalogKind::kTenRecords);
BENCHMARK_CAPTURE(BM_SingleRead, many_records, CatalogKind::kManyRecords);
BENCHMARK_CAPTURE(BM_SingleRead, long_items, CatalogKind::kLongItems);

SurveyCatalog catalogOf(CatalogKind kind) {
  enterFolder(catalogFolder(kind));
  SurveyCatalog catalog;
  if (!readCatalog(systemFileSystem(), catalog).ok()) std::abort();
  return catalog;
}

// saveCatalog of the catalogue read from the file of `kind`: a new file
// written, flushed to disk and renamed over the old one.
void BM_SaveCatalog(benchmark::State& state, CatalogKind kind) {
  SurveyCatalog catalog = catalogOf(kind);
  enterFolder(writeFolder());
  for (auto _ : state) {
    Status status = saveCatalog(systemFileSystem(), catalog);
    if (!status.ok()) state.SkipWithError(status.message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(
      fileSize("SURVEY.DAT") * static_cast<std::size_t>(state.iterations())));
}
BENCHMARK_CAPTURE(BM_SaveCatalog, ten_records, CatalogKind::kTenRecords)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveCatalog, long_items, CatalogKind::kLongItems)
    ->UseRealTime();

// The floor of a save: the bytes that saveCatalog writes, put in place by
// the bare system calls (write a temporary, fsync, rename, fsync folder).
void BM_ReplaceBySyscalls(benchmark::State& state, CatalogKind kind) {
  SurveyCatalog catalog = catalogOf(kind);
  enterFolder(writeFolder());
  if (!saveCatalog(systemFileSystem(), catalog).ok()) std::abort();
  std::string bytes(fileSize("SURVEY.DAT"), '\0');
  int in = ::open("SURVEY.DAT", O_RDONLY);
  ssize_t got = in < 0 ? -1 : ::read(in, bytes.data(), bytes.size());
  if (in >= 0) ::close(in);
  if (got != static_cast<ssize_t>(bytes.size())) {
    state.SkipWithError("cannot read the saved SURVEY.DAT");
  }
  for (auto _ : state) {
    int fd = ::open(".SURVEY.DAT.new", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 &&
              ::write(fd, bytes.data(), bytes.size()) ==
                  static_cast<ssize_t>(bytes.size()) &&
              ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    ok = ok && ::rename(".SURVEY.DAT.new", "SURVEY.DAT") == 0;
    int dir = ::open(".", O_RDONLY | O_DIRECTORY);
    ok = ok && dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    if (!ok) state.SkipWithError("cannot replace SURVEY.DAT");
  }
  state.SetBytesProcessed(static_cast<int64_t>(
      bytes.size() * static_cast<std::size_t>(state.iterations())));
}
BENCHMARK_CAPTURE(BM_ReplaceBySyscalls, ten_records, CatalogKind::kTenRecords)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReplaceBySyscalls, long_items, CatalogKind::kLongItems)
    ->UseRealTime();

}  // namespace
}  // namespace survey::bench
