#include "catalog/snapshot.h"

#include <algorithm>
#include <memory>

#include "catalog/protected_files.h"
#include "catalog/slot_names.h"
#include "catalog/snapshot_trust.h"
#include "files/failure_line.h"

namespace survey {
namespace {

constexpr std::string_view kMagic = "SURVEY-MAINT SNAPSHOT";
constexpr std::string_view kEnd = "END";
constexpr std::string_view kMissing = "MISSING";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kExtension = ".SNP";
constexpr std::size_t kDigits = 8;

constexpr SnapshotKind kKinds[] = {
    SnapshotKind::kDeleted, SnapshotKind::kQuestionsReplaced,
    SnapshotKind::kRestoredOver, SnapshotKind::kNotWritten,
    SnapshotKind::kEdited};

// The last `width` decimal digits of `n`, with zeros before.
std::string digits(unsigned n, std::size_t width) {
  std::string text(width, '0');
  for (std::size_t i = width; i-- > 0; n /= 10) {
    text[i] = static_cast<char>('0' + n % 10);
  }
  return text;
}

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

// The failure of a file that ends before its size said.
Status endedEarly() {
  return Status::failure(StatusCode::kChangedElsewhere,
                         std::string(kChangedMeanwhile));
}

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
    std::uint64_t n = 0;
    if (!ok_ || text.size() <= word.size() + 1 ||
        text.substr(0, word.size()) != word || text[word.size()] != ' ' ||
        text.size() - word.size() - 1 > 19) {
      fail();
      return 0;
    }
    for (char c : text.substr(word.size() + 1)) {
      if (c < '0' || c > '9') {
        fail();
        return 0;
      }
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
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

// A snapshot's bytes held in memory, read as its file would be.
class BytesFile : public ReadableFile {
 public:
  explicit BytesFile(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Status read(char* dest, std::size_t count, std::size_t& got) override {
    got = std::min(count, bytes_.size() - pos_);
    std::copy_n(bytes_.data() + pos_, got, dest);
    pos_ += got;
    return Status();
  }
  Status seek(std::uint64_t offset) override {
    pos_ = static_cast<std::size_t>(
        std::min<std::uint64_t>(offset, bytes_.size()));
    return Status();
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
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
      if (got == 0) return endedEarly();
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

// Where the bytes of a kept file come from as a snapshot is written.
enum class Source {
  kGiven,     // Its `bytes`, held in memory.
  kDisk,      // The file itself, opened by its name.
  kSnapshot,  // The snapshot written before, `size` bytes from `offset`.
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

char upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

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

// The number of the snapshot file `name`, or nullopt for another name.
// `exact` tells whether its extension is written as snapshotName writes
// it; otherwise it differs in the case of its letters alone.
std::optional<unsigned> idOf(std::string_view name, bool& exact) {
  if (name.size() != kDigits + kExtension.size()) return std::nullopt;
  std::string_view extension = name.substr(kDigits);
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    if (upper(extension[i]) != kExtension[i]) return std::nullopt;
  }
  exact = extension == kExtension;
  unsigned id = 0;
  for (char c : name.substr(0, kDigits)) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<unsigned>(c - '0');
  }
  if (id == 0) return std::nullopt;
  return id;
}

}  // namespace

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
                 std::span<const Source> sources, ReadableFile* old,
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
    Source source = i < sources.size() ? sources[i] : Source::kGiven;
    out.addField("FILE", file.name);
    std::unique_ptr<ReadableFile> disk;
    if (source == Source::kDisk) {
      FileIdentity identity;
      bool identified = fileSystem->identityOf(file.name, identity).ok();
      Status opened = fileSystem->openForReading(file.name, disk);
      file.missing = opened.code() == StatusCode::kNotFound;
      if (!opened.ok() && !file.missing) {
        return fileFailure("read", file.name, opened);
      }
      file.size = file.missing ? 0 : disk->size();
      if (seen && identified && !file.missing) (*seen)[i] = identity;
    } else if (source == Source::kGiven) {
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
      case Source::kGiven:
        copied = out.add(file.bytes);
        break;
      case Source::kDisk:
        copied = out.copy(*disk, file.size);
        if (!copied.ok() && !out.sinkFailed()) {
          return fileFailure("read", file.name, copied);
        }
        break;
      case Source::kSnapshot:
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

std::string encodeSnapshot(const Snapshot& snapshot) {
  std::string bytes;
  Writer out([&bytes](std::string_view piece) {
    bytes += piece;
    return Status();
  });
  Snapshot written = snapshot;
  static_cast<void>(writeBody(nullptr, out, written, {}, nullptr, nullptr));
  return bytes;
}

namespace {

// Reads the snapshot file `file` into `snapshot`, each file's bytes passed
// over. Fails with the reason alone; `snapshot` is then left as it was.
Status decodeFrom(ReadableFile& file, Snapshot& snapshot) {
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
  if (count > 4) return damaged(kSizes);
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
      std::uint64_t size = 0;
      bool digitsOnly = line.size() > kSize.size() &&
                        line.size() - kSize.size() <= 19 &&
                        line.substr(0, kSize.size()) == kSize;
      for (std::size_t k = kSize.size(); digitsOnly && k < line.size(); ++k) {
        digitsOnly = line[k] >= '0' && line[k] <= '9';
        size = size * 10 + static_cast<std::uint64_t>(line[k] - '0');
      }
      if (!digitsOnly) return damaged(kSizes);
      kept.size = size;
      kept.offset = in.skip(size);
    }
    read.files.push_back(std::move(kept));
  }
  in.expect(kEnd);
  if (!in.ok() || !in.atEnd()) return damaged(kSizes);
  snapshot = std::move(read);
  return Status();
}

}  // namespace

Status decodeSnapshot(std::string_view bytes, Snapshot& snapshot) {
  BytesFile file(bytes);
  Snapshot read;
  if (Status status = decodeFrom(file, read); !status.ok()) return status;
  // The form a snapshot is given in, to encodeSnapshot.
  for (KeptFile& kept : read.files) {
    if (!kept.missing) {
      kept.bytes = bytes.substr(static_cast<std::size_t>(kept.offset),
                                static_cast<std::size_t>(kept.size));
    }
    kept.size = 0;
    kept.offset = 0;
  }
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
    if (got == 0) return endedEarly();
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
      return endedEarly();  // Stops the reading; the answer is known.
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

std::string timeText(const LocalTime& time) {
  auto part = [](int n, std::size_t width) {
    return digits(static_cast<unsigned>(n < 0 ? 0 : n), width);
  };
  return part(time.year, 4) + "-" + part(time.month, 2) + "-" +
         part(time.day, 2) + " " + part(time.hour, 2) + ":" +
         part(time.minute, 2) + ":" + part(time.second, 2);
}

std::string snapshotName(unsigned id) {
  return std::string(kSnapshotFolder) + "/" + digits(id, kDigits) +
         std::string(kExtension);
}

Status listSnapshots(FileSystem& fileSystem, std::vector<unsigned>& ids) {
  ids.clear();
  std::vector<std::string> names;
  Status status = fileSystem.listFolder(kSnapshotFolder, names);
  if (!status.ok()) {
    if (status.code() == StatusCode::kNotFound) return Status();
    return fileFailure("read", kSnapshotFolder, status);
  }
  for (const std::string& name : names) {
    bool exact = false;
    std::optional<unsigned> id = idOf(name, exact);
    if (!id) continue;
    // "00000002.snp" is snapshot 2 where the file system takes it for
    // "00000002.SNP", as Windows does: the name that is read and written.
    if (exact || fileSystem.sameFile(std::string(kSnapshotFolder) + "/" + name,
                                     snapshotName(*id))) {
      ids.push_back(*id);
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return Status();
}

Status readSnapshot(FileSystem& fileSystem, unsigned id, Snapshot& snapshot,
                    std::unique_ptr<ReadableFile>* open) {
  std::string name = snapshotName(id);
  std::unique_ptr<ReadableFile> file;
  if (Status status = fileSystem.openForReading(name, file); !status.ok()) {
    return fileFailure("read", name, status);
  }
  if (Status fault = decodeFrom(*file, snapshot); !fault.ok()) {
    return fileFailure("read", name, fault);
  }
  if (open) *open = std::move(file);
  return Status();
}

std::optional<std::string> KeptCopy::refusal(std::string_view name) const {
  for (const auto& [unkeptName, line] : unkept) {
    if (unkeptName == name) return line;
  }
  return std::nullopt;
}

namespace {

// The line of a failure to keep a snapshot: `line`, then `outcome` when
// there is one.
Status keptFailure(std::string line, std::string_view outcome) {
  if (!outcome.empty()) {
    line += ": ";
    line += outcome;
  }
  return Status::failure(StatusCode::kOther, std::move(line));
}

// How many times a snapshot is begun again when a file turns out shorter
// than its size while it is copied.
constexpr int kCopyAttempts = 3;

// Writes the snapshot file of `snapshot` into `replacement` (sources as
// writeBody takes them). A failure to read what is copied comes with its
// line; `worded` tells so, and a failure of the replacement comes bare.
Status writeInto(FileSystem& fileSystem, Replacement& replacement,
                 Snapshot& snapshot, std::span<const Source> sources,
                 ReadableFile* old,
                 std::vector<std::optional<FileIdentity>>* seen, bool& worded,
                 const std::string& oldName = {}) {
  Writer out([&replacement](std::string_view piece) {
    return replacement.write(piece);
  });
  Status status = writeBody(&fileSystem, out, snapshot, sources, old, seen,
                            old ? std::string_view(oldName) : "");
  worded = !status.ok() && !out.sinkFailed();
  return status;
}

// True when a snapshot written from `sources` is to be begun again after
// `status`: a file of the disk ended before its size.
bool startOver(const Status& status, std::span<const Source> sources,
               int attempt) {
  return status.code() == StatusCode::kChangedElsewhere &&
         attempt + 1 < kCopyAttempts &&
         std::find(sources.begin(), sources.end(), Source::kDisk) !=
             sources.end();
}

// Writes `snapshot` under the number `id`, whole, in place of any file of
// that name. A failure tells why in one line.
Status writeSnapshot(FileSystem& fileSystem, unsigned id, Snapshot& snapshot,
                     std::span<const std::string> originals,
                     std::span<const Source> sources, ReadableFile* old,
                     std::vector<std::optional<FileIdentity>>* seen) {
  std::string name = snapshotName(id);
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<Replacement> replacement;
    Status status = fileSystem.beginCopy(name, originals, replacement);
    if (!status.ok()) return fileFailure("write", name, status);
    bool worded = false;
    status = writeInto(fileSystem, *replacement, snapshot, sources, old, seen,
                       worded, name);
    if (startOver(status, sources, attempt)) continue;
    if (worded) return status;
    if (status.ok()) status = replacement->commit();
    if (!status.ok()) return fileFailure("write", name, status);
    return Status();
  }
}

// The line that refuses a new snapshot once the last number is taken.
Status lastNumberTaken() {
  return Status::failure(
      StatusCode::kOther,
      "Cannot write a new snapshot: " + snapshotName(kLastSnapshotNumber) +
          " has the last number");
}

// Makes the folder SNAPSHOT when missing, closes it to all but its owner,
// and sets `next` to the number after the highest in it. Numbers never
// wrap round: a number that came again would sort as the oldest, and be
// taken for it, so at the last one no snapshot is written.
Status nextSnapshotNumber(FileSystem& fileSystem, unsigned& next) {
  // What a restore writes from is trusted only as far as its writer.
  if (Status status = makeSnapshotFolder(fileSystem); !status.ok()) {
    return status;
  }
  std::vector<unsigned> ids;
  if (Status status = listSnapshots(fileSystem, ids); !status.ok()) {
    return status;
  }
  if (!ids.empty() && ids.back() >= kLastSnapshotNumber) {
    return lastNumberTaken();
  }
  next = ids.empty() ? 1 : ids.back() + 1;
  return Status();
}

// Writes `snapshot` under the number after the highest in the folder,
// made when missing, and sets `id` to it; its time is taken now. Nothing
// is pruned (pruneSnapshots).
Status writeNewSnapshot(FileSystem& fileSystem, Clock& clock,
                        Snapshot& snapshot,
                        std::span<const std::string> originals, unsigned& id,
                        std::span<const Source> sources,
                        std::vector<std::optional<FileIdentity>>* seen) {
  unsigned next = 0;
  if (Status status = nextSnapshotNumber(fileSystem, next); !status.ok()) {
    return status;
  }
  std::string name = snapshotName(next);
  snapshot.time = clock.now();
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<Replacement> replacement;
    Status status = fileSystem.beginCopy(name, originals, replacement);
    if (!status.ok()) return fileFailure("write", name, status);
    bool worded = false;
    status = writeInto(fileSystem, *replacement, snapshot, sources, nullptr,
                       seen, worded);
    if (startOver(status, sources, attempt)) continue;
    // A file that could not be read for the copy names itself.
    if (worded) return status;
    // Another writer (a restore, a deletion of another run) may have taken
    // the number since the folder was read: the claim never replaces its
    // snapshot, and the next number is tried.
    if (status.ok()) {
      status = replacement->claim(name);
      while (status.code() == StatusCode::kExists) {
        if (next == kLastSnapshotNumber) return lastNumberTaken();
        name = snapshotName(++next);
        status = replacement->claim(name);
      }
    }
    if (!status.ok()) return fileFailure("write", name, status);
    id = next;
    return Status();
  }
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

KeptCopy keepSnapshot(FileSystem& fileSystem, Clock& clock, SnapshotKind kind,
                      int slot, const SurveySlot& record,
                      std::span<const std::string> names, bool wholeOrNothing,
                      std::string_view outcome, const SurveySlot* named) {
  KeptCopy kept;
  Snapshot& snapshot = kept.snapshot;
  snapshot.kind = kind;
  snapshot.slot = slot;
  snapshot.record.description = record.description;
  snapshot.record.monoPath = record.monoPath;
  snapshot.record.colorPath = record.colorPath;
  snapshot.namedMono = (named ? *named : record).monoPath;
  snapshot.namedColor = (named ? *named : record).colorPath;
  // The copy is readable by no more users than the catalogue, whose
  // record it holds, and each file it holds (a missing one is passed
  // over, and counts should it appear before the copy).
  std::vector<std::string>& originals = kept.originals;
  originals.emplace_back(kCatalogFileName);
  bool holdsSomething = !recordHoldsNothing(record, slot);
  // Each file is looked at first, without a byte read: what is kept, what
  // cannot be, and whether anything is there to lose.
  for (const std::string& name : names) {
    KeptFile file{name, false, {}};
    std::unique_ptr<ReadableFile> opened;
    Status status = fileSystem.openForReading(name, opened);
    if (!status.ok()) {
      if (status.code() == StatusCode::kNotFound) {
        file.missing = true;
      } else if (status.code() == StatusCode::kNotRegularFile ||
                 status.code() == StatusCode::kBadName) {
        continue;  // The step cannot empty it either, and says so.
      } else {
        std::string line = failureLine("read", name, status);
        if (wholeOrNothing) {
          kept.status = keptFailure(std::move(line), outcome);
          return kept;
        }
        kept.unkept.emplace_back(name, line + ": not emptied");
        continue;
      }
    } else {
      file.size = opened->size();
      // The bits a restore gives the file if it has to make it anew.
      if (Ownership ownership;
          fileSystem.ownershipOf(name, ownership).ok() && ownership.mode) {
        file.mode = *ownership.mode & 0777;
      }
    }
    originals.push_back(name);
    holdsSomething = holdsSomething || file.size != 0;
    snapshot.files.push_back(std::move(file));
  }
  kept.seen.assign(snapshot.files.size(), std::nullopt);
  // A step that destroys nothing needs no undo; a restore always keeps
  // what it writes over, which its own line names.
  if (!holdsSomething && kind != SnapshotKind::kRestoredOver) return kept;

  const std::vector<Source> sources(snapshot.files.size(), Source::kDisk);
  if (Status status = writeNewSnapshot(fileSystem, clock, snapshot, originals,
                                       kept.id, sources, &kept.seen);
      !status.ok()) {
    kept.status = keptFailure(status.message(), outcome);
  }
  return kept;
}

KeptCopy keepSnapshotOf(FileSystem& fileSystem, Clock& clock, Snapshot snapshot,
                        std::vector<std::string> originals,
                        std::string_view outcome) {
  KeptCopy kept;
  kept.snapshot = std::move(snapshot);
  kept.originals = std::move(originals);
  kept.seen.assign(kept.snapshot.files.size(), std::nullopt);
  if (Status status = writeNewSnapshot(fileSystem, clock, kept.snapshot,
                                       kept.originals, kept.id, {}, nullptr);
      !status.ok()) {
    kept.status = keptFailure(status.message(), outcome);
  }
  return kept;
}

namespace {

// Whether the file `name` still holds what `held` kept of it, which the
// snapshot numbered `id` holds (none when 0: then it kept no byte), and
// whose identity was `seen` right before the copy. A file that is gone
// holds what was kept only when it was missing then too.
Status stillAsKept(FileSystem& fileSystem, std::string_view name,
                   const KeptFile& held,
                   const std::optional<FileIdentity>& seen, unsigned id,
                   bool& same) {
  same = false;
  FileIdentity now;
  if (Status status = fileSystem.identityOf(name, now); !status.ok()) {
    if (status.code() != StatusCode::kNotFound) {
      return fileFailure("read", name, status);
    }
    same = held.missing;
    return Status();
  }
  if (held.missing || now.size != held.size) return Status();
  if (now.size == 0) {
    same = true;
    return Status();
  }
  // A large file is not read again: what it is tells whether it changed.
  if (now.size > kComparedByteForByte) {
    same = seen && *seen == now;
    return Status();
  }
  if (id == 0) return Status();
  std::unique_ptr<ReadableFile> copy;
  if (Status status = fileSystem.openForReading(snapshotName(id), copy);
      !status.ok()) {
    return fileFailure("read", snapshotName(id), status);
  }
  if (Status status = holdsKeptBytes(fileSystem, name, *copy, held, same);
      !status.ok()) {
    return fileFailure("read", name, status);
  }
  return Status();
}

}  // namespace

Status bringSnapshotUpToDate(FileSystem& fileSystem, Clock& clock,
                             KeptCopy& kept, std::string_view name) {
  auto held =
      std::find_if(kept.snapshot.files.begin(), kept.snapshot.files.end(),
                   [name](const KeptFile& file) { return file.name == name; });
  if (held == kept.snapshot.files.end()) return Status();
  std::size_t index =
      static_cast<std::size_t>(held - kept.snapshot.files.begin());
  if (kept.seen.size() < kept.snapshot.files.size()) {
    kept.seen.resize(kept.snapshot.files.size());
  }
  bool same = false;
  if (Status status =
          stillAsKept(fileSystem, name, *held, kept.seen[index], kept.id, same);
      !status.ok()) {
    return status;
  }
  if (same) return Status();
  // Written again from a copy, so that what is kept stays as it was should
  // the writing fail: the file from the disk as it now is, every other one
  // from the snapshot as it stands. The bits it had when it was copied
  // stay what a restore makes it with.
  Snapshot next = kept.snapshot;
  std::vector<std::optional<FileIdentity>> seen = kept.seen;
  std::vector<Source> sources(
      next.files.size(), kept.id == 0 ? Source::kGiven : Source::kSnapshot);
  sources[index] = Source::kDisk;
  if (std::find(kept.originals.begin(), kept.originals.end(), name) ==
      kept.originals.end()) {
    kept.originals.emplace_back(name);
  }
  std::vector<std::optional<FileIdentity>> written;
  Status status;
  if (kept.id == 0) {
    status = writeNewSnapshot(fileSystem, clock, next, kept.originals, kept.id,
                              sources, &written);
  } else {
    std::string oldName = snapshotName(kept.id);
    std::unique_ptr<ReadableFile> old;
    status = fileSystem.openForReading(oldName, old);
    if (!status.ok()) return fileFailure("read", oldName, status);
    status = writeSnapshot(fileSystem, kept.id, next, kept.originals, sources,
                           old.get(), &written);
  }
  if (!status.ok()) return status;
  seen[index] = written[index];
  kept.snapshot = std::move(next);
  kept.seen = std::move(seen);
  return Status();
}

Status discardSnapshot(FileSystem& fileSystem, unsigned id) {
  return fileSystem.removeEntry(snapshotName(id));
}

bool recordHoldsNothing(const SurveySlot& record, int slot) {
  if (!isBlank(record.description) && record.description != kNoDescription) {
    return false;
  }
  if (isBlank(record.colorPath) &&
      (isBlank(record.monoPath) || record.monoPath == kDefaultPathMarker)) {
    return true;
  }
  SurveyCatalog defaults;
  defaults.slot(slot).monoPath = kDefaultPathMarker;
  nameSlot(defaults, slot);
  return record.monoPath == defaults.slot(slot).monoPath &&
         record.colorPath == defaults.slot(slot).colorPath;
}

bool stepDestroysNothing(FileSystem& fileSystem, const SurveySlot& record,
                         int slot, std::span<const std::string> names) {
  if (!recordHoldsNothing(record, slot)) return false;
  for (const std::string& name : names) {
    std::unique_ptr<ReadableFile> file;
    Status status = fileSystem.openForReading(name, file);
    if (status.ok() ? file->size() != 0
                    : status.code() != StatusCode::kNotFound &&
                          status.code() != StatusCode::kNotRegularFile) {
      return false;
    }
  }
  return true;
}

Status lookBeforeStep(FileSystem& fileSystem, std::string_view name,
                      StepUse use) {
  std::unique_ptr<ReadableFile> file;
  Status opened = fileSystem.openForReading(name, file);
  file.reset();
  if (!opened.ok()) {
    // Missing, or no file to empty: nothing to lose. What is to be
    // replaced must be a file, or none yet.
    bool nothingToLose = opened.code() == StatusCode::kNotFound ||
                         (use == StepUse::kEmptied &&
                          (opened.code() == StatusCode::kNotRegularFile ||
                           opened.code() == StatusCode::kBadName));
    if (!nothingToLose) return fileFailure("read", name, opened);
    if (use == StepUse::kEmptied) return Status();
  }
  if (use == StepUse::kEmptied) return mayEmptyWithLine(fileSystem, name);
  std::unique_ptr<Replacement> probe;
  Status begun = fileSystem.beginReplacement(name, probe);
  probe.reset();  // Abandoned: its temporary goes, the file stays.
  return begun.ok() ? begun : fileFailure("write", name, begun);
}

Status snapshotMayBeWritten(FileSystem& fileSystem,
                            std::span<const std::string> originals) {
  unsigned next = 0;
  if (Status status = nextSnapshotNumber(fileSystem, next); !status.ok()) {
    return status;
  }
  std::string name = snapshotName(next);
  std::unique_ptr<Replacement> probe;
  Status begun = fileSystem.beginCopy(name, originals, probe);
  probe.reset();  // Abandoned: its temporary goes.
  return begun.ok() ? begun : fileFailure("write", name, begun);
}

void pruneSnapshots(FileSystem& fileSystem, unsigned spared) {
  std::vector<unsigned> ids;
  if (!listSnapshots(fileSystem, ids).ok()) return;
  constexpr std::size_t kKept = kSnapshotsKept;
  std::size_t excess = ids.size() > kKept ? ids.size() - kKept : 0;
  for (std::size_t i = 0; excess > 0 && i < ids.size(); ++i) {
    if (ids[i] == spared) continue;
    // The entry itself: a link in the folder is no reason to remove the
    // file it names. One that cannot be removed stays, and is tried again
    // next time.
    static_cast<void>(fileSystem.removeEntry(snapshotName(ids[i])));
    --excess;
  }
}

std::vector<std::string> filesOfDeletion(FileSystem& fileSystem,
                                         const SurveySlot& slot, int number) {
  using Kind = ProtectedFile::Kind;
  const ProtectedFile ownFiles[] = {{Kind::kQuestionFile, number},
                                    {Kind::kUserFile, number}};
  std::vector<std::string> names;
  for (const std::string& path : {slot.monoPath, slot.colorPath}) {
    if (path.find_first_not_of(' ') == std::string::npos) continue;
    if (protectedFileNamed(fileSystem, path)) continue;
    names.push_back(path);
  }
  SlotFileNames own = slotFileNames(slot.baseName);
  for (std::string path : {own.questionFile, own.userFile}) {
    if (protectedFileNamed(fileSystem, path, ownFiles)) continue;
    names.push_back(std::move(path));
  }
  return names;
}

}  // namespace survey
