// The files the benchmarks work on: a scratch folder, the catalogues that
// are read, and a question set of the largest size.
#ifndef SURVEY_BENCH_BENCH_FILES_H_
#define SURVEY_BENCH_BENCH_FILES_H_

#include <string>
#include <string_view>

#include "questions/question_set.h"

namespace survey::bench {

// The catalogues that the reading benchmarks read, each in a folder of its
// own under the scratch folder, as SURVEY.DAT.
enum class CatalogKind {
  kTenRecords,   // As the program writes it: ten zoned lines.
  kManyRecords,  // 10,000 records in the written layout.
  kLongItems,    // About 10 MiB, hand-edited, with very long items.
};

// Creates the scratch folder (under TMPDIR, or /tmp) and every catalogue in
// it. Ends the process with a message when a file cannot be made.
void createScratchFiles();

// Removes the scratch folder and all in it.
void removeScratchFiles();

// The folder that holds the catalogue of `kind`.
std::string catalogFolder(CatalogKind kind);

// An empty folder for the benchmarks that write files.
std::string writeFolder();

// Makes `folder` the current directory; ends the process when it cannot.
void enterFolder(const std::string& folder);

// The size of the file `path` in bytes.
std::size_t fileSize(const std::string& path);

// Ten questions of eight typed responses each (nine with "Other ..."), every
// text `textLength` bytes long and holding commas.
QuestionSet largestQuestionSet(std::size_t textLength);

}  // namespace survey::bench

#endif  // SURVEY_BENCH_BENCH_FILES_H_
