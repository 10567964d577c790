#include "undo/step.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "catalog/slot_names.h"
#include "files/failure_line.h"
#include "undo/snapshot_folder.h"
#include "undo/snapshot_trust.h"

namespace survey {
namespace {

// How many times the snapshot is written again for a file that keeps
// changing right before the step changes it; then the step stops.
constexpr int kRewrites = 3;

bool isBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// True when the record `record` of slot `slot` holds nothing that a
// restore would need: its description is empty or "None", and its paths
// are blank, or the MONO path is "None" (the default paths) and the COLOR
// path blank, or they are the slot's default paths.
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

// How a step is to use a file, for the look before it.
enum class Use {
  kEmptied,   // Cut to zero bytes.
  kReplaced,  // Replaced whole.
  kKept,      // Only read, for the snapshot.
};

// The look a step takes before its snapshot: success when the file `name`
// could now be read for the copy and then be used as `use` says. A file
// missing, even in a missing folder, holds nothing to lose and passes, as
// does one to be emptied or only kept that is no regular file or whose
// name no file can have (its change then says what it says), unless
// `strict`: then a file to be emptied must be one that can be. One to be
// replaced must be one a replacement could be begun for, which is begun
// and abandoned at once: each file system's own refusal decides.
Status lookAt(FileSystem& fileSystem, std::string_view name, Use use,
              bool strict) {
  std::unique_ptr<ReadableFile> file;
  Status opened = fileSystem.openForReading(name, file);
  file.reset();
  if (!opened.ok()) {
    const bool nothingToLose = opened.code() == StatusCode::kNotFound ||
                               (use != Use::kReplaced &&
                                (opened.code() == StatusCode::kNotRegularFile ||
                                 opened.code() == StatusCode::kBadName));
    if (!nothingToLose) return fileFailure("read", name, opened);
    if (use == Use::kKept || (use == Use::kEmptied && !strict)) {
      return Status();
    }
  }
  if (use == Use::kKept) return Status();
  if (use == Use::kEmptied) return mayEmptyWithLine(fileSystem, name);
  std::unique_ptr<Replacement> probe;
  Status begun = fileSystem.beginReplacement(name, probe);
  probe.reset();  // Abandoned: its temporary goes, the file stays.
  return begun.ok() ? begun : fileFailure("write", name, begun);
}

// Whether the file `name` holds nothing a step could destroy: missing,
// empty, no regular file, or a name no file can have. One that cannot be
// looked at counts as holding something.
bool holdsNothing(FileSystem& fileSystem, std::string_view name) {
  std::unique_ptr<ReadableFile> file;
  Status status = fileSystem.openForReading(name, file);
  if (status.ok()) return file->size() == 0;
  return status.code() == StatusCode::kNotFound ||
         status.code() == StatusCode::kNotRegularFile ||
         status.code() == StatusCode::kBadName;
}

// The line of a failure, `line`, then `outcome` when there is one.
Status withOutcome(const Status& status, std::string_view outcome) {
  std::string line = status.message();
  if (!outcome.empty()) {
    line += ": ";
    line += outcome;
  }
  return Status::failure(status.code(), std::move(line));
}

}  // namespace

// One change of the step.
struct GuardedStep::Change {
  enum class Kind {
    kEmpty,
    kReplace,
    kPutBack,
    kRemoveIfEmpty,
    kLeaveAlone,
    kSpare,
    kRecord,
  };
  Change(Kind kindOfChange, std::string nameOfFile)
      : kind(kindOfChange), name(std::move(nameOfFile)) {}

  Kind kind;
  std::string name;
  // The protected files it may be; none looked for where not given.
  std::optional<std::vector<ProtectedFile>> exempt;
  Write write;
  std::string intended;
  const KeptFile* kept = nullptr;
  ReadableFile* from = nullptr;
  std::string fromName;
  std::uint64_t bytes = 0;
  std::string line;
  SaveRecord save;
  // An earlier change of the same file, by name or by identity: the file
  // is kept and changed once.
  std::optional<std::size_t> sameAs;

