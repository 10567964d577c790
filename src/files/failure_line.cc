/*
 * Turns a failed Status into the sentence an operator reads. The wrappers at the end run one
 * FileSystem operation, pass success through and send a failure through `fileFailure`, which gets
 * its text from `failureLine`.
 */
#include "files/failure_line.h"

namespace survey {
namespace {

// How a file name is shown in a message: a NUL byte as ^@.
std::string shownName(std::string_view name) {
  if (name.find('\0') == std::string_view::npos) return std::string(name);
  std::string shown;
  for (char c : name) {
    if (c == '\0') {
      shown += "^@";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::string failureLine(std::string_view verb, std::string_view name,
                        const Status& status) {
  std::string line = "Cannot ";
  line += verb;
  line += ' ';
  line += shownName(name);
  // Blame without a folder name falls back to the plain form.
  if (status.blame() == Blame::kFolder && !status.folder().empty()) {
    line += " in the folder ";
    line += shownName(status.folder());
  }
  line += ": ";
  line += status.message();
  return line;
}

// Keeps the code but replaces the message, so apply it once: a second pass would nest one "Cannot
// ..." inside another.
Status fileFailure(std::string_view verb, std::string_view name,
                   const Status& status) {
  return Status::failure(status.code(), failureLine(verb, name, status));
}

Status ensureExistsWithLine(FileSystem& fileSystem, std::string_view name) {
  Status status = fileSystem.ensureFileExists(name);
  return status.ok() ? status : fileFailure("create", name, status);
}

Status emptyWithLine(FileSystem& fileSystem, std::string_view name) {
  Status status = fileSystem.emptyFile(name);
  return status.ok() ? status : fileFailure("empty", name, status);
}

// Uses the verb of `emptyWithLine`, so both word a refusal alike.
Status mayEmptyWithLine(FileSystem& fileSystem, std::string_view name) {
  Status status = fileSystem.mayEmpty(name);
  return status.ok() ? status : fileFailure("empty", name, status);
}

}  // namespace survey
