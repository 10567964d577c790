// Writing the whole new content of a text file, line by line, put in place
// of the old one at once: the catalogue and the question files.
#ifndef SURVEY_FILES_TEXT_REPLACEMENT_H_
#define SURVEY_FILES_TEXT_REPLACEMENT_H_

#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "files/known_content.h"

namespace survey {

// The line end of every file: CR LF.
inline constexpr std::string_view kLineEnd = "\r\n";

// Width of a print zone: zoned items start in columns 1, 15, 29, ...
inline constexpr std::size_t kZoneWidth = 14;

// A replacement of one file's whole content under way, owned by the
// routine that began it. The lines written go to a new temporary file in
// the same folder; `close` flushes it to disk and renames it over the
// file, which keeps its permission bits (a symbolic link is written
// through). Until then, and whenever any step fails, the old file stays
// exactly as it was and the temporary is removed.
//
// Failures are sticky: the first failed operation records a message such as
// "Cannot write SURVEY.DAT: Is a directory" (naming the file as stored, a
// NUL byte shown as ^@; a folder that refuses is named too: "Cannot write
// NAME in the folder /x/y: reason"), and every later operation does
// nothing. `close` reports whether the whole replacement succeeded.
// Nothing here prints.
class TextReplacement {
 public:
  // Starts a replacement of the file's whole content.
  static TextReplacement openForReplacing(FileSystem& fileSystem,
                                          std::string_view name);

  // A replacement whose lines go into `bytes`, emptied first, and into no
  // file: the bytes that a file written with the same lines would hold,
  // for a copy kept elsewhere. Its `close` always succeeds.
  static TextReplacement intoBytes(std::string& bytes);

  TextReplacement(TextReplacement&& other) noexcept = default;
  TextReplacement& operator=(TextReplacement&&) = delete;
  TextReplacement(const TextReplacement&) = delete;
  TextReplacement& operator=(const TextReplacement&) = delete;

  // Abandons a replacement that was not closed: the old file stays.
  ~TextReplacement() = default;

  // Writes `text`, then CR LF.
  void writeLine(std::string_view text);

  // Writes `text`, then one blank, then more blanks until the line's length
  // is a multiple of 14: the next output starts at the next print zone.
  void writeZoned(std::string_view text);

  // Writes the number item of `n` (" 3 "), then CR LF.
  void writeNumberLine(unsigned n);

  // From now on every byte written is also added to `copy`, which is
  // emptied first and must outlive the replacement. `whole` is set when
  // `close` has put all that was written in place.
  void keepCopy(KnownContent& copy);

  // Makes `close` put the new content in place only if the file still
  // holds `known` (TextReader::stillHolds) at that moment, once the new
  // content is on the disk, right before it takes the old one's place;
  // `known` must outlive the replacement. When it holds anything else, or
  // cannot be read to tell, the old file stays as it was and `close`
  // fails with kChangedElsewhere.
  void replaceOnlyIfStill(const KnownContent& known);

  // Puts the new content in place. Returns success when every operation
  // succeeded; otherwise the failure, with the line that tells what failed
  // and the code of the first failure: kChangedElsewhere when the file was
  // left alone because it no longer held what replaceOnlyIfStill was
  // given, or was removed or made unreadable meanwhile.
  Status close();

 private:
  // `fileSystem` is null for intoBytes.
  TextReplacement(FileSystem* fileSystem, std::string_view name);

  // True once an operation has failed: close tells how.
  bool failed() const { return code_ != StatusCode::kOk; }

  // Appends `bytes` to what is written, leaving the column alone; false
  // when the replacement has failed.
  bool write(std::string_view bytes);
  // Writes `text`, which may hold line ends, and follows the column.
  void writeText(std::string_view text);
  // Hands the bytes not yet written to the file system.
  void flushBuffer();
  void refuseWrite();
  // Records the first failure and lets the replacement go.
  void fail(const Status& status);

  FileSystem* fileSystem_;
  std::string storedName_;
  std::unique_ptr<Replacement> replacement_;
  std::string error_;
  StatusCode code_ = StatusCode::kOk;  // Of the first failure.
  std::string buffer_;                 // The bytes not yet written.
  KnownContent* copy_ = nullptr;
  const KnownContent* expected_ = nullptr;
  std::size_t column_ = 0;
};

}  // namespace survey

#endif  // SURVEY_FILES_TEXT_REPLACEMENT_H_