  bool isFile() const { return kind != Kind::kSpare && kind != Kind::kRecord; }
};

// What the step's snapshot holds, and what each file was right before its
// bytes were copied: a large file is compared by it at the last look.
struct GuardedStep::Kept {
  unsigned id = 0;
  Snapshot snapshot;
  std::vector<std::string> originals;
  std::vector<std::optional<FileIdentity>> seen;
  // The folder SNAPSHOT as the look opened and judged it: every snapshot
  // of the step is written and read there.
  std::unique_ptr<OpenFolder> folder;
};

GuardedStep::GuardedStep(FileSystem& fileSystem, Clock& clock,
                         SnapshotKind kind, int slot, const SurveySlot& record,
                         std::string outcome)
    : fileSystem_(fileSystem),
      clock_(clock),
      kind_(kind),
      slot_(slot),
      record_{record.description, record.monoPath, record.colorPath, {}},
      outcome_(std::move(outcome)),
      kept_(std::make_unique<Kept>()) {}

GuardedStep::~GuardedStep() = default;

void GuardedStep::nameBulletinsBy(const SurveySlot& named) { named_ = named; }

void GuardedStep::empty(std::string name, std::vector<ProtectedFile> exempt) {
  Change change{Change::Kind::kEmpty, std::move(name)};
  change.exempt = std::move(exempt);
  changes_.push_back(std::move(change));
}

void GuardedStep::replace(std::string name, std::vector<ProtectedFile> exempt,
                          Write write, std::string intended) {
  Change change{Change::Kind::kReplace, std::move(name)};
  change.exempt = std::move(exempt);
  change.write = std::move(write);
  change.intended = std::move(intended);
  changes_.push_back(std::move(change));
}

void GuardedStep::putBack(const KeptFile& kept, ReadableFile& from,
                          std::string fromName) {
  Change change{Change::Kind::kPutBack, kept.name};
  change.kept = &kept;
  change.from = &from;
  change.fromName = std::move(fromName);
  changes_.push_back(std::move(change));
}

void GuardedStep::removeIfEmpty(std::string name) {
  changes_.emplace_back(Change::Kind::kRemoveIfEmpty, std::move(name));
}

void GuardedStep::leaveAlone(std::string name, std::uint64_t bytes,
                             std::optional<std::vector<ProtectedFile>> exempt) {
  Change change{Change::Kind::kLeaveAlone, std::move(name)};
  change.bytes = bytes;
  change.exempt = std::move(exempt);
  changes_.push_back(std::move(change));
}

void GuardedStep::spare(std::string name, std::string line) {
  Change change{Change::Kind::kSpare, std::move(name)};
  change.line = std::move(line);
  changes_.push_back(std::move(change));
}

void GuardedStep::saveRecord(SaveRecord save, std::string committed) {
  Change change{Change::Kind::kRecord, std::string(kCatalogFileName)};
  change.save = std::move(save);
  changes_.push_back(std::move(change));
  committed_ = std::move(committed);
}

void GuardedStep::findSameFiles() {
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    Change& change = changes_[i];
    change.sameAs.reset();
    if (!change.isFile()) continue;
    for (std::size_t j = 0; j < i; ++j) {
      const Change& earlier = changes_[j];
      if (earlier.isFile() && !earlier.sameAs &&
          (earlier.name == change.name ||
           fileSystem_.sameFile(earlier.name, change.name))) {
        change.sameAs = j;
        break;
      }
    }
  }
}

