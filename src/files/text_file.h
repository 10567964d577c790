// Sequential text files: the catalogue, the question files, and the files
// that are only emptied.
#ifndef SURVEY_FILES_TEXT_FILE_H_
#define SURVEY_FILES_TEXT_FILE_H_

#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace survey {

// The line end of every file: CR LF.
inline constexpr std::string_view kLineEnd = "\r\n";

// Width of a print zone: zoned items start in columns 1, 15, 29, ...
inline constexpr std::size_t kZoneWidth = 14;

// What a file held as this program last read or wrote it: its first bytes,
// as far as they were read, or all of them (`whole`). Knowing nothing (no
// byte, not whole) matches any file, even a missing one.
struct KnownContent {
  std::string bytes;
  bool whole = false;
};

// The line of a failed operation on the file `name`, as every message
// words it: "Cannot VERB NAME: reason", with " in the folder F" before the
// reason when the folder is what refused, a NUL byte of a name shown as ^@.
std::string failureLine(std::string_view verb, std::string_view name,
                        const Status& status);

// One open sequential text file of `fileSystem`, owned by the routine that
// opened it.
//
// Failures are sticky: the first failed operation records a message such as
// "Cannot write SURVEY.DAT: Is a directory" (naming the file as stored, a
// NUL byte shown as ^@; a folder that refuses is named too: "Cannot write
// NAME in the folder /x/y: reason"), and every later operation does
// nothing. `close` reports whether the whole use
// of the file succeeded. Nothing here prints.
//
// A file is read into memory whole when it is small (one read, by its size,
// up to 1 MiB), and in blocks of 64 KiB otherwise, each block read only
// when the items need it; the bytes already read are let go as reading
// goes on.
class TextFile {
 public:
  // In this order: failures read "Cannot read", "write", "empty", "create".
  enum class Mode { kReading, kReplacing, kWriting, kAppending };

  // Opens an existing file; reading starts at its first byte.
  static TextFile openForReading(FileSystem& fileSystem, std::string_view name);

  // Starts a replacement of the file's whole content. The lines written go
  // to a new temporary file in the same folder; `close` flushes it to disk
  // and renames it over the file, which keeps its permission bits (a
  // symbolic link is written through). Until then, and whenever any step
  // fails, the old file stays exactly as it was and the temporary is
  // removed.
  static TextFile openForReplacing(FileSystem& fileSystem,
                                   std::string_view name);

  // Creates the file, or cuts it to zero bytes when it exists. Used only to
  // empty a file: opening and closing at once leaves zero bytes. Lines are
  // not written to such a file: a write fails, and `close` reports it.
  static TextFile openForWriting(FileSystem& fileSystem, std::string_view name);

  // Creates the file, empty, when it does not exist; an existing file keeps
  // every byte. Used only to make sure that a file exists; a write fails,
  // as above.
  static TextFile openForAppending(FileSystem& fileSystem,
                                   std::string_view name);

  // A reader of `bytes` kept in memory, as if they were a whole file's
  // content (copied): items are read from them as from a file, and nothing
  // can fail.
  static TextFile overBytes(std::string_view bytes);

  // Tells whether openForWriting could empty the file now, touching
  // nothing (FileSystem::mayEmpty): success, or the failure that emptying
  // it would give, with its line ("Cannot empty NAME: Permission denied").
  static Status mayEmpty(FileSystem& fileSystem, std::string_view name);

  // Makes sure that the file exists, as ensureFileExists below, then opens
  // it for reading: one look at a file that exists. A failure of the first
  // reads "Cannot create", of the second "Cannot read".
  static TextFile openMadeSure(FileSystem& fileSystem, std::string_view name);

  // Tells whether the file `name` still holds `known`: its first bytes are
  // `known.bytes`, and when `known.whole` no byte follows them. Reads no
  // more than one byte past them (or the first read's worth). Success when
  // it does; kChangedElsewhere (kChangedMeanwhile) when it holds anything
  // else; the failure to read it ("Cannot read ...") when it cannot be read.
  static Status stillHolds(FileSystem& fileSystem, std::string_view name,
                           const KnownContent& known);

