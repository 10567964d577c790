#include "files/text_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/number_text.h"

namespace survey {
namespace {

// A file up to this size is read with one read; a larger one in blocks.
constexpr std::size_t kWholeFileLimit = std::size_t{1} << 20;
constexpr std::size_t kBlock = 65536;
// Room for a whole catalogue as the program writes it, to start with.
constexpr std::size_t kFirstWriteBuffer = 1024;

bool isBlankOrLineEnd(char c) { return c == ' ' || c == '\r' || c == '\n'; }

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

bool endsItem(char c) { return c == ',' || c == '\r' || c == '\n'; }

// Returns the first comma, CR or LF in [start, end), or end. The first
// bytes are looked at one by one, which is quickest for the short items of
// a catalogue; beyond them the bytes are searched a block at a time with
// memchr, which takes many bytes a step, each search stopping at the
// nearest end found so far.
const char* findItemEnd(const char* start, const char* end) {
  constexpr std::size_t kShortItem = 64;
  constexpr std::size_t kSearchBlock = 4096;
  const char* shortEnd =
      start + std::min(kShortItem, static_cast<std::size_t>(end - start));
  for (; start != shortEnd; ++start) {
    if (endsItem(*start)) return start;
  }
  for (const char* block = start; block != end;) {
    const char* blockEnd =
        block + std::min(kSearchBlock, static_cast<std::size_t>(end - block));
    const char* found = blockEnd;
    for (char ender : {',', '\r', '\n'}) {
      const void* at =
          std::memchr(block, ender, static_cast<std::size_t>(found - block));
      if (at != nullptr) found = static_cast<const char*>(at);
    }
    if (found != blockEnd) return found;
    block = blockEnd;
  }
  return end;
}

// Returns the first byte in [at, end) that is not a blank, or end. The
// zone blanks of a catalogue are passed eight at a time: a load of the
// ten-record catalogue costs some 450 instructions less so (callgrind, 2,000
// loads piped, as bench/process.py counts them), of the 25,000 a load that
// is its target.
const char* skipBlanks(const char* at, const char* end) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
  for (std::uint64_t word; end - at >= 8; at += 8) {
    std::memcpy(&word, at, 8);
    if (word != kEightBlanks) break;
  }
  while (at != end && *at == ' ') ++at;
  return at;
}

// The length of `item` without its trailing blanks.
std::size_t trimmedLength(const char* item, std::size_t length) {
  while (length > 0 && item[length - 1] == ' ') --length;
  return length;
}

}  // namespace

TextFile::TextFile(Mode mode, FileSystem& fileSystem, std::string_view name)
    : mode_(mode), fileSystem_(&fileSystem), storedName_(name) {}

TextFile::TextFile(std::string_view bytes)
    : mode_(Mode::kReading), fileSystem_(nullptr), buffer_(bytes), eof_(true) {}

std::string failureLine(std::string_view verb, std::string_view name,
                        const Status& status) {
  std::string line = "Cannot ";
  line += verb;
  line += ' ';
  line += shownName(name);
  if (status.blame() == Blame::kFolder && !status.folder().empty()) {
    line += " in the folder ";
    line += shownName(status.folder());
  }
  line += ": ";
  line += status.message();
  return line;
}

void TextFile::fail(const Status& status) {
  if (failed()) return;
  // What the file was opened for names what failed.
  static constexpr std::string_view kVerbs[] = {"read", "write", "empty",
                                                "create"};
  error_ =
      failureLine(kVerbs[static_cast<std::size_t>(mode_)], storedName_, status);
  code_ = status.code();
  reader_.reset();
  replacement_.reset();
  eof_ = true;
}

TextFile TextFile::openForReading(FileSystem& fileSystem,
                                  std::string_view name) {
  TextFile file(Mode::kReading, fileSystem, name);
  Status status = fileSystem.openForReading(name, file.reader_);
  if (!status.ok()) file.fail(status);
  return file;
}

TextFile TextFile::overBytes(std::string_view bytes) { return TextFile(bytes); }

