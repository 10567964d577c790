#include "undo/snapshot_format.h"

#include <algorithm>
#include <memory>

#include "files/failure_line.h"
#include "text/number_text.h"
#include "undo/slot_files.h"

namespace survey {
namespace {

constexpr std::string_view kMagic = "SURVEY-MAINT SNAPSHOT";
constexpr std::string_view kEnd = "END";
constexpr std::string_view kMissing = "MISSING";
constexpr std::string_view kCrLf = "\r\n";

constexpr SnapshotKind kKinds[] = {
    SnapshotKind::kDeleted, SnapshotKind::kQuestionsReplaced,
    SnapshotKind::kRestoredOver, SnapshotKind::kNotWritten,
    SnapshotKind::kEdited};

// The size of the buffer through which a kept file's bytes go, read or
// written: what a snapshot of any size holds in memory at once.
constexpr std::size_t kBuffer = std::size_t{1} << 20;

// The longest line of a snapshot but a field's bytes ("NAMED-COLOR" and
// 19 digits), and the longest text a field holds in memory (a record's
// description or path, a file's name): a longer one is no snapshot's. A
// hand-edited SURVEY.DAT may hold items far longer than any the program
// writes, and a snapshot keeps them as they are; a damaged file claiming
// gigabytes is refused before they are read.
constexpr std::size_t kLongestLine = 64;
constexpr std::size_t kLongestText = std::size_t{16} << 20;

// Reads a snapshot file front to back through a buffer; a file's bytes
// are passed over by a seek, never read. Every read fails once one has.
class Reader {
 public:
  explicit Reader(ReadableFile& file) : file_(file) {}

  bool ok() const { return ok_; }
  // The failure of a read of the file, where that is why it stopped.
  const Status& readFailure() const { return readFailure_; }

  // True when no byte follows.
  bool atEnd() { return ok_ && !fill(1) ? readFailure_.ok() : false; }

  // The next line, without its CR LF.
  std::string_view line() {
    if (!ok_) return {};
    for (;;) {
      std::string_view held = held_();
      if (std::size_t end = held.find(kCrLf); end != std::string_view::npos) {
        std::string_view text = held.substr(0, end);
        pos_ += end + kCrLf.size();
        return text;
      }
      if (held.size() > kLongestLine || !fill(held.size() + 1)) return fail();
    }
  }

  // The next line, which must be exactly `text`.
  void expect(std::string_view text) {
    if (line() != text) fail();
  }

  // A line "WORD n": n, a whole number of at most 19 digits.
  std::uint64_t counted(std::string_view word) {
    std::string_view text = line();
    std::optional<std::uint64_t> n;
    if (ok_ && text.size() > word.size() + 1 &&
        text.substr(0, word.size()) == word && text[word.size()] == ' ') {
      n = wholeNumberIn(text.substr(word.size() + 1), "");
    }
    if (!n) fail();
    return n.value_or(0);
  }

  // A field held in memory: its length on a line, the bytes and CR LF.
  std::string field(std::string_view word) {
    std::uint64_t size = counted(word);
    if (!ok_ || size > kLongestText ||
        !fill(static_cast<std::size_t>(size) + kCrLf.size())) {
      fail();
      return {};
    }
    std::string_view held = held_();
    std::size_t n = static_cast<std::size_t>(size);
    if (held.substr(n, kCrLf.size()) != kCrLf) {
      fail();
      return {};
    }
    std::string text(held.substr(0, n));
    pos_ += n + kCrLf.size();
    return text;
  }

  // Passes over `size` bytes and the CR LF after them, and tells where the
  // first of them stands in the file.
  std::uint64_t skip(std::uint64_t size) {
    if (!ok_) return 0;
    std::uint64_t at = start_ + pos_;
    std::uint64_t next = at + size;
    if (next < at || next > file_.size()) {
      fail();
      return 0;
    }
    if (size <= buffer_.size() - pos_) {
      pos_ += static_cast<std::size_t>(size);
    } else if (Status status = file_.seek(next); !status.ok()) {
      readFailure_ = status;
      fail();
      return 0;
    } else {
      buffer_.clear();
      pos_ = 0;
      start_ = next;
    }
    if (!fill(kCrLf.size()) || held_().substr(0, kCrLf.size()) != kCrLf) {
      fail();
      return 0;
    }
    pos_ += kCrLf.size();
    return at;
  }

 private:
  std::string_view held_() const {
    return std::string_view(buffer_).substr(pos_);
  }

