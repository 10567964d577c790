#include "catalog/restore.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>

#include "catalog/protected_files.h"
#include "catalog/slot_names.h"
#include "catalog/snapshot.h"
#include "catalog/snapshot_trust.h"
#include "files/failure_line.h"
#include "files/known_content.h"

namespace survey {
namespace {

// Why the record of a snapshot may not go into SURVEY.DAT, or nullopt: a
// field holding a byte that would end it there, which the edit screen
// refuses in a reply too.
std::optional<std::string> refusedRecord(const SurveySlot& record) {
  const std::pair<const std::string*, std::string_view> fields[] = {
      {&record.description, "description"},
      {&record.monoPath, "MONO path"},
      {&record.colorPath, "COLOR path"},
  };
  const std::pair<char, std::string_view> bytes[] = {
      {',', "a comma"},
      {'\r', "a carriage return"},
      {'\n', "a line feed"},
      {'\0', "a NUL byte"},
  };
  for (const auto& [field, fieldName] : fields) {
    for (const auto& [byte, byteName] : bytes) {
      if (field->find(byte) != std::string::npos) {
        return "its " + std::string(fieldName) + " holds " +
               std::string(byteName);
      }
    }
  }
  return std::nullopt;
}

// Why the file `file` of `snapshot` may not be written, or nullopt. Only
// the names a deletion or question entry of that slot would use are
// accepted, and none that stands for the catalogue or another slot's
// question or user file.
std::optional<std::string> refusedName(FileSystem& fileSystem,
                                       const Snapshot& snapshot,
                                       const KeptFile& file) {
  // Named as the survey list names them before a deletion.
  SurveyCatalog named;
  SurveySlot& slot = named.slot(snapshot.slot);
  slot.monoPath = snapshot.namedMono;
  slot.colorPath = snapshot.namedColor;
  nameSlot(named, snapshot.slot);
  using Kind = ProtectedFile::Kind;
  // The slot's own question file and user file are each what they are,
  // and stand for no other protected file; a bulletin for none at all.
  const ProtectedFile questionFile[] = {{Kind::kQuestionFile, snapshot.slot}};
  const ProtectedFile userFile[] = {{Kind::kUserFile, snapshot.slot}};
  std::span<const ProtectedFile> exempt;
  const SlotFileNames own = slotFileNames(slot.baseName);
  if (file.name == own.questionFile) {
    exempt = questionFile;
  } else if (file.name == own.userFile) {
    exempt = userFile;
  } else if (file.name != slot.monoPath && file.name != slot.colorPath) {
    return "it names " + file.name + ", which is no file of survey " +
           std::to_string(snapshot.slot);
  }
  if (std::optional<ProtectedFile> named =
          protectedFileNamed(fileSystem, file.name, exempt)) {
    return protectedFileLine(file.name, *named, "not restored");
  }
  return std::nullopt;
}

}  // namespace

std::string undoLine(const RestoreOutcome& outcome) {
  return "; survey-maint restore " + std::to_string(outcome.undoId) +
         " puts back what was there";
}

namespace {

// One kept file of the snapshot restored, as the checks found its target.
struct Target {
  const KeptFile* kept;
  // The target holds the snapshot's bytes already: it is left alone.
  bool unchanged = false;
};

// Puts the bytes of `kept`, read from the snapshot file `from` (named
// `fromName`), in place.
// Right before, the file is looked at once more: when it no longer holds
// what the restore's own snapshot `own` copied of it, another program
// wrote to it meanwhile, and that snapshot is written again with the file
// as it now is, so that what it wrote is not lost. A failure is the line
// to show.
Status putBack(FileSystem& fileSystem, Clock& clock, const KeptFile& kept,
               ReadableFile& from, std::string_view fromName, KeptCopy& own) {
  const std::string& name = kept.name;
  std::unique_ptr<Replacement> replacement;
  // A file made anew gets the bits it had, where the snapshot holds them.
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
  if (!status.ok() && written) {
    return fileFailure("read", fromName, status);
  }
  if (status.ok()) status = replacement->sync();
  if (!status.ok()) return fileFailure("write", name, status);
  // A file that went away or can no longer be looked at is not made anew
  // by the commit, which says so.
  if (FileIdentity now; fileSystem.identityOf(name, now).ok()) {
    if (Status fresh = bringSnapshotUpToDate(fileSystem, clock, own, name);
        !fresh.ok()) {
      return fresh;
    }
  }
  if (status = replacement->commit(); !status.ok()) {
    return fileFailure("write", name, status);
  }
  return Status();
}

}  // namespace

RestoreOutcome restoreSnapshot(FileSystem& fileSystem, Clock& clock,
                               std::optional<unsigned> wanted) {
  RestoreOutcome outcome;
  auto fail = [&outcome](std::string line,
                         StatusCode code = StatusCode::kOther) {
    if (outcome.status.ok()) outcome.status = Status::failure(code, line);
    outcome.errorLines.push_back(std::move(line));
    return outcome;
  };
  std::vector<unsigned> ids;
  if (Status status = listSnapshots(fileSystem, ids); !status.ok()) {
    return fail(status.message(), status.code());
  }
  if (ids.empty()) {
    return fail("No snapshot is kept in " + std::string(kSnapshotFolder) +
                    ": nothing restored",
                StatusCode::kNotFound);
  }
  unsigned id = wanted.value_or(ids.back());
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
    return fail("No snapshot " + std::to_string(id) + " is kept in " +
                    std::string(kSnapshotFolder) + ": nothing restored",
                StatusCode::kNotFound);
  }
  outcome.id = id;
  if (Status trusted = trustSnapshot(fileSystem, id); !trusted.ok()) {
    return fail(trusted.message(), trusted.code());
  }
  // Held open: the bytes put back are those of the snapshot checked.
  Snapshot snapshot;
  std::unique_ptr<ReadableFile> source;
  if (Status status = readSnapshot(fileSystem, id, snapshot, &source);
      !status.ok()) {
    return fail(status.message() + ": nothing restored", status.code());
  }