TextFile TextFile::openMadeSure(FileSystem& fileSystem, std::string_view name) {
  TextFile file(Mode::kReading, fileSystem, name);
  Status opening;
  Status made = fileSystem.ensureAndOpenForReading(name, file.reader_, opening);
  if (!made.ok()) {
    file.mode_ = Mode::kAppending;  // Its failure reads "Cannot create".
    file.fail(made);
  } else if (!opening.ok()) {
    file.fail(opening);
  }
  return file;
}

TextFile TextFile::openForReplacing(FileSystem& fileSystem,
                                    std::string_view name) {
  TextFile file(Mode::kReplacing, fileSystem, name);
  Status status = fileSystem.beginReplacement(name, file.replacement_);
  if (!status.ok()) file.fail(status);
  file.buffer_.reserve(kFirstWriteBuffer);
  return file;
}

TextFile TextFile::openForWriting(FileSystem& fileSystem,
                                  std::string_view name) {
  TextFile file(Mode::kWriting, fileSystem, name);
  Status status = fileSystem.emptyFile(name);
  if (!status.ok()) file.fail(status);
  return file;
}

TextFile TextFile::openForAppending(FileSystem& fileSystem,
                                    std::string_view name) {
  TextFile file(Mode::kAppending, fileSystem, name);
  Status status = fileSystem.ensureFileExists(name);
  if (!status.ok()) file.fail(status);
  return file;
}

Status TextFile::mayEmpty(FileSystem& fileSystem, std::string_view name) {
  TextFile file(Mode::kWriting, fileSystem, name);
  Status status = fileSystem.mayEmpty(name);
  if (!status.ok()) file.fail(status);
  return file.close();
}

Status ensureFileExists(FileSystem& fileSystem, std::string_view name) {
  return TextFile::openForAppending(fileSystem, name).close();
}

Status emptyFile(FileSystem& fileSystem, std::string_view name) {
  return TextFile::openForWriting(fileSystem, name).close();
}

Status TextFile::stillHolds(FileSystem& fileSystem, std::string_view name,
                            const KnownContent& known) {
  if (known.bytes.empty() && !known.whole) return Status();
  TextFile file = openForReading(fileSystem, name);
  KnownContent now;
  file.keepCopy(now);
  while (now.bytes.size() <= known.bytes.size() && file.fill()) {
  }
  if (Status status = file.close(); !status.ok()) return status;
  if (now.bytes.compare(0, known.bytes.size(), known.bytes) == 0 &&
      (!known.whole || now.bytes.size() == known.bytes.size())) {
    return Status();
  }
  return Status::failure(StatusCode::kChangedElsewhere,
                         std::string(kChangedMeanwhile));
}

void TextFile::keepCopy(KnownContent& copy) {
  copy.bytes.clear();  // Its room is kept for the bytes to come.
  copy.whole = false;
  copy_ = &copy;
}

void TextFile::replaceOnlyIfStill(const KnownContent& known) {
  expected_ = &known;
}

bool TextFile::fill() {
  if (eof_ || !reader_) return false;
  // The first read takes the whole file when it is small: its size and one
  // byte more, so that a file that did not grow is read to its end at once.
  std::size_t want = kBlock;
  if (firstRead_ && reader_->size() < kWholeFileLimit) {
    want = static_cast<std::size_t>(reader_->size()) + 1;
  }
  firstRead_ = false;
  buffer_.erase(0, pos_);
  pos_ = 0;
  std::size_t old = buffer_.size();
  buffer_.resize(old + want);
  std::size_t got = 0;
  Status status = reader_->read(buffer_.data() + old, want, got);
  buffer_.resize(old + got);
  if (!status.ok()) {
    fail(status);
    return false;
  }
  if (got < want) eof_ = true;
  if (copy_ != nullptr) {
    copy_->bytes.append(buffer_, old, got);
    if (eof_) copy_->whole = true;
  }
  return got > 0;
}

bool TextFile::atEnd() { return pos_ >= buffer_.size() && !fill(); }

bool TextFile::onlyBlankLeft() {
  std::size_t offset = 0;
  for (;;) {
    if (pos_ + offset >= buffer_.size() && !fill()) return true;
    if (!isBlankOrLineEnd(buffer_[pos_ + offset])) return false;
    ++offset;
  }
}