  // Makes sure that at least `count` bytes are held past the position,
  // reading more; false when the file ends first.
  bool fill(std::size_t count) {
    if (buffer_.size() - pos_ >= count) return true;
    buffer_.erase(0, pos_);
    start_ += pos_;
    pos_ = 0;
    constexpr std::size_t kPiece = 1 << 16;
    while (buffer_.size() < count) {
      std::size_t had = buffer_.size();
      buffer_.resize(had + kPiece);
      std::size_t got = 0;
      Status status = file_.read(buffer_.data() + had, kPiece, got);
      buffer_.resize(had + got);
      if (!status.ok()) {
        readFailure_ = status;
        return false;
      }
      if (got == 0) return false;
    }
    return true;
  }

  std::string_view fail() {
    ok_ = false;
    return {};
  }

  ReadableFile& file_;
  std::string buffer_;
  std::size_t pos_ = 0;      // In buffer_.
  std::uint64_t start_ = 0;  // Where buffer_ starts in the file.
  bool ok_ = true;
  Status readFailure_;
};

// Writes a snapshot's bytes in pieces of kBuffer to `sink`, and counts
// them, so that a kept file's place is known as it is written. Every write
// fails once one has.
class Writer {
 public:
  explicit Writer(std::function<Status(std::string_view)> sink)
      : sink_(std::move(sink)), buffer_(new char[kBuffer]) {}

  std::uint64_t written() const { return written_; }
  // True once a write to the sink failed (not a read of what is copied).
  bool sinkFailed() const { return !status_.ok(); }

  Status add(std::string_view bytes) {
    while (status_.ok() && !bytes.empty()) {
      std::size_t n = std::min(bytes.size(), kBuffer - used_);
      std::copy_n(bytes.data(), n, buffer_.get() + used_);
      used_ += n;
      written_ += n;
      bytes.remove_prefix(n);
      if (used_ == kBuffer) flush();
    }
    return status_;
  }

  // A failure of these is kept, and told by finish.
  void addLine(std::string_view line) {
    static_cast<void>(add(line));
    static_cast<void>(add(kCrLf));
  }

  // A line of a word, a blank and a number.
  void addCounted(std::string_view word, std::uint64_t n) {
    addLine(std::string(word) + " " + std::to_string(n));
  }

  // A field of any bytes: its length on a line, then the bytes and CR LF.
  void addField(std::string_view word, std::string_view text) {
    addCounted(word, text.size());
    addLine(text);
  }

  // Copies `size` bytes of `from`, read straight into the buffer. A file
  // that ends first fails as changed meanwhile; bytes past `size` are left
  // unread.
  Status copy(ReadableFile& from, std::uint64_t size) {
    while (status_.ok() && size > 0) {
      std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(size, kBuffer - used_));
      std::size_t got = 0;
      if (Status status = from.read(buffer_.get() + used_, want, got);
          !status.ok()) {
        return status;
      }
      if (got == 0) return changedWhileRead();
      used_ += got;
      written_ += got;
      size -= got;
      if (used_ == kBuffer) flush();
    }
    return status_;
  }

  // Writes what the buffer still holds.
  Status finish() {
    if (status_.ok() && used_ > 0) flush();
    return status_;
  }

 private:
  void flush() {
    status_ = sink_(std::string_view(buffer_.get(), used_));
    used_ = 0;
  }

  std::function<Status(std::string_view)> sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  Status status_;
};

// "2026-12-25 09:30:00": every digit a digit, every mark between them the
// one that timeText writes.
bool parseTime(std::string_view text, LocalTime& time) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' ||
      text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return false;
  }
  int parts[6];
  const std::size_t starts[6] = {0, 5, 8, 11, 14, 17};
  const std::size_t widths[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    int n = 0;
    for (std::size_t k = 0; k < widths[i]; ++k) {
      char c = text[starts[i] + k];
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    parts[i] = n;
  }
  time = LocalTime{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
  return true;
}

// Permission bits as a MODE line holds them: four octal digits.
std::string modeText(unsigned mode) {
  std::string text(4, '0');
  for (std::size_t i = 4; i-- > 0; mode /= 8) {
    text[i] = static_cast<char>('0' + mode % 8);
  }
  return text;
}

// The bits of a MODE line: four octal digits, 0777 at most.
std::optional<unsigned> parseMode(std::string_view text) {
  if (text.size() != 4 || text[0] != '0') return std::nullopt;
  unsigned mode = 0;
  for (char c : text) {
    if (c < '0' || c > '7') return std::nullopt;
    mode = mode * 8 + static_cast<unsigned>(c - '0');
  }
  return mode;
}

}  // namespace

Status changedWhileRead() {
  return Status::failure(StatusCode::kChangedElsewhere,
                         std::string(kChangedMeanwhile));
}