  TextFile(TextFile&& other) noexcept = default;
  TextFile& operator=(TextFile&&) = delete;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Abandons a replacement that was not closed; closes the file.
  ~TextFile() = default;

  // True when no byte of the file is left to read (or reading failed).
  bool atEnd();

  // True when nothing but blanks and line ends is left to read.
  bool onlyBlankLeft();

  // Reads the next item: blanks are skipped, then the bytes up to the next
  // comma, line end (CR LF, LF or CR) or the end of the file are taken, and
  // a comma or line end that ends the item is consumed. Blanks at the end of
  // the item are dropped. With no byte left it gives empty text.
  std::string readItem();

  // Writes `text`, then CR LF.
  void writeLine(std::string_view text);

  // Writes `text`, then one blank, then more blanks until the line's length
  // is a multiple of 14: the next output starts at the next print zone.
  void writeZoned(std::string_view text);

  // Writes the number item of `n` (" 3 "), then CR LF.
  void writeNumberLine(unsigned n);

  // From now on every byte read from or written to the file is also added
  // to `copy`, which is emptied first and must outlive the file. `whole` is
  // set once reading reaches the end of the file, or when `close` has put
  // all that was written in place.
  void keepCopy(KnownContent& copy);

  // For a replacement: makes `close` put the new content in place only if
  // the file still holds `known` (stillHolds) at that moment, once the new
  // content is on the disk, right before it takes the old one's place;
  // `known` must outlive the file. When it holds anything else, or cannot
  // be read to tell, the old file stays as it was and `superseded()` is
  // true.
  void replaceOnlyIfStill(const KnownContent& known);

  // True when `close` left the file alone because it no longer held what
  // replaceOnlyIfStill was given.
  bool superseded() const { return superseded_; }

  // Closes the file and, for a replacement, puts the new content in place.
  // Returns success when every operation on the file succeeded; otherwise
  // the failure, with the line that tells what failed and the code of the
  // first failure.
  Status close();

  bool failed() const { return !error_.empty(); }

 private:
  TextFile(Mode mode, FileSystem& fileSystem, std::string_view name);
  explicit TextFile(std::string_view bytes);

  bool fill();  // Reads more bytes into the buffer; false at the end.
  // Appends `bytes` to what is written, leaving the column alone; false
  // when the file has failed.
  bool write(std::string_view bytes);
  // Writes `text`, which may hold line ends, and follows the column.
  void writeText(std::string_view text);
  // Kept out of line, off the path of the many small writes.
  [[gnu::noinline]] void flushBuffer();
  [[gnu::noinline]] void refuseWrite();
  // Records the first failure, for the mode, and lets the file go.
  void fail(const Status& status);

  Mode mode_;
  FileSystem* fileSystem_;
  std::string storedName_;
  std::unique_ptr<ReadableFile> reader_;
  std::unique_ptr<Replacement> replacement_;
  std::string error_;
  StatusCode code_ = StatusCode::kOk;  // Of the first failure.
  std::string buffer_;  // Bytes read and not yet taken, or not yet written.
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool firstRead_ = true;
  KnownContent* copy_ = nullptr;
  const KnownContent* expected_ = nullptr;
  bool superseded_ = false;
  std::size_t column_ = 0;
};

// Creates the file `name`, empty, when it does not exist, and leaves an
// existing file as it was. A failure tells why ("Cannot create ...").
Status ensureFileExists(FileSystem& fileSystem, std::string_view name);

// Cuts the file `name` to zero bytes, or creates it empty. A failure tells
// why ("Cannot empty ...").
Status emptyFile(FileSystem& fileSystem, std::string_view name);

}  // namespace survey

#endif  // SURVEY_FILES_TEXT_FILE_H_
