#include "files/text_reader.h"

#include <algorithm>
#include <cstring>

#include "files/failure_line.h"

namespace survey {
namespace {

// A file up to this size is read with one read; a larger one in blocks.
constexpr std::size_t kWholeFileLimit = std::size_t{1} << 20;
constexpr std::size_t kBlock = 65536;

bool isBlankOrLineEnd(char c) { return c == ' ' || c == '\r' || c == '\n'; }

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

// Returns the first byte in [at, end) that is not a blank, or end.
const char* skipBlanks(const char* at, const char* end) {
  while (at != end && *at == ' ') ++at;
  return at;
}

// The length of `item` without its trailing blanks.
std::size_t trimmedLength(const char* item, std::size_t length) {
  while (length > 0 && item[length - 1] == ' ') --length;
  return length;
}

}  // namespace

TextReader::TextReader(std::string_view name) : storedName_(name) {}

void TextReader::fail(const Status& status, std::string_view verb) {
  if (failed()) return;
  error_ = failureLine(verb, storedName_, status);
  code_ = status.code();
  reader_.reset();
  eof_ = true;
}

TextReader TextReader::openForReading(FileSystem& fileSystem,
                                      std::string_view name) {
  TextReader file(name);
  Status status = fileSystem.openForReading(name, file.reader_);
  if (!status.ok()) file.fail(status);
  return file;
}

TextReader TextReader::openMadeSure(FileSystem& fileSystem,
                                    std::string_view name) {
  TextReader file(name);
  if (Status made = fileSystem.ensureFileExists(name); !made.ok()) {
    file.fail(made, "create");
  } else if (Status opening = fileSystem.openForReading(name, file.reader_);
             !opening.ok()) {
    file.fail(opening);
  }
  return file;
}

Status TextReader::stillHolds(FileSystem& fileSystem, std::string_view name,
                              const KnownContent& known) {
  if (known.bytes.empty() && !known.whole) return Status();
  TextReader file = openForReading(fileSystem, name);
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

void TextReader::keepCopy(KnownContent& copy) {
  copy.bytes.clear();  // Its room is kept for the bytes to come.
  copy.whole = false;
  copy_ = &copy;
}

bool TextReader::fill() {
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

bool TextReader::atEnd() { return pos_ >= buffer_.size() && !fill(); }

bool TextReader::onlyBlankLeft() {
  std::size_t offset = 0;
  for (;;) {
    if (pos_ + offset >= buffer_.size() && !fill()) return true;
    if (!isBlankOrLineEnd(buffer_[pos_ + offset])) return false;
    ++offset;
  }
}

std::string TextReader::readItem() {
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

Status TextReader::close() {
  reader_.reset();
  return failed() ? Status::failure(code_, error_) : Status();
}

}  // namespace survey