std::string_view kindName(SnapshotKind kind) {
  switch (kind) {
    case SnapshotKind::kDeleted:
      return "deleted";
    case SnapshotKind::kQuestionsReplaced:
      return "questions replaced";
    case SnapshotKind::kRestoredOver:
      return "restored over";
    case SnapshotKind::kNotWritten:
      return "not written";
    case SnapshotKind::kEdited:
      return "edited";
  }
  return "deleted";
}

std::string timeText(const LocalTime& time) {
  auto part = [](int n, std::size_t width) {
    std::string text(width, '0');
    unsigned value = static_cast<unsigned>(n < 0 ? 0 : n);
    for (std::size_t i = width; i-- > 0; value /= 10) {
      text[i] = static_cast<char>('0' + value % 10);
    }
    return text;
  };
  return part(time.year, 4) + "-" + part(time.month, 2) + "-" +
         part(time.day, 2) + " " + part(time.hour, 2) + ":" +
         part(time.minute, 2) + ":" + part(time.second, 2);
}

namespace {

// Writes `snapshot` through `out`: its lines, and each file's bytes from
// where `sources` says, setting each file's size and offset as written.
// A file from the disk is opened by its name, its identity taken first
// (into `seen`, when given) and its size taken from the open file; one
// that is missing is written as missing. `old` is the snapshot file that
// a file from kSnapshot is copied out of, named `oldName`. A failure of
// the sink comes bare (Writer::sinkFailed), one of a file read with its
// line.
Status writeBody(FileSystem* fileSystem, Writer& out, Snapshot& snapshot,
                 std::span<const KeptSource> sources, ReadableFile* old,
                 std::vector<std::optional<FileIdentity>>* seen,
                 std::string_view oldName = {}) {
  out.addLine(kMagic);
  out.addLine("KIND " + std::string(kindName(snapshot.kind)));
  out.addLine("TIME " + timeText(snapshot.time));
  out.addCounted("SURVEY", static_cast<std::uint64_t>(snapshot.slot));
  out.addField("DESCRIPTION", snapshot.record.description);
  out.addField("MONO", snapshot.record.monoPath);
  out.addField("COLOR", snapshot.record.colorPath);
  out.addField("NAMED-MONO", snapshot.namedMono);
  out.addField("NAMED-COLOR", snapshot.namedColor);
  out.addCounted("FILES", snapshot.files.size());
  if (seen) seen->assign(snapshot.files.size(), std::nullopt);
  for (std::size_t i = 0; i < snapshot.files.size(); ++i) {
    KeptFile& file = snapshot.files[i];
    KeptSource source = i < sources.size() ? sources[i] : KeptSource::kGiven;
    out.addField("FILE", file.name);
    std::unique_ptr<ReadableFile> disk;
    if (source == KeptSource::kDisk) {
      FileIdentity identity;
      bool identified = fileSystem->identityOf(file.name, identity).ok();
      Status opened = fileSystem->openForReading(file.name, disk);
      file.missing = opened.code() == StatusCode::kNotFound;
      if (!opened.ok() && !file.missing) {
        return fileFailure("read", file.name, opened);
      }
      file.size = file.missing ? 0 : disk->size();
      if (seen && identified && !file.missing) (*seen)[i] = identity;
    } else if (source == KeptSource::kGiven) {
      file.size = file.bytes.size();
    }
    if (file.missing) {
      file.size = 0;
      out.addLine(kMissing);
      continue;
    }
    if (file.mode) out.addLine("MODE " + modeText(*file.mode));
    out.addCounted("SIZE", file.size);
    std::uint64_t from = file.offset;
    file.offset = out.written();
    Status copied;
    switch (source) {
      case KeptSource::kGiven:
        copied = out.add(file.bytes);
        break;
      case KeptSource::kDisk:
        copied = out.copy(*disk, file.size);
        if (!copied.ok() && !out.sinkFailed()) {
          return fileFailure("read", file.name, copied);
        }
        break;
      case KeptSource::kSnapshot:
        copied = old->seek(from);
        if (copied.ok()) copied = out.copy(*old, file.size);
        if (!copied.ok() && !out.sinkFailed()) {
          return fileFailure("read", oldName, copied);
        }
        break;
    }
    if (!copied.ok()) return copied;
    static_cast<void>(out.add(kCrLf));
  }
  out.addLine(kEnd);
  return out.finish();
}

}  // namespace

Status writeSnapshotFile(const std::function<Status(std::string_view)>& sink,
                         Snapshot& snapshot,
                         std::span<const KeptSource> sources, FileSystem* disk,
                         ReadableFile* old, std::string_view oldName,
                         std::vector<std::optional<FileIdentity>>* seen,
                         bool& sinkFailed) {
  Writer out(sink);
  Status status = writeBody(disk, out, snapshot, sources, old, seen, oldName);
  sinkFailed = out.sinkFailed();
  return status;
}