bool GuardedStep::destroysNothing() {
  if (kind_ == SnapshotKind::kRestoredOver) return false;
  if (!recordHoldsNothing(record_, slot_)) return false;
  for (const Change& change : changes_) {
    if (change.isFile() && !change.sameAs &&
        !holdsNothing(fileSystem_, change.name)) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> GuardedStep::originals() const {
  std::vector<std::string> names{std::string(kCatalogFileName)};
  for (const Change& change : changes_) {
    if (change.isFile() && !change.sameAs) names.push_back(change.name);
  }
  return names;
}

std::vector<std::string> GuardedStep::check() {
  findSameFiles();
  std::vector<std::string> lines;
  auto refuse = [&](const Status& status) {
    lines.push_back(withOutcome(status, outcome_).message());
  };
  bool savesRecord = false;
  for (const Change& change : changes_) {
    using Kind = Change::Kind;
    if (change.kind == Kind::kRecord) savesRecord = true;
    if (!change.isFile()) continue;
    if (change.exempt) {
      if (std::optional<ProtectedFile> named =
              protectedFileNamed(fileSystem_, change.name, *change.exempt)) {
        std::string_view what = change.kind == Kind::kEmpty ? "not emptied"
                                : kind_ == SnapshotKind::kRestoredOver
                                    ? "not restored"
                                    : "not replaced";
        refuse(Status::failure(StatusCode::kOther,
                               protectedFileLine(change.name, *named, what)));
        continue;
      }
    }
    // A second name of a file is looked at once.
    if (change.sameAs) continue;
    Use use = Use::kKept;
    if (change.kind == Kind::kEmpty) use = Use::kEmptied;
    if (change.kind == Kind::kReplace || change.kind == Kind::kPutBack) {
      use = Use::kReplaced;
    }
    if (Status look = lookAt(fileSystem_, change.name, use, !lenient_);
        !look.ok()) {
      refuse(look);
    }
  }
  if (savesRecord) {
    if (Status look =
            lookAt(fileSystem_, kCatalogFileName, Use::kReplaced, true);
        !look.ok()) {
      refuse(look);
    }
  }
  if (lines.empty() && !destroysNothing()) {
    const std::vector<std::string> names = originals();
    if (Status status = snapshotMayBeWritten(fileSystem_, names, kept_->folder);
        !status.ok()) {
      refuse(status);
    }
  }
  return lines;
}

Status GuardedStep::keep() {
  Kept& kept = *kept_;
  std::unique_ptr<OpenFolder> folder = std::move(kept.folder);
  kept = Kept();
  kept.folder = std::move(folder);
  Snapshot& snapshot = kept.snapshot;
  snapshot.kind = kind_;
  snapshot.slot = slot_;
  snapshot.record = record_;
  const SurveySlot& named = named_ ? *named_ : record_;
  snapshot.namedMono = named.monoPath;
  snapshot.namedColor = named.colorPath;
  // The copy is readable by no more users than the catalogue, whose
  // record it holds, and each file it holds.
  kept.originals.emplace_back(kCatalogFileName);
  bool holdsSomething = !recordHoldsNothing(record_, slot_);
  for (const Change& change : changes_) {
    if (!change.isFile() || change.sameAs) continue;
    KeptFile file{change.name, false, {}};
    std::unique_ptr<ReadableFile> opened;
    Status status = fileSystem_.openForReading(change.name, opened);
    if (!status.ok()) {
      if (status.code() == StatusCode::kNotRegularFile ||
          status.code() == StatusCode::kBadName) {
        continue;  // The step cannot change it either, and says so.
      }
      if (status.code() != StatusCode::kNotFound) {
        return withOutcome(fileFailure("read", change.name, status), outcome_);
      }
      file.missing = true;
    } else {
      file.size = opened->size();
      // The bits a restore gives the file if it has to make it anew.
      if (Ownership ownership;
          fileSystem_.ownershipOf(change.name, ownership).ok() &&
          ownership.mode) {
        file.mode = *ownership.mode & 0777;
      }
    }
    kept.originals.push_back(change.name);
    holdsSomething = holdsSomething || file.size != 0;
    snapshot.files.push_back(std::move(file));
  }
  kept.seen.assign(snapshot.files.size(), std::nullopt);
  // A step that destroys nothing needs no undo; a restore always keeps
  // what it writes over, which its own line names.
  if (!holdsSomething && kind_ != SnapshotKind::kRestoredOver) {
    return Status();
  }
  const std::vector<KeptSource> sources(snapshot.files.size(),
                                        KeptSource::kDisk);
  SnapshotWrite how{kept.originals, sources, nullptr, &kept.seen};
  if (!kept.folder) {
    if (Status status = openTrustedSnapshotFolder(fileSystem_, kept.folder);
        !status.ok()) {
      return withOutcome(status, outcome_);
    }
  }
  if (Status status = writeSnapshot(*kept.folder, fileSystem_, clock_, snapshot,
                                    how, kept.id);
      !status.ok()) {
    return withOutcome(status, outcome_);
  }
  return Status();
}

namespace {

// Whether the file `name` still holds what `held` kept of it, which the
// snapshot numbered `id` holds (none when 0: then it kept no byte), and
// whose identity was `seen` right before the copy. A file that is gone
// holds what was kept only when it was missing then too.
Status stillAsKept(FileSystem& fileSystem, OpenFolder* folder,
                   std::string_view name, const KeptFile& held,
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
  if (id == 0 || folder == nullptr) return Status();
  std::unique_ptr<ReadableFile> copy;
  if (Status status = openSnapshot(*folder, id, copy); !status.ok()) {
    return status;
  }
  if (Status status = holdsKeptBytes(fileSystem, name, *copy, held, same);
      !status.ok()) {
    return fileFailure("read", name, status);
  }
  return Status();
}

}  // namespace

Status GuardedStep::bringUpToDate(std::string_view name) {
  Kept& kept = *kept_;
  auto held =
      std::find_if(kept.snapshot.files.begin(), kept.snapshot.files.end(),
                   [name](const KeptFile& file) { return file.name == name; });
  if (held == kept.snapshot.files.end()) return Status();
  const std::size_t index =
      static_cast<std::size_t>(held - kept.snapshot.files.begin());
  // Looked at again after every rewrite: what the door wrote while the
  // snapshot was written again is kept too, and the file is changed only
  // when it is as the snapshot holds it.
  for (int rewrites = 0;; ++rewrites) {
    bool same = false;
    if (Status status = stillAsKept(fileSystem_, kept.folder.get(), name,
                                    kept.snapshot.files[index],
                                    kept.seen[index], kept.id, same);
        !status.ok()) {
      return status;
    }
    if (same) return Status();
    if (rewrites == kRewrites) {
      return fileFailure("read", name, changedWhileRead());
    }
    if (Status status = rewrite(index); !status.ok()) return status;
  }
}

Status GuardedStep::rewrite(std::size_t index) {
  Kept& kept = *kept_;
  // Written again from a copy, so that what is kept stays as it was should
  // the writing fail: the file from the disk as it now is, every other one
  // from the snapshot as it stands. The bits it had when it was copied
  // stay what a restore makes it with.
  Snapshot next = kept.snapshot;
  std::vector<KeptSource> sources(
      next.files.size(),
      kept.id == 0 ? KeptSource::kGiven : KeptSource::kSnapshot);
  sources[index] = KeptSource::kDisk;
  std::unique_ptr<ReadableFile> old;
  if (!kept.folder) {
    if (Status status = openTrustedSnapshotFolder(fileSystem_, kept.folder);
        !status.ok()) {
      return status;
    }
  }
  if (kept.id != 0) {
    if (Status status = openSnapshot(*kept.folder, kept.id, old);
        !status.ok()) {
      return status;
    }
  }
  std::vector<std::optional<FileIdentity>> written;
  SnapshotWrite how{kept.originals, sources, &old, &written};
  unsigned id = kept.id;
  if (Status status =
          writeSnapshot(*kept.folder, fileSystem_, clock_, next, how, id);
      !status.ok()) {
    return status;
  }
  kept.id = id;
  kept.seen[index] = written[index];
  kept.snapshot = std::move(next);
  return Status();
}

namespace {

// Puts the bytes of `kept`, read from the snapshot file `from` (named
// `fromName`), in place, a file made anew with the bits it had; `look`
// runs right before the new file takes the old one's place.
Status putBackBytes(FileSystem& fileSystem, const KeptFile& kept,
                    ReadableFile& from, std::string_view fromName,
                    const std::function<Status()>& look) {
  const std::string& name = kept.name;
  std::unique_ptr<Replacement> replacement;
  Status status =
      kept.mode ? fileSystem.beginRestoration(name, *kept.mode, replacement)
                : fileSystem.beginReplacement(name, replacement);
  if (!status.ok()) return fileFailure("write", name, status);
  bool written = true;
  status = readKeptBytes(from, kept, [&](std::string_view piece) {
    Status wrote = replacement->write(piece);
    written = wrote.ok();
    return wrote;
  });
  if (!status.ok() && written) return fileFailure("read", fromName, status);
  if (status.ok()) status = replacement->sync();
  if (!status.ok()) return fileFailure("write", name, status);
  // A file that went away or can no longer be looked at is not made anew
  // by the commit, which says so.
  if (FileIdentity now; fileSystem.identityOf(name, now).ok()) {
    if (Status fresh = look(); !fresh.ok()) return fresh;
  }
  if (status = replacement->commit(); !status.ok()) {
    return fileFailure("write", name, status);
  }
  return Status();
}

}  // namespace

Status GuardedStep::make(const Change& change, StepOutcome& outcome) {
  using Kind = Change::Kind;
  using Action = StepFileResult::Action;
  if (change.kind == Kind::kRecord) {
    bool reread = false;
    Status saved = change.save(reread);
    outcome.savedIntoNewVersion = reread;
    if (!saved.ok()) return saved;
    outcome.changed = outcome.recordSaved = true;
    return Status();
  }
  StepFileResult& result = outcome.files.emplace_back();
  result.name = change.name;
  auto failed = [&result](Status status) {
    result.action = Action::kFailed;
    result.reason = status.message();
    return status;
  };
  switch (change.kind) {
    case Kind::kSpare:
      result.action = Action::kSpared;
      result.reason = change.line;
      outcome.notices.push_back(change.line);
      return Status();
    case Kind::kLeaveAlone:
      result.action = Action::kUnchanged;
      result.bytes = change.bytes;
      return Status();
    case Kind::kRemoveIfEmpty:
      return removeIfEmpty(change, result, outcome);
    case Kind::kEmpty:
    case Kind::kReplace:
    case Kind::kPutBack:
    case Kind::kRecord:
      break;
  }
  // The file is one an earlier change changed already.
  if (change.sameAs) return Status();
  // What the door wrote since the copy is kept before it goes.
  if (change.kind != Kind::kPutBack) {
    if (Status fresh = bringUpToDate(change.name); !fresh.ok()) {
      // Past the commit point the step goes on: the line says this file
      // is not emptied.
      if (change.kind == Kind::kEmpty && outcome.recordSaved) {
        return failed(
            Status::failure(fresh.code(), fresh.message() + ": not emptied"));
      }
      return failed(fresh);
    }
  }
  Status status;
  if (change.kind == Kind::kEmpty) {
    status = emptyWithLine(fileSystem_, change.name);
  } else if (change.kind == Kind::kReplace) {
    status = change.write();
  } else {
    status =
        putBackBytes(fileSystem_, *change.kept, *change.from, change.fromName,
                     [&] { return bringUpToDate(change.name); });
    result.bytes = change.kept->size;
  }
  if (!status.ok()) return failed(status);
  outcome.changed = true;
  changed_.push_back(change.name);
  return Status();
}

Status GuardedStep::removeIfEmpty(const Change& change, StepFileResult& result,
                                  StepOutcome& outcome) {
  using Action = StepFileResult::Action;
  // It was missing: removed again only when the step left it as it leaves
  // a file it makes, empty, and only from its folder: a link of its name
  // is left, never followed to the file it names.
  std::unique_ptr<OpenFolder> folder;
  std::string entry;
  std::unique_ptr<ReadableFile> now;
  Status opened = openFolderOf(fileSystem_, change.name, folder, entry);
  if (opened.ok()) opened = folder->openForReading(entry, now);
  if (!opened.ok()) {
    result.action = opened.code() == StatusCode::kNotFound
                        ? Action::kLeftMissing
                        : Action::kLeftAsItIs;
    if (result.action == Action::kLeftAsItIs) result.reason = opened.message();
    return Status();
  }
  if (now->size() != 0) {
    result.action = Action::kLeftAsItIs;
    result.bytes = now->size();
    return Status();
  }
  now.reset();
  if (Status removed = folder->removeEntry(entry); !removed.ok()) {
    result.action = Action::kFailed;
    return fileFailure("remove", change.name, removed);
  }
  result.action = Action::kRemoved;
  outcome.changed = true;
  changed_.push_back(change.name);
  return Status();
}

void GuardedStep::keepWhatWasIntended(StepOutcome& outcome) {
  Snapshot intended;
  intended.kind = SnapshotKind::kNotWritten;
  intended.slot = slot_;
  intended.record = intendedRecord_;
  intended.namedMono = intendedRecord_.monoPath;
  intended.namedColor = intendedRecord_.colorPath;
  std::vector<std::string> names{std::string(kCatalogFileName)};
  for (const Change& change : changes_) {
    if (change.kind == Change::Kind::kReplace ||
        change.kind == Change::Kind::kEmpty) {
      intended.files.push_back({change.name, false, change.intended});
      names.push_back(change.name);
    }
  }
  SnapshotWrite how{names, {}, nullptr, nullptr};
  std::unique_ptr<OpenFolder>& folder = kept_->folder;
  if (!folder) {
    outcome.intendedStatus = openTrustedSnapshotFolder(fileSystem_, folder);
    if (!outcome.intendedStatus.ok()) return;
  }
  outcome.intendedStatus = writeSnapshot(*folder, fileSystem_, clock_, intended,
                                         how, outcome.intended);
}

bool GuardedStep::holdsBytesOf(std::string_view name) const {
  if (kept_->id == 0) return false;
  for (const KeptFile& file : kept_->snapshot.files) {
    if (file.name == name) return !file.missing && file.size != 0;
  }
  return false;
}

Status GuardedStep::putBackChanged(StepOutcome& outcome) {
  const Kept& kept = *kept_;
  std::unique_ptr<ReadableFile> copy;
  if (kept.id != 0 && kept.folder) {
    if (Status status = openSnapshot(*kept.folder, kept.id, copy);
        !status.ok()) {
      return status;
    }
  }
  for (auto name = changed_.rbegin(); name != changed_.rend(); ++name) {
    auto held =
        std::find_if(kept.snapshot.files.begin(), kept.snapshot.files.end(),
                     [&](const KeptFile& file) { return file.name == *name; });
    if (held == kept.snapshot.files.end()) continue;
    Status status;
    if (held->missing) {
      status = fileSystem_.removeFile(*name);
      if (status.code() == StatusCode::kNotFound) status = Status();
      if (!status.ok()) status = fileFailure("remove", *name, status);
    } else if (held->size == 0 || !copy) {
      status = emptyWithLine(fileSystem_, *name);
    } else {
      status = putBackBytes(fileSystem_, *held, *copy, snapshotName(kept.id),
                            [] { return Status(); });
    }
    if (!status.ok()) return status;
  }
  changed_.clear();
  outcome.changed = false;
  return Status();
}

StepOutcome GuardedStep::run() {
  StepOutcome outcome;
  auto stop = [&](Status status) {
    outcome.status = std::move(status);
    if (outcome.changed) return outcome;
    if (keepIntended_) keepWhatWasIntended(outcome);
    // Nothing was changed: its snapshot undoes nothing.
    if (kept_->id != 0 && kept_->folder) {
      static_cast<void>(discardSnapshot(*kept_->folder, kept_->id));
      kept_->id = 0;
      outcome.snapshot = 0;
    }
    return outcome;
  };
  changed_.clear();
  outcome.refusals = check();
  if (!outcome.refusals.empty()) {
    return stop(Status::failure(StatusCode::kOther, outcome.refusals.front()));
  }
  if (Status kept = keep(); !kept.ok()) return stop(kept);
  outcome.snapshot = kept_->id;
  for (const Change& change : changes_) {
    Status status = make(change, outcome);
    if (status.ok()) continue;
    if (outcome.recordSaved) {
      // Past the commit point: the record no longer names the file, and
      // the snapshot is what holds it.
      std::string line = status.message();
      if (holdsBytesOf(change.name)) {
        line += "; " + committed_ + " and snapshot " +
                std::to_string(kept_->id) + " holds " + change.name;
      }
      outcome.notices.push_back(std::move(line));
      continue;
    }
    if (outcome.changed) {
      const std::vector<std::string> written = changed_;
      if (Status back = putBackChanged(outcome); !back.ok()) {
        std::string line = status.message() + "; ";
        for (std::size_t i = 0; i < written.size(); ++i) {
          line += (i == 0 ? "" : ", ") + written[i];
        }
        line += written.size() == 1 ? " is written" : " are written";
        if (kept_->id != 0) line += undoLine(kept_->id);
        return stop(Status::failure(status.code(), std::move(line)));
      }
    }
    return stop(withOutcome(status, outcome_));
  }
  outcome.snapshot = kept_->id;
  if (kept_->folder) {
    pruneSnapshots(*kept_->folder, spared_);
  } else {
    pruneSnapshots(fileSystem_, spared_);
  }
  return outcome;
}

std::string undoLine(unsigned id) {
  return "; survey-maint restore " + std::to_string(id) +
         " puts back what was there";
}

}  // namespace survey
