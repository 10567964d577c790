/*
 * Decides whether a path reaches a file the program must not overwrite, and words the refusal. The
 * path goes through a fixed chain of checks, and the first match that is not exempt is returned as
 * a kind and slot, which can then be turned into the text of a line. Nearly all matching is left
 * to the file system's identity tests, so spelling and links don't matter. No state is kept
 * between calls.
 */
#include "catalog/protected_files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/slot_names.h"
#include "catalog/survey_catalog.h"

namespace survey {
namespace {

// The name of the file of slot `slot` of `kind`.
std::string slotFileName(ProtectedFile::Kind kind, int slot) {
  // Any kind but kQuestionFile gets the user file's name, so pass only the two slot kinds.
  SlotFileNames names = slotFileNames(slot);
  return kind == ProtectedFile::Kind::kQuestionFile ? names.questionFile
                                                    : names.userFile;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// True when the folder part of `path` (all before its last slash or
// backslash, once trailing separators and "." names are set aside, as
// opening the path would) is the snapshot folder, by any spelling.
bool inSnapshotFolder(FileSystem& fileSystem, std::string_view path) {
  // Repeats because endings can be stacked: "SNAPSHOT/a/./" loses "/", then "/.", leaving
  // "SNAPSHOT/a".
  for (;;) {
    if (!path.empty() && isSeparator(path.back())) {
      path.remove_suffix(1);
    } else if (path.size() >= 2 && path.back() == '.' &&
               isSeparator(path[path.size() - 2])) {
      path.remove_suffix(2);
    } else {
      break;
    }
  }
  const std::size_t end = path.find_last_of("/\\");
  // A bare name, or one directly under the root, has no folder part to compare. "SNAPSHOT/" ends
  // up here too, as the bare folder name.
  if (end == std::string_view::npos || end == 0) return false;
  return fileSystem.sameFile(path.substr(0, end), kSnapshotFolder);
}

// True when `path` is, by identity, one of the files in the snapshot
// folder: a symbolic link to one, or a second hard link of one, anywhere.
bool isFileOfSnapshotFolder(FileSystem& fileSystem, std::string_view path) {
  std::vector<std::string> names;
  // A folder that can't be listed, a missing one included, counts as no match.
  if (!fileSystem.listFolder(kSnapshotFolder, names).ok()) return false;
  const std::string folder = std::string(kSnapshotFolder) + "/";
  for (const std::string& name : names) {
    if (fileSystem.sameFile(path, folder + name)) return true;
  }
  return false;
}

}  // namespace

std::optional<ProtectedFile> protectedFileNamed(
    FileSystem& fileSystem, std::string_view path,
    std::span<const ProtectedFile> exempt) {
  using Kind = ProtectedFile::Kind;
  // Kind and slot must both match: exempting survey 3's question file still leaves its user file
  // counted.
  auto counts = [&exempt](const ProtectedFile& file) {
    return std::find(exempt.begin(), exempt.end(), file) == exempt.end();
  };
  if (ProtectedFile catalog{Kind::kCatalog};
      counts(catalog) && fileSystem.sameFile(path, kCatalogFileName)) {
    return catalog;
  }
  // With its own question file exempt, a SURVEY03.QST linked to SURVEY05.USR is passed over at
  // slot 3 and reported as survey 5's user file.
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    for (Kind kind : {Kind::kQuestionFile, Kind::kUserFile}) {
      ProtectedFile file{kind, slot};
      if (counts(file) && fileSystem.sameFile(path, slotFileName(kind, slot))) {
        return file;
      }
    }
  }
  if (ProtectedFile folder{Kind::kTheSnapshotFolder};
      counts(folder) && fileSystem.sameFile(path, kSnapshotFolder)) {
    return folder;
  }
  // The folder is listed only when the path's own folder part did not settle it.
  if (ProtectedFile snapshot{Kind::kSnapshot};
      counts(snapshot) && (inSnapshotFolder(fileSystem, path) ||
                           isFileOfSnapshotFolder(fileSystem, path))) {
    return snapshot;
  }
  constexpr Kind kStreams[] = {Kind::kStandardInput, Kind::kStandardOutput,
                               Kind::kStandardError};
  // The index doubles as the stream number, so kStreams must stay in the order 0, 1, 2.
  for (int stream = 0; stream <= 2; ++stream) {
    ProtectedFile file{kStreams[stream]};
    if (counts(file) && fileSystem.isStandardStream(path, stream)) return file;
  }
  return std::nullopt;
}

std::string describe(const ProtectedFile& file) {
  using Kind = ProtectedFile::Kind;
  switch (file.kind) {
    case Kind::kCatalog:
      return "the survey catalogue";
    case Kind::kQuestionFile:
      return "the question file of survey " + std::to_string(file.slot);
    case Kind::kUserFile:
      return "the user file of survey " + std::to_string(file.slot);
    case Kind::kTheSnapshotFolder:
      return "the folder of the snapshots";
    case Kind::kSnapshot:
      return "a snapshot";
    case Kind::kStandardInput:
      return "the program's standard input";
    case Kind::kStandardOutput:
      return "the program's standard output";
    case Kind::kStandardError:
      return "the program's standard error";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::string protectedFileLine(std::string_view path, const ProtectedFile& file,
                              std::string_view outcome) {
  std::string line(path);
  line += " is ";
  line += describe(file);
  line += ": ";
  line += outcome;
  return line;
}

}  // namespace survey
