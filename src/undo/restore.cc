#include "undo/restore.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>

#include "catalog/protected_files.h"
#include "catalog/slot_names.h"
#include "files/failure_line.h"
#include "files/known_content.h"
#include "undo/slot_files.h"
#include "undo/snapshot_folder.h"
#include "undo/snapshot_trust.h"
#include "undo/step.h"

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
  for (const SlotFile& own :
       slotFiles(fileSystem, slot, snapshot.slot, SlotUse::kWritten)) {
    if (own.name != file.name) continue;
    if (!own.standsFor) return std::nullopt;
    return protectedFileLine(file.name, *own.standsFor, "not restored");
  }
  return "it names " + file.name + ", which is no file of survey " +
         std::to_string(snapshot.slot);
}

// One kept file of the snapshot restored, and whether its target holds
// the snapshot's bytes already, when it is left alone.
struct Target {
  const KeptFile* kept;
  bool unchanged = false;
};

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
  // Held open: the bytes put back are those of the snapshot judged.
  Snapshot snapshot;
  std::unique_ptr<ReadableFile> source;
  if (Status trusted = openTrustedSnapshot(fileSystem, id, snapshot, source);
      !trusted.ok()) {
    return fail(trusted.message(), trusted.code());
  }

  // The checks, before anything is written: the record, the names, then
  // each target as it stands. Every file that refuses is named.
  std::string refusedLine = "Cannot restore " + snapshotName(id) + ": ";
  if (std::optional<std::string> refusal = refusedRecord(snapshot.record)) {
    return fail(refusedLine + *refusal + "; nothing restored");
  }
  for (const KeptFile& file : snapshot.files) {
    if (std::optional<std::string> refusal =
            refusedName(fileSystem, snapshot, file)) {
      fail(refusedLine + *refusal + "; nothing restored");
    }
  }
  if (!outcome.status.ok()) return outcome;
  // A file that holds the snapshot's bytes already is left alone; the
  // step looks at every other one.
  std::vector<Target> targets;
  for (const KeptFile& file : snapshot.files) {
    Target& target = targets.emplace_back(Target{&file, false});
    if (file.missing) continue;
    if (!holdsKeptBytes(fileSystem, file.name, *source, file, target.unchanged)
             .ok()) {
      target.unchanged = false;
    }
  }
  // SURVEY.DAT as it stands, made when it is missing as a load makes it.
  SurveyCatalog catalog;
  KnownContent known;
  Status status = ensureExistsWithLine(fileSystem, kCatalogFileName);
  if (status.ok()) status = readCatalog(fileSystem, catalog, &known);
  if (!status.ok()) {
    return fail(status.message() + ": nothing restored", status.code());
  }

  // The step: the survey as it stands now kept first, so that this
  // restore can be undone in turn, then each file, then the record.
  const int number = snapshot.slot;
  outcome.slot = number;
  GuardedStep step(fileSystem, clock, SnapshotKind::kRestoredOver, number,
                   catalog.slot(number), "nothing restored");
  step.nameBulletinsBy(
      SurveySlot{"", snapshot.namedMono, snapshot.namedColor, ""});
  step.spareSnapshot(id);
  const std::string sourceName = snapshotName(id);
  for (const Target& target : targets) {
    const KeptFile& file = *target.kept;
    if (target.unchanged) {
      step.leaveAlone(file.name, file.size);
    } else if (file.missing) {
      step.removeIfEmpty(file.name);
    } else {
      step.putBack(file, *source, sourceName);
    }
  }
  // The record last: a deleted survey appears only once its files are
  // whole.
  step.saveRecord([&](bool& reread) {
    SurveySlot& slot = catalog.slot(number);
    slot.description = snapshot.record.description;
    slot.monoPath = snapshot.record.monoPath;
    slot.colorPath = snapshot.record.colorPath;
    return saveSlotChange(fileSystem, catalog, known, number, reread);
  });
  const StepOutcome done = step.run();
  outcome.undoId = done.snapshot;
  outcome.recordRestored = done.recordSaved;
  outcome.savedIntoNewVersion = done.savedIntoNewVersion;
  if (done.recordSaved) outcome.description = snapshot.record.description;
  using Action = RestoredFile::Action;
  // Files put back as they stood after a failure were not restored.
  for (const StepFileResult& file : done.status.ok() || done.changed
                                        ? done.files
                                        : std::vector<StepFileResult>{}) {
    Action action = Action::kWritten;
    switch (file.action) {
      case StepFileResult::Action::kChanged:
        action = Action::kWritten;
        break;
      case StepFileResult::Action::kUnchanged:
        action = Action::kUnchanged;
        break;
      case StepFileResult::Action::kLeftMissing:
        action = Action::kLeftMissing;
        break;
      case StepFileResult::Action::kLeftAsItIs:
        action = Action::kLeftAsItIs;
        break;
      case StepFileResult::Action::kRemoved:
        action = Action::kRemoved;
        break;
      case StepFileResult::Action::kSpared:
      case StepFileResult::Action::kFailed:
        continue;
    }
    outcome.files.push_back(
        {file.name, action, static_cast<std::size_t>(file.bytes), file.reason});
  }
  if (!done.refusals.empty()) {
    for (const std::string& line : done.refusals) fail(line);
    return outcome;
  }
  if (!done.status.ok()) {
    return fail(done.status.message(), done.status.code());
  }
  return outcome;
}

}  // namespace survey
