#include "files/text_replacement.h"

#include <cstring>

#include "files/failure_line.h"
#include "files/text_reader.h"
#include "text/number_text.h"

namespace survey {
namespace {

// The new content is handed to the file system a block at a time.
constexpr std::size_t kBlock = 65536;
// Room for a whole catalogue as the program writes it, to start with.
constexpr std::size_t kFirstWriteBuffer = 1024;

// The target of intoBytes: what is written is appended to a string.
class BytesTarget : public Replacement {
 public:
  explicit BytesTarget(std::string& bytes) : bytes_(&bytes) {}

  Status write(std::string_view bytes) override {
    bytes_->append(bytes);
    return Status();
  }
  Status sync() override { return Status(); }
  Status commit() override { return Status(); }
  Status claim(std::string_view) override { return Status(); }

 private:
  std::string* bytes_;
};

}  // namespace

TextReplacement::TextReplacement(FileSystem* fileSystem, std::string_view name)
    : fileSystem_(fileSystem), storedName_(name) {}

void TextReplacement::fail(const Status& status) {
  if (failed()) return;
  error_ = failureLine("write", storedName_, status);
  code_ = status.code();
  replacement_.reset();
}

TextReplacement TextReplacement::openForReplacing(FileSystem& fileSystem,
                                                  std::string_view name) {
  TextReplacement file(&fileSystem, name);
  Status status = fileSystem.beginReplacement(name, file.replacement_);
  if (!status.ok()) file.fail(status);
  file.buffer_.reserve(kFirstWriteBuffer);
  return file;
}

TextReplacement TextReplacement::intoBytes(std::string& bytes) {
  bytes.clear();
  // No file system is asked: close only looks at a file for
  // replaceOnlyIfStill, which is not given here.
  TextReplacement file(nullptr, "");
  file.replacement_ = std::make_unique<BytesTarget>(bytes);
  file.buffer_.reserve(kFirstWriteBuffer);
  return file;
}

void TextReplacement::keepCopy(KnownContent& copy) {
  copy.bytes.clear();  // Its room is kept for the bytes to come.
  copy.whole = false;
  copy_ = &copy;
}

void TextReplacement::replaceOnlyIfStill(const KnownContent& known) {
  expected_ = &known;
}

bool TextReplacement::write(std::string_view bytes) {
  // A failure lets the replacement go, so this also stops a failed file.
  if (!replacement_) {
    refuseWrite();
    return false;
  }
  buffer_ += bytes;
  if (buffer_.size() >= kBlock) flushBuffer();
  return replacement_ != nullptr;
}

void TextReplacement::writeText(std::string_view text) {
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

void TextReplacement::refuseWrite() {
  fail(Status::failure(StatusCode::kOther, "not open for writing"));
}

void TextReplacement::flushBuffer() {
  if (failed() || buffer_.empty()) return;
  std::string_view pending(buffer_);
  // The copy takes what is written a buffer at a time, not a write at a
  // time.
  if (copy_ != nullptr) copy_->bytes += pending;
  Status status = replacement_->write(pending);
  buffer_.clear();
  if (!status.ok()) fail(status);
}

void TextReplacement::writeLine(std::string_view text) {
  if (write(text) && write(kLineEnd)) column_ = 0;
}

void TextReplacement::writeZoned(std::string_view text) {
  writeText(text);
  static constexpr char kBlanks[kZoneWidth] = {
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::size_t blanks = kZoneWidth - column_ % kZoneWidth;
  if (write(std::string_view(kBlanks, blanks))) column_ += blanks;
}

void TextReplacement::writeNumberLine(unsigned n) { writeLine(numberItem(n)); }

Status TextReplacement::close() {
  if (!failed()) {
    flushBuffer();
    // The last look at the old file, as close to the rename as it can be:
    // the new content is complete and on the disk by then.
    if (!failed() && expected_ != nullptr) {
      if (Status status = replacement_->sync(); !status.ok()) fail(status);
      // One that cannot be read to tell is taken as changed too.
      if (!failed() &&
          !TextReader::stillHolds(*fileSystem_, storedName_, *expected_).ok()) {
        fail(Status::failure(StatusCode::kChangedElsewhere,
                             std::string(kChangedMeanwhile)));
      }
    }
    if (!failed()) {
      Status status = replacement_->commit();
      if (!status.ok()) {
        fail(status);
      } else if (copy_ != nullptr) {
        copy_->whole = true;
      }
    }
  }
  replacement_.reset();
  return failed() ? Status::failure(code_, error_) : Status();
}

}  // namespace survey
