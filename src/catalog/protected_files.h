// The files that no survey's file may stand for: the catalogue, every
// slot's question and user file, the snapshots, and the program's own
// standard streams.
// Emptying or replacing one of them by another name (a bulletin path, a
// question or user file that is a link or a second name of it) would
// destroy what it holds.
#ifndef SURVEY_CATALOG_PROTECTED_FILES_H_
#define SURVEY_CATALOG_PROTECTED_FILES_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace survey {

// One of the files that a path may turn out to name.
struct ProtectedFile {
  enum class Kind {
    kCatalog,            // SURVEY.DAT
    kQuestionFile,       // SURVEYnn.QST of `slot`
    kUserFile,           // SURVEYnn.USR of `slot`
    kTheSnapshotFolder,  // The folder of the snapshots itself.
    kSnapshot,           // Any file in the folder of the snapshots.
    kStandardInput,      // The program's own streams, by any name.
    kStandardOutput,
    kStandardError,
  };
  Kind kind;
  int slot = 0;  // 1 to 10 for a question or user file, else 0.

  bool operator==(const ProtectedFile&) const = default;
};

// Tells which protected file `path` names as the file system sees it (the
// same file by any spelling, a symbolic link or a hard link; a missing
// file that would be created under the same name in the same folder), in
// this order: SURVEY.DAT, then for slots 1 to 10 the question file and the
// user file, then the snapshot folder itself (made or still to be made),
// then a file in the snapshot folder (a path whose folder is
// that folder, or one that is a file of that folder by identity: a link or
// a second hard link), then standard input, output and error. The files in
// `exempt` are passed over: a slot's own question file is not counted as naming
// itself. Returns nullopt when it names none of them.
std::optional<ProtectedFile> protectedFileNamed(
    FileSystem& fileSystem, std::string_view path,
    std::span<const ProtectedFile> exempt = {});

// What the file is, as a line says it: "the survey catalogue", "the
// question file of survey 3", "the user file of survey 10", "a snapshot",
// "the program's standard input".
std::string describe(const ProtectedFile& file);

// The line shown in place of acting on `path`, which names `file`: "PATH is
// WHAT: " and `outcome` ("not emptied", "not replaced").
std::string protectedFileLine(std::string_view path, const ProtectedFile& file,
                              std::string_view outcome);

}  // namespace survey

#endif  // SURVEY_CATALOG_PROTECTED_FILES_H_
