// The result of an operation that can fail: success, or a failure with its
// code, its message and what it is laid to.
#ifndef SURVEY_FILES_STATUS_H_
#define SURVEY_FILES_STATUS_H_

#include <string>
#include <string_view>
#include <utility>

namespace survey {

// What a failure is laid to: the file named, or the folder that holds it
// (a folder that may not be written, for example, when the file itself
// could be).
enum class Blame { kFile, kFolder };

// Reasons that every implementation words alike, beside the system's own
// texts for the common errors: "Permission denied", "Is a directory", "No
// such file or directory", "Too many levels of symbolic links", "No space
// left on device", "Input/output error", "File too large", "File exists".
inline constexpr std::string_view kNotARegularFile = "Not a regular file";
inline constexpr std::string_view kNameHoldsNul = "The name holds a NUL byte";
// A replacement whose target went away, or could no longer be read, before
// the new content took its place: the target is not made anew.
inline constexpr std::string_view kChangedMeanwhile =
    "it was changed meanwhile";

// What kind of failure a result is, for the code that must tell failures
// apart; the message is the operator's. Every failure is made with its
// code: each file system takes it from the system's error (the errno, or
// GetLastError on Windows), and each reason of its own above has its code.
enum class StatusCode {
  kOk,
  kNotFound,          // No such file, or no such folder on the way.
  kNotAFolder,        // A file on the way where a folder should be.
  kPermission,        // Refused: permissions, a read-only file system.
  kNotRegularFile,    // A folder, a FIFO, a device or a socket.
  kBadName,           // kNameHoldsNul: no file can have the name.
  kChangedElsewhere,  // kChangedMeanwhile.
  kNoSpace,           // No space left, or the quota reached.
  kExists,            // A name that was to be new is taken.
  kClosedPipe,        // A pipe written to whose reader has closed it.
  // What was known of a file no longer holds, or could not be told to,
  // and the file could not be read again: what this run knew of it is
  // lost.
  kStale,
  kOther,
};

// The result of an operation: success, or a failure with its code and its
// message. At the file-system level the message is the reason alone, worded
// the same on every platform ("Permission denied"); the layers above turn
// it into a line for the operator ("Cannot write SURVEY.DAT: Permission
// denied") and keep the code.
class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;

  // A failure of the code `code`, which must not be kOk, described by
  // `message`, which must not be empty. A failure laid to the folder may
  // name it in `folder`, from the root, as a message shows it.
  static Status failure(StatusCode code, std::string message,
                        Blame blame = Blame::kFile, std::string folder = {}) {
    return Status(code, std::move(message), blame, std::move(folder));
  }

  bool ok() const { return code_ == StatusCode::kOk; }
  // kOk on success.
  StatusCode code() const { return code_; }
  // Empty on success.
  const std::string& message() const { return message_; }
  // kFile on success.
  Blame blame() const { return blame_; }
  // The folder blamed, from the root; may be empty.
  const std::string& folder() const { return folder_; }

 private:
  Status(StatusCode code, std::string message, Blame blame, std::string folder)
      : code_(code),
        message_(std::move(message)),
        blame_(blame),
        folder_(std::move(folder)) {}

  StatusCode code_ = StatusCode::kOk;
  std::string message_;
  Blame blame_ = Blame::kFile;
  std::string folder_;
};

}  // namespace survey

#endif  // SURVEY_FILES_STATUS_H_
