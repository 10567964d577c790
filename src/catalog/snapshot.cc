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

void addLine(std::string& out, std::string_view line) {
  out += line;
  out += kCrLf;
}

// A line of a word, a blank and a number.
void addCounted(std::string& out, std::string_view word, std::size_t n) {
  out += word;
  out += ' ';
  out += std::to_string(n);
  out += kCrLf;
}

// A field of any bytes: its length on a line, then the bytes and CR LF.
void addField(std::string& out, std::string_view word, std::string_view text) {
  addCounted(out, word, text.size());
  addLine(out, text);
}

// The last `width` decimal digits of `n`, with zeros before.
std::string digits(unsigned n, std::size_t width) {
  std::string text(width, '0');
  for (std::size_t i = width; i-- > 0; n /= 10) {
    text[i] = static_cast<char>('0' + n % 10);
  }
  return text;
}

// Reads a snapshot file front to back; every read fails once one has.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return rest_.empty(); }

  // The next line, without its CR LF.
  std::string_view line() {
    std::size_t end = rest_.find(kCrLf);
    if (!ok_ || end == std::string_view::npos) return fail();
    std::string_view text = rest_.substr(0, end);
    rest_.remove_prefix(end + kCrLf.size());
    return text;
  }

  // The next line, which must be exactly `text`.
  void expect(std::string_view text) {
    if (line() != text) fail();
  }

  // A line "WORD n": n, a whole number of at most 19 digits.
  std::size_t counted(std::string_view word) {
    std::string_view text = line();
    std::size_t n = 0;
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
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
  }

  // `size` bytes and the CR LF after them.
  std::string bytes(std::size_t size) {
    if (!ok_ || rest_.size() < size + kCrLf.size() ||
        rest_.substr(size, kCrLf.size()) != kCrLf) {
      fail();
      return {};
    }
    std::string text(rest_.substr(0, size));
    rest_.remove_prefix(size + kCrLf.size());
    return text;
  }

  std::string field(std::string_view word) { return bytes(counted(word)); }

 private:
  std::string_view fail() {
    ok_ = false;
    return {};
  }

  std::string_view rest_;
  bool ok_ = true;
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

// Reads the whole regular file `name` into `bytes`.
Status readWhole(FileSystem& fileSystem, std::string_view name,
                 std::string& bytes) {
  bytes.clear();
  std::unique_ptr<ReadableFile> file;
  if (Status status = fileSystem.openForReading(name, file); !status.ok()) {
    return status;
  }
  std::size_t block = std::max<std::size_t>(
      static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), 1 << 24)) +
          1,
      1 << 16);
  for (;;) {
    std::size_t had = bytes.size();
    bytes.resize(had + block);
    std::size_t got = 0;
    Status status = file->read(bytes.data() + had, block, got);
    bytes.resize(had + got);
    if (!status.ok()) return status;
    if (got == 0) return Status();
  }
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

std::string encodeSnapshot(const Snapshot& snapshot) {
  std::string out;
  addLine(out, kMagic);
  addLine(out, "KIND " + std::string(kindName(snapshot.kind)));
  addLine(out, "TIME " + timeText(snapshot.time));
  addCounted(out, "SURVEY", static_cast<std::size_t>(snapshot.slot));
  addField(out, "DESCRIPTION", snapshot.record.description);
  addField(out, "MONO", snapshot.record.monoPath);
  addField(out, "COLOR", snapshot.record.colorPath);
  addField(out, "NAMED-MONO", snapshot.namedMono);
  addField(out, "NAMED-COLOR", snapshot.namedColor);
  addCounted(out, "FILES", snapshot.files.size());
  for (const KeptFile& file : snapshot.files) {
    addField(out, "FILE", file.name);
    if (file.missing) {
      addLine(out, kMissing);
    } else {
      if (file.mode) addLine(out, "MODE " + modeText(*file.mode));
      addField(out, "SIZE", file.bytes);
    }
  }
  addLine(out, kEnd);
  return out;
}

