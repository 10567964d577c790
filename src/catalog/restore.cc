#include "catalog/restore.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>

#include "catalog/protected_files.h"
#include "catalog/slot_names.h"
#include "catalog/snapshot.h"
#include "files/failure_line.h"
#include "files/known_content.h"

namespace survey {
namespace {

constexpr std::string_view kNoSuchFile = "No such file or directory";

Status replaceWhole(FileSystem& fileSystem, const std::string& name,
                    std::string_view bytes) {
  std::unique_ptr<Replacement> replacement;
  Status status = fileSystem.beginReplacement(name, replacement);
  if (status.ok()) status = replacement->write(bytes);
  if (status.ok()) status = replacement->commit();
  return status;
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

RestoreOutcome restoreSnapshot(FileSystem& fileSystem, Clock& clock,
                               std::optional<unsigned> wanted) {
  RestoreOutcome outcome;
  auto fail = [&outcome](std::string line) {
    outcome.status = Status::failure(StatusCode::kOther, std::move(line));
    return outcome;
  };
  std::vector<unsigned> ids;
  if (Status status = listSnapshots(fileSystem, ids); !status.ok()) {
    return fail(status.message());
  }
  if (ids.empty()) {
    return fail("No snapshot is kept in " + std::string(kSnapshotFolder) +
                ": nothing restored");
  }
  unsigned id = wanted.value_or(ids.back());
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
    return fail("No snapshot " + std::to_string(id) + " is kept in " +
                std::string(kSnapshotFolder) + ": nothing restored");
  }
  outcome.id = id;
  Snapshot snapshot;
  if (Status status = readSnapshot(fileSystem, id, snapshot); !status.ok()) {
    return fail(status.message() + ": nothing restored");
  }
  std::vector<std::string> names;
  for (const KeptFile& file : snapshot.files) {
    if (std::optional<std::string> refusal =
            refusedName(fileSystem, snapshot, file)) {
      return fail("Cannot restore " + snapshotName(id) + ": " + *refusal +
                  "; nothing restored");
    }
    names.push_back(file.name);
  }

  // The survey as it stands now, kept first, so that this restore can be
  // undone in turn.
  SurveyCatalog catalog;
  KnownContent known;
  Status status = ensureExistsWithLine(fileSystem, kCatalogFileName);
  if (status.ok()) status = readCatalog(fileSystem, catalog, &known);
  if (!status.ok()) return fail(status.message() + ": nothing restored");
  const int number = snapshot.slot;
  outcome.slot = number;
  SurveySlot named{"", snapshot.namedMono, snapshot.namedColor, ""};
  KeptCopy kept = keepSnapshot(fileSystem, clock, SnapshotKind::kRestoredOver,
                               number, catalog.slot(number), names, true,
                               "nothing restored", &named);
  if (!kept.status.ok()) return fail(kept.status.message());
  outcome.undoId = kept.id;

  SurveySlot& slot = catalog.slot(number);
  slot.description = snapshot.record.description;
  slot.monoPath = snapshot.record.monoPath;
  slot.colorPath = snapshot.record.colorPath;
  bool reread = false;
  if (Status saved = saveSlotChange(fileSystem, catalog, known, number, reread);
      !saved.ok()) {
    return fail(saved.message() + ": nothing restored");
  }
  outcome.recordRestored = true;
  outcome.savedIntoNewVersion = reread;
  outcome.description = snapshot.record.description;

  using Action = RestoredFile::Action;
  for (const KeptFile& file : snapshot.files) {
    if (!file.missing) {
      if (Status written = replaceWhole(fileSystem, file.name, file.bytes);
          !written.ok()) {
        return fail(failureLine("write", file.name, written) +
                    undoLine(outcome));
      }
      outcome.files.push_back(
          {file.name, Action::kWritten, file.bytes.size(), {}});
      continue;
    }
    // It was missing: removed again only when the step left it as it
    // leaves a file it makes, empty.
    std::unique_ptr<ReadableFile> now;
    Status opened = fileSystem.openForReading(file.name, now);
    if (!opened.ok()) {
      if (opened.message() == kNoSuchFile) {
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
      return fail(failureLine("remove", file.name, removed) +
                  undoLine(outcome));
    }
    outcome.files.push_back({file.name, Action::kRemoved, 0, {}});
  }
  return outcome;
}

}  // namespace survey
