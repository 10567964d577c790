// Reading a text file item by item: the catalogue, and a file looked at
// once more to tell whether it still holds what was known of it.
#ifndef SURVEY_FILES_TEXT_READER_H_
#define SURVEY_FILES_TEXT_READER_H_

#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "files/known_content.h"

namespace survey {

// One file of `fileSystem` open for reading, from its first byte on, owned
// by the routine that opened it.
//
// Failures are sticky: the first failed operation records a message such as
// "Cannot read SURVEY.DAT: Is a directory" (naming the file as stored, a
// NUL byte shown as ^@; a folder that refuses is named too: "Cannot read
// NAME in the folder /x/y: reason"), and every later operation does
// nothing. `close` reports whether the whole use of the file succeeded.
// Nothing here prints.
//
// A file is read into memory whole when it is small (one read, by its size,
// up to 1 MiB), and in blocks of 64 KiB otherwise, each block read only
// when the items need it; the bytes already read are let go as reading
// goes on.
class TextReader {
 public:
  // Opens an existing file.
  static TextReader openForReading(FileSystem& fileSystem,
                                   std::string_view name);

  // Makes sure that the file exists, as ensureFileExists does, then opens
  // it. A failure of the first reads "Cannot create", of the second
  // "Cannot read".
  static TextReader openMadeSure(FileSystem& fileSystem, std::string_view name);

  // Tells whether the file `name` still holds `known`: its first bytes are
  // `known.bytes`, and when `known.whole` no byte follows them. Reads no
  // more than one byte past them (or the first read's worth). Success when
  // it does; kChangedElsewhere (kChangedMeanwhile) when it holds anything
  // else; the failure to read it ("Cannot read ...") when it cannot be read.
  static Status stillHolds(FileSystem& fileSystem, std::string_view name,
                           const KnownContent& known);

  TextReader(TextReader&& other) noexcept = default;
  TextReader& operator=(TextReader&&) = delete;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Closes the file.
  ~TextReader() = default;

  // True when no byte of the file is left to read (or reading failed).
  bool atEnd();

  // True when nothing but blanks and line ends is left to read.
  bool onlyBlankLeft();

  // Reads the next item: blanks are skipped, then the bytes up to the next
  // comma, line end (CR LF, LF or CR) or the end of the file are taken, and
  // a comma or line end that ends the item is consumed. Blanks at the end of
  // the item are dropped. With no byte left it gives empty text.
  std::string readItem();

  // From now on every byte read from the file is also added to `copy`,
  // which is emptied first and must outlive the reader. `whole` is set once
  // reading reaches the end of the file.
  void keepCopy(KnownContent& copy);

  // Closes the file. Returns success when every operation on it succeeded;
  // otherwise the failure, with the line that tells what failed and the
  // code of the first failure.
  Status close();

 private:
  explicit TextReader(std::string_view name);

  // True once an operation has failed: close tells how.
  bool failed() const { return code_ != StatusCode::kOk; }

  bool fill();  // Reads more bytes into the buffer; false at the end.
  // Records the first failure, of the operation `verb`, and lets the file
  // go.
  void fail(const Status& status, std::string_view verb = "read");

  std::string storedName_;
  std::unique_ptr<ReadableFile> reader_;
  std::string error_;
  StatusCode code_ = StatusCode::kOk;  // Of the first failure.
  std::string buffer_;                 // Bytes read and not yet taken.
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool firstRead_ = true;
  KnownContent* copy_ = nullptr;
};

}  // namespace survey

#endif  // SURVEY_FILES_TEXT_READER_H_