Status readSnapshotFile(ReadableFile& file, Snapshot& snapshot) {
  Reader in(file);
  auto damaged = [&in](std::string_view reason) {
    if (!in.readFailure().ok()) return in.readFailure();
    return Status::failure(StatusCode::kOther, std::string(reason));
  };
  if (in.line() != kMagic || !in.ok()) return damaged("it is not a snapshot");
  Snapshot read;
  std::string_view kind = in.line();
  bool known = false;
  for (SnapshotKind k : kKinds) {
    if (kind == "KIND " + std::string(kindName(k))) {
      read.kind = k;
      known = true;
    }
  }
  constexpr std::string_view kSizes =
      "it does not match its own record of sizes";
  if (!known) return damaged(kSizes);
  std::string_view time = in.line();
  if (time.substr(0, 5) != "TIME " || !parseTime(time.substr(5), read.time)) {
    return damaged(kSizes);
  }
  std::uint64_t slot = in.counted("SURVEY");
  if (!in.ok() || slot < 1 || slot > static_cast<std::uint64_t>(kSlotCount)) {
    return damaged(kSizes);
  }
  read.slot = static_cast<int>(slot);
  read.record.description = in.field("DESCRIPTION");
  read.record.monoPath = in.field("MONO");
  read.record.colorPath = in.field("COLOR");
  read.namedMono = in.field("NAMED-MONO");
  read.namedColor = in.field("NAMED-COLOR");
  std::uint64_t count = in.counted("FILES");
  if (count > kMostSlotFiles) return damaged(kSizes);
  for (std::uint64_t i = 0; in.ok() && i < count; ++i) {
    KeptFile kept;
    kept.name = in.field("FILE");
    std::string line(in.line());
    if (line == kMissing) {
      kept.missing = true;
    } else {
      if (line.substr(0, 5) == "MODE ") {
        kept.mode = parseMode(std::string_view(line).substr(5));
        if (!kept.mode) return damaged(kSizes);
        line = in.line();
      }
      constexpr std::string_view kSize = "SIZE ";
      std::optional<std::uint64_t> size;
      if (line.substr(0, kSize.size()) == kSize) {
        size = wholeNumberIn(std::string_view(line).substr(kSize.size()), "");
      }
      if (!size) return damaged(kSizes);
      kept.size = *size;
      kept.offset = in.skip(*size);
    }
    read.files.push_back(std::move(kept));
  }
  in.expect(kEnd);
  if (!in.ok() || !in.atEnd()) return damaged(kSizes);
  snapshot = std::move(read);
  return Status();
}

Status readKeptBytes(ReadableFile& from, const KeptFile& file,
                     const std::function<Status(std::string_view)>& use) {
  if (file.missing || file.size == 0) return Status();
  if (Status status = from.seek(file.offset); !status.ok()) return status;
  std::unique_ptr<char[]> buffer(new char[kBuffer]);
  for (std::uint64_t left = file.size; left > 0;) {
    std::size_t got = 0;
    Status status = from.read(
        buffer.get(),
        static_cast<std::size_t>(std::min<std::uint64_t>(left, kBuffer)), got);
    if (!status.ok()) return status;
    if (got == 0) return changedWhileRead();
    if (status = use(std::string_view(buffer.get(), got)); !status.ok()) {
      return status;
    }
    left -= got;
  }
  return Status();
}

Status holdsKeptBytes(FileSystem& fileSystem, std::string_view name,
                      ReadableFile& from, const KeptFile& file, bool& same) {
  same = false;
  std::unique_ptr<ReadableFile> now;
  if (Status status = fileSystem.openForReading(name, now); !status.ok()) {
    return status;
  }
  if (file.missing || now->size() != file.size) return Status();
  std::unique_ptr<char[]> buffer(new char[kBuffer]);
  bool differs = false;
  Status read = readKeptBytes(from, file, [&](std::string_view piece) {
    std::size_t got = 0;
    // A regular file fills the read but at its end.
    if (Status status = now->read(buffer.get(), piece.size(), got);
        !status.ok()) {
      return status;
    }
    if (std::string_view(buffer.get(), got) != piece) {
      differs = true;
      return changedWhileRead();  // Stops the reading; the answer is known.
    }
    return Status();
  });
  if (differs) return Status();
  if (!read.ok()) return read;
  // Nothing may follow what was compared.
  char extra = 0;
  std::size_t got = 0;
  if (Status status = now->read(&extra, 1, got); !status.ok()) return status;
  same = got == 0;
  return Status();
}

}  // namespace survey
