// Sequential text files: the catalogue, the question files, and the files
// that are only emptied.
#ifndef SURVEY_CONSOLE_TEXT_FILE_H_
#define SURVEY_CONSOLE_TEXT_FILE_H_

#include <optional>
#include <string>
#include <string_view>

namespace survey {

// The line end of every file: CR LF.
inline constexpr std::string_view kLineEnd = "\r\n";

// Width of a print zone: zoned items start in columns 1, 15, 29, ...
inline constexpr std::size_t kZoneWidth = 14;

// Returns the name handed to the file system for a stored file name: each
// backslash becomes '/'. A drive letter thus stays a folder name relative to
// the current directory ("e:\x\A.BBS" opens "e:/x/A.BBS"), and a name that
// starts with a backslash starts at the root. The stored name never changes.
std::string hostPath(std::string_view storedName);

// Returns true when the stored names `a` and `b`, each mapped by hostPath,
// name the same file as the file system sees it. Where both files exist
// they are the same when they are one file on disk (the same device and
// inode, symbolic links followed), so another spelling, a link or a second
// hard link of a file names it too. Where neither exists, they are the same
// when opening either would create the same file: after following any
// dangling symbolic link, their last names are equal and their folders are
// one folder. Where only one exists, or a folder cannot be reached, they
// are not the same; nor is a name holding a NUL byte the same as any.
bool namesSameFile(std::string_view a, std::string_view b);

// The reasons of failures that the system gives no message for.
inline constexpr std::string_view kNotARegularFile = "Not a regular file";
inline constexpr std::string_view kNameHoldsNul = "The name holds a NUL byte";

// What a file held as this program last read or wrote it: its first bytes,
// as far as they were read, or all of them (`whole`). Knowing nothing (no
// byte, not whole) matches any file, even a missing one.
struct KnownContent {
  std::string bytes;
  bool whole = false;
};

// One open sequential text file, owned by the routine that opened it.
//
// Failures are sticky: the first failed operation records a message such as
// "Cannot write SURVEY.DAT: Is a directory" (naming the file as stored, a
// NUL byte shown as ^@), and every later operation does nothing. `close`
// reports whether the whole use of the file succeeded. Nothing here prints.
//
// Only regular files are read, replaced, emptied or made sure of: a FIFO, a
// device or a socket fails with kNotARegularFile before any byte is read or
// cut, and a folder with "Is a directory". A name holding a NUL byte fails
// with kNameHoldsNul and is never handed to the file system.
class TextFile {
 public:
  // In this order: failures read "Cannot read", "write", "empty", "create".
  enum class Mode { kReading, kReplacing, kWriting, kAppending };

  // Opens an existing file; reading starts at its first byte.
  static TextFile openForReading(std::string_view name);

  // Starts a replacement of the file's whole content. The lines written go
  // to a new temporary file in the same folder; `close` flushes it to disk
  // and renames it over the file, which keeps its permission bits, and its
  // owner and group where this process may give them (a symbolic link is
  // written through; a loop of links fails). Until then, and whenever any
  // step fails, the old file stays exactly as it was and the temporary is
  // removed.
  //
  // An existing file is replaced only where this process could have
  // written it in place (its effective ids): otherwise it fails with
  // "Permission denied". When the folder is what refuses (it may not be
  // written, or it is sticky and the file another user's), the message
  // names the folder: "Cannot write NAME in the folder /x/y: reason".
  static TextFile openForReplacing(std::string_view name);

  // Creates the file, or cuts it to zero bytes when it exists. Used only to
  // empty a file: opening and closing at once leaves zero bytes.
  static TextFile openForWriting(std::string_view name);

  // Creates the file, empty, when it does not exist; an existing regular
  // file is not opened at all, so one that may only be read is accepted.
  // Used only to make sure that a file exists.
  static TextFile openForAppending(std::string_view name);

  // Tells whether the file `name` still holds `known`: its first bytes are
  // `known.bytes`, and when `known.whole` no byte follows them. Reads no
  // more than one byte past them. Returns nullopt, with `error` telling
  // why, when the file cannot be read.
  static std::optional<bool> stillHolds(std::string_view name,
                                        const KnownContent& known,
                                        std::string& error);

  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&&) = delete;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Abandons a replacement that was not closed; closes the file.
  ~TextFile();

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
  // the file still holds `known` (stillHolds) at that moment, right before
  // the rename; `known` must outlive the file. When it holds anything else,
  // or cannot be read to tell, the old file stays as it was and
  // `superseded()` is true.
  void replaceOnlyIfStill(const KnownContent& known);

  // True when `close` left the file alone because it no longer held what
  // replaceOnlyIfStill was given.
  bool superseded() const { return superseded_; }

  // Closes the file and, for a replacement, puts the new content in place.
  // Returns true when every operation on the file succeeded; otherwise
  // `error()` tells what failed.
  bool close();

  // Closes as above; on failure also puts the message in `error`.
  bool close(std::string& error);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  TextFile(Mode mode, std::string_view name);

  bool fill();  // Reads more bytes into the buffer; false at the end.
  void write(std::string_view bytes);
  void flushBuffer();
  // Opens `path` into fd_ if it is a regular file; false on failure.
  bool openRegular(const std::string& path, int flags);
  // Record the first failure, for the mode.
  void fail(std::string_view reason, std::string_view where = {});
  void fail(int err);
  void failInFolder(int err);
  void failNotRegular(unsigned mode);
  void discard();

  Mode mode_;
  std::string name_;        // As stored, for messages.
  std::string targetPath_;  // Where a replacement goes (links resolved).
  std::string tempPath_;    // The replacement under way, if any.
  int fd_ = -1;
  std::string error_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  std::size_t column_ = 0;
  KnownContent* copy_ = nullptr;
  const KnownContent* expected_ = nullptr;
  bool superseded_ = false;
};

// Creates the file `name`, empty, when it does not exist, and leaves an
// existing file as it was. On failure `error` tells why and false is
// returned.
bool ensureFileExists(std::string_view name, std::string& error);

// Opens each of the standard descriptors 0, 1 and 2 that is closed on
// /dev/null, so that no file opened later can take its place. Returns false
// when /dev/null cannot be opened.
bool reserveStandardDescriptors();

// Removes the temporary file of a replacement under way, if there is one.
// Safe to call from a signal handler.
void abandonPendingReplacement();

}  // namespace survey

#endif  // SURVEY_CONSOLE_TEXT_FILE_H_