  // The checks, before anything is written: the record, the names, then
  // each target as it stands. Every file that refuses is named.
  std::string refusedLine = "Cannot restore " + snapshotName(id) + ": ";
  if (std::optional<std::string> refusal = refusedRecord(snapshot.record)) {
    return fail(refusedLine + *refusal + "; nothing restored");
  }
  std::vector<std::string> names;
  for (const KeptFile& file : snapshot.files) {
    if (std::optional<std::string> refusal =
            refusedName(fileSystem, snapshot, file)) {
      fail(refusedLine + *refusal + "; nothing restored");
    }
    names.push_back(file.name);
  }
  if (!outcome.status.ok()) return outcome;
  std::vector<Target> targets;
  for (const KeptFile& file : snapshot.files) {
    Target& target = targets.emplace_back(Target{&file, false});
    std::unique_ptr<ReadableFile> now;
    Status read = fileSystem.openForReading(file.name, now);
    now.reset();
    if (!read.ok() && read.code() != StatusCode::kNotFound &&
        !(file.missing && read.code() == StatusCode::kNotRegularFile)) {
      // The restore's own snapshot could not keep it.
      fail(failureLine("read", file.name, read) + ": nothing restored",
           read.code());
      continue;
    }
    if (file.missing) continue;
    if (read.ok()) {
      if (Status compared = holdsKeptBytes(fileSystem, file.name, *source, file,
                                           target.unchanged);
          !compared.ok()) {
        fail(failureLine("read", file.name, compared) + ": nothing restored",
             compared.code());
        continue;
      }
      if (target.unchanged) continue;
    }
    // A replacement begun and given up at once asks every question the
    // one after the record will (the file, its folder, its owner) on each
    // system, and leaves no file; one at a time, as the handlers that
    // remove a temporary at a signal expect.
    std::unique_ptr<Replacement> probe;
    if (Status begun = fileSystem.beginReplacement(file.name, probe);
        !begun.ok()) {
      fail(failureLine("write", file.name, begun) + ": nothing restored",
           begun.code());
    }
  }
  if (!outcome.status.ok()) return outcome;
  // SURVEY.DAT as it stands, made when it is missing as a load makes it.
  SurveyCatalog catalog;
  KnownContent known;
  Status status = ensureExistsWithLine(fileSystem, kCatalogFileName);
  if (status.ok()) status = readCatalog(fileSystem, catalog, &known);
  if (!status.ok()) {
    return fail(status.message() + ": nothing restored", status.code());
  }

  // The survey as it stands now, kept first, so that this restore can be
  // undone in turn; read back, as what each file is compared with right
  // before it is replaced.
  const int number = snapshot.slot;
  outcome.slot = number;
  SurveySlot named{"", snapshot.namedMono, snapshot.namedColor, ""};
  KeptCopy kept = keepSnapshot(fileSystem, clock, SnapshotKind::kRestoredOver,
                               number, catalog.slot(number), names, true,
                               "nothing restored", &named);
  if (!kept.status.ok()) return fail(kept.status.message(), kept.status.code());
  outcome.undoId = kept.id;

  // The writes: the record, then each file.
  SurveySlot& slot = catalog.slot(number);
  slot.description = snapshot.record.description;
  slot.monoPath = snapshot.record.monoPath;
  slot.colorPath = snapshot.record.colorPath;
  bool reread = false;
  if (Status saved = saveSlotChange(fileSystem, catalog, known, number, reread);
      !saved.ok()) {
    return fail(saved.message() + ": nothing restored", saved.code());
  }
  outcome.recordRestored = true;
  outcome.savedIntoNewVersion = reread;
  outcome.description = snapshot.record.description;

  using Action = RestoredFile::Action;
  for (Target& target : targets) {
    const KeptFile& file = *target.kept;
    if (target.unchanged) {
      outcome.files.push_back({file.name,
                               Action::kUnchanged,
                               static_cast<std::size_t>(file.size),
                               {}});
      continue;
    }
    if (!file.missing) {
      if (Status written =
              putBack(fileSystem, clock, file, *source, snapshotName(id), kept);
          !written.ok()) {
        return fail(written.message() + undoLine(outcome), written.code());
      }
      outcome.files.push_back({file.name,
                               Action::kWritten,
                               static_cast<std::size_t>(file.size),
                               {}});
      continue;
    }
    // It was missing: removed again only when the step left it as it
    // leaves a file it makes, empty.
    std::unique_ptr<ReadableFile> now;
    Status opened = fileSystem.openForReading(file.name, now);
    if (!opened.ok()) {
      if (opened.code() == StatusCode::kNotFound) {
        outcome.files.push_back({file.name, Action::kLeftMissing, 0, {}});
      } else {
        outcome.files.push_back(
            {file.name, Action::kLeftAsItIs, 0, opened.message()});
      }
      continue;
    }
    if (now->size() != 0) {
      outcome.files.push_back({file.name,
                               Action::kLeftAsItIs,
                               static_cast<std::size_t>(now->size()),
                               {}});
      continue;
    }
    now.reset();
    if (Status removed = fileSystem.removeFile(file.name); !removed.ok()) {
      return fail(failureLine("remove", file.name, removed) + undoLine(outcome),
                  removed.code());
    }
    outcome.files.push_back({file.name, Action::kRemoved, 0, {}});
  }
  // Only a restore that went through makes room, and never by removing
  // the snapshot it put back.
  pruneSnapshots(fileSystem, outcome.id);
  return outcome;
}

}  // namespace survey