std::string TextFile::readItem() {
  for (;;) {
    const char* at = buffer_.data() + pos_;
    const char* end = buffer_.data() + buffer_.size();
    at = skipBlanks(at, end);
    pos_ = static_cast<std::size_t>(at - buffer_.data());
    if (at != end || !fill()) break;
  }
  // The item runs from pos_ to its end; `scanned` bytes of it are known to
  // hold no end, so that a read that adds bytes is searched only in those.
  std::size_t scanned = 0;
  for (;;) {
    const char* start = buffer_.data() + pos_;
    const char* end = buffer_.data() + buffer_.size();
    const char* stop = findItemEnd(start + scanned, end);
    if (stop == end) {
      scanned = buffer_.size() - pos_;
      if (fill()) continue;
      std::string item(buffer_.data() + pos_,
                       trimmedLength(buffer_.data() + pos_, scanned));
      pos_ = buffer_.size();
      return item;
    }
    std::size_t length = static_cast<std::size_t>(stop - start);
    std::string item(start, trimmedLength(start, length));
    char ender = *stop;
    pos_ += length + 1;
    if (ender == '\r' && (pos_ < buffer_.size() || fill()) &&
        buffer_[pos_] == '\n') {
      ++pos_;
    }
    return item;
  }
}

bool TextFile::write(std::string_view bytes) {
  // A failure lets the replacement go, so this also stops a failed file.
  if (!replacement_) [[unlikely]] {
    refuseWrite();
    return false;
  }
  buffer_.append(bytes.data(), bytes.size());
  if (buffer_.size() >= kBlock) flushBuffer();
  return replacement_ != nullptr;
}

void TextFile::writeText(std::string_view text) {
  if (!write(text)) return;
  // The column counts the bytes after the last line end.
  const char* end = text.data() + text.size();
  const void* lineEnd = std::memchr(text.data(), '\n', text.size());
  if (lineEnd == nullptr) {
    column_ += text.size();
    return;
  }
  const char* last = static_cast<const char*>(lineEnd);
  while (const void* next = std::memchr(last + 1, '\n', end - last - 1)) {
    last = static_cast<const char*>(next);
  }
  column_ = static_cast<std::size_t>(end - last - 1);
}

void TextFile::refuseWrite() { fail(Status::failure("not open for writing")); }

void TextFile::flushBuffer() {
  if (failed() || buffer_.empty()) return;
  // The copy takes what is written a buffer at a time, not a write at a
  // time.
  if (copy_ != nullptr) copy_->bytes += buffer_;
  Status status = replacement_->write(buffer_);
  buffer_.clear();
  if (!status.ok()) fail(status);
}

void TextFile::writeLine(std::string_view text) {
  if (write(text) && write(kLineEnd)) column_ = 0;
}

void TextFile::writeZoned(std::string_view text) {
  writeText(text);
  static constexpr char kBlanks[kZoneWidth] = {
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::size_t blanks = kZoneWidth - column_ % kZoneWidth;
  if (write(std::string_view(kBlanks, blanks))) column_ += blanks;
}

void TextFile::writeNumberLine(unsigned n) { writeLine(numberItem(n)); }

Status TextFile::close() {
  if (mode_ == Mode::kReplacing && !failed()) {
    flushBuffer();
    // The last look at the old file, as close to the rename as it can be:
    // the new content is complete and on the disk by then.
    if (!failed() && expected_ != nullptr) {
      if (Status status = replacement_->sync(); !status.ok()) fail(status);
      // One that cannot be read to tell is taken as changed too.
      if (!failed() &&
          !stillHolds(*fileSystem_, storedName_, *expected_).ok()) {
        superseded_ = true;
        fail(Status::failure(std::string(kChangedMeanwhile)));
      }
    }
    if (!failed()) {
      Status status = replacement_->commit();
      if (!status.ok()) {
        superseded_ = expected_ != nullptr &&
                      status.code() == StatusCode::kChangedElsewhere;
        fail(status);
      } else if (copy_ != nullptr) {
        copy_->whole = true;
      }
    }
  }
  reader_.reset();
  replacement_.reset();
  return failed() ? Status::failure(code_, error_) : Status();
}

}  // namespace survey