Status decodeSnapshot(std::string_view bytes, Snapshot& snapshot) {
  Reader in(bytes);
  if (in.line() != kMagic || !in.ok())
    return Status::failure(StatusCode::kOther, "it is not a snapshot");
  Snapshot read;
  std::string_view kind = in.line();
  bool known = false;
  for (SnapshotKind k : kKinds) {
    if (kind == "KIND " + std::string(kindName(k))) {
      read.kind = k;
      known = true;
    }
  }
  std::string_view time = in.line();
  constexpr std::string_view kSizes =
      "it does not match its own record of sizes";
  if (!known || time.substr(0, 5) != "TIME " ||
      !parseTime(time.substr(5), read.time)) {
    return Status::failure(StatusCode::kOther, std::string(kSizes));
  }
  std::size_t slot = in.counted("SURVEY");
  if (!in.ok() || slot < 1 || slot > static_cast<std::size_t>(kSlotCount)) {
    return Status::failure(StatusCode::kOther, std::string(kSizes));
  }
  read.slot = static_cast<int>(slot);
  read.record.description = in.field("DESCRIPTION");
  read.record.monoPath = in.field("MONO");
  read.record.colorPath = in.field("COLOR");
  read.namedMono = in.field("NAMED-MONO");
  read.namedColor = in.field("NAMED-COLOR");
  std::size_t count = in.counted("FILES");
  if (count > 4)
    return Status::failure(StatusCode::kOther, std::string(kSizes));
  for (std::size_t i = 0; in.ok() && i < count; ++i) {
    KeptFile file;
    file.name = in.field("FILE");
    Reader probe = in;
    if (probe.line() == kMissing && probe.ok()) {
      in.line();
      file.missing = true;
    } else {
      probe = in;
      if (std::string_view line = probe.line(); line.substr(0, 5) == "MODE ") {
        in.line();
        file.mode = parseMode(line.substr(5));
        if (!file.mode) {
          return Status::failure(StatusCode::kOther, std::string(kSizes));
        }
      }
      file.bytes = in.field("SIZE");
    }
    read.files.push_back(std::move(file));
  }
  in.expect(kEnd);
  if (!in.ok() || !in.atEnd())
    return Status::failure(StatusCode::kOther, std::string(kSizes));
  snapshot = std::move(read);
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

Status readSnapshot(FileSystem& fileSystem, unsigned id, Snapshot& snapshot) {
  std::string name = snapshotName(id);
  std::string bytes;
  if (Status status = readWhole(fileSystem, name, bytes); !status.ok()) {
    return fileFailure("read", name, status);
  }
  if (Status fault = decodeSnapshot(bytes, snapshot); !fault.ok()) {
    return fileFailure("read", name, fault);
  }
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

// Writes `snapshot` under the number `id`, whole, in place of any file of
// that name. A failure tells why in one line.
Status writeSnapshot(FileSystem& fileSystem, unsigned id,
                     const Snapshot& snapshot,
                     std::span<const std::string> originals) {
  std::string name = snapshotName(id);
  std::unique_ptr<Replacement> replacement;
  Status status = fileSystem.beginCopy(name, originals, replacement);
  if (status.ok()) status = replacement->write(encodeSnapshot(snapshot));
  if (status.ok()) status = replacement->commit();
  if (!status.ok()) return fileFailure("write", name, status);
  return Status();
}

// The line that refuses a new snapshot once the last number is taken.
Status lastNumberTaken() {
  return Status::failure(
      StatusCode::kOther,
      "Cannot write a new snapshot: " + snapshotName(kLastSnapshotNumber) +
          " has the last number");
}

// Writes `snapshot` under the number after the highest in the folder,
// made when missing, and sets `id` to it; its time is taken now. Nothing
// is pruned (pruneSnapshots).
Status writeNewSnapshot(FileSystem& fileSystem, Clock& clock,
                        Snapshot& snapshot,
                        std::span<const std::string> originals, unsigned& id) {
  if (Status status = fileSystem.makeFolder(kSnapshotFolder); !status.ok()) {
    return fileFailure("make the folder", kSnapshotFolder, status);
  }
  // What a restore writes from is trusted only as far as its writer.
  tightenSnapshotFolder(fileSystem);
  std::vector<unsigned> ids;
  if (Status status = listSnapshots(fileSystem, ids); !status.ok()) {
    return status;
  }
  // Numbers never wrap round: a number that came again would sort as the
  // oldest, and be taken for it.
  if (!ids.empty() && ids.back() >= kLastSnapshotNumber) {
    return lastNumberTaken();
  }
  unsigned next = ids.empty() ? 1 : ids.back() + 1;
  std::string name = snapshotName(next);
  snapshot.time = clock.now();
  std::unique_ptr<Replacement> replacement;
  Status status = fileSystem.beginCopy(name, originals, replacement);
  if (status.ok()) status = replacement->write(encodeSnapshot(snapshot));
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
  // record it holds, and each file it holds.
  std::vector<std::string>& originals = kept.originals;
  originals.emplace_back(kCatalogFileName);
  bool holdsSomething = !recordHoldsNothing(record, slot);
  for (const std::string& name : names) {
    KeptFile file{name, false, {}};
    Status status = readWhole(fileSystem, name, file.bytes);
    if (!status.ok()) {
      if (status.code() == StatusCode::kNotFound) {
        file.missing = true;
        file.bytes.clear();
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
      originals.push_back(name);
      // The bits a restore gives the file if it has to make it anew.
      if (Ownership ownership;
          fileSystem.ownershipOf(name, ownership).ok() && ownership.mode) {
        file.mode = *ownership.mode & 0777;
      }
    }
    holdsSomething = holdsSomething || !file.bytes.empty();
    snapshot.files.push_back(std::move(file));
  }
  // A step that destroys nothing needs no undo; a restore always keeps
  // what it writes over, which its own line names.
  if (!holdsSomething && kind != SnapshotKind::kRestoredOver) return kept;

  if (Status status =
          writeNewSnapshot(fileSystem, clock, snapshot, originals, kept.id);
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
  if (Status status = writeNewSnapshot(fileSystem, clock, kept.snapshot,
                                       kept.originals, kept.id);
      !status.ok()) {
    kept.status = keptFailure(status.message(), outcome);
  }
  return kept;
}

Status bringSnapshotUpToDate(FileSystem& fileSystem, Clock& clock,
                             KeptCopy& kept, std::string_view name) {
  auto held =
      std::find_if(kept.snapshot.files.begin(), kept.snapshot.files.end(),
                   [name](const KeptFile& file) { return file.name == name; });
  if (held == kept.snapshot.files.end()) return Status();
  KeptFile now{std::string(name), false, {}};
  if (Status status = readWhole(fileSystem, name, now.bytes); !status.ok()) {
    if (status.code() != StatusCode::kNotFound) {
      return fileFailure("read", name, status);
    }
    now.missing = true;
    now.bytes.clear();
  }
  // The bits it had when it was copied stay what a restore makes it with.
  if (now.missing == held->missing && now.bytes == held->bytes) {
    return Status();
  }
  held->missing = now.missing;
  held->bytes = std::move(now.bytes);
  if (!held->missing && std::find(kept.originals.begin(), kept.originals.end(),
                                  name) == kept.originals.end()) {
    kept.originals.emplace_back(name);
  }
  if (kept.id == 0) {
    return writeNewSnapshot(fileSystem, clock, kept.snapshot, kept.originals,
                            kept.id);
  }
  return writeSnapshot(fileSystem, kept.id, kept.snapshot, kept.originals);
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
  if (Status status = fileSystem.makeFolder(kSnapshotFolder); !status.ok()) {
    return fileFailure("make the folder", kSnapshotFolder, status);
  }
  // What a restore writes from is trusted only as far as its writer.
  tightenSnapshotFolder(fileSystem);
  std::vector<unsigned> ids;
  if (Status status = listSnapshots(fileSystem, ids); !status.ok()) {
    return status;
  }
  if (!ids.empty() && ids.back() >= kLastSnapshotNumber) {
    return lastNumberTaken();
  }
  std::string name = snapshotName(ids.empty() ? 1 : ids.back() + 1);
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
