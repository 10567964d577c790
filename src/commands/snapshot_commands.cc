#include "commands/snapshot_commands.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/protected_files.h"
#include "catalog/slot_names.h"
#include "catalog/snapshot.h"
#include "catalog/survey_catalog.h"
#include "files/failure_line.h"
#include "files/known_content.h"

namespace survey {
namespace {

// How many bytes the user file of `snapshot` held: 0 when it was missing.
std::size_t userFileBytes(const Snapshot& snapshot) {
  for (const KeptFile& file : snapshot.files) {
    if (file.name.size() >= 4 &&
        file.name.compare(file.name.size() - 4, 4, ".USR") == 0) {
      return file.bytes.size();
    }
  }
  return 0;
}

void errorLine(CommandContext& context, std::string_view line) {
  context.output.writeError(std::string(line) + "\n");
}

// The id typed: one to eight digits, not all zeros.
std::optional<unsigned> typedId(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  unsigned id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<unsigned>(c - '0');
  }
  if (id == 0) return std::nullopt;
  return id;
}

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

int runHistory(std::span<const std::string_view> arguments,
               CommandContext& context) {
  if (!arguments.empty()) return kCommandUsage;
  std::vector<unsigned> ids;
  if (Status status = listSnapshots(context.fileSystem, ids); !status.ok()) {
    errorLine(context, status.message());
    return kCommandFailed;
  }
  if (ids.empty()) {
    context.output.writeOut("No snapshots are kept in " +
                            std::string(kSnapshotFolder) + ".\n");
    return kCommandDone;
  }
  int result = kCommandDone;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    Snapshot snapshot;
    if (Status status = readSnapshot(context.fileSystem, *it, snapshot);
        !status.ok()) {
      errorLine(context, status.message());
      result = kCommandFailed;
      continue;
    }
    std::string line = emphasised(std::to_string(*it), context);
    line += "  " + timeText(snapshot.time);
    line += "  survey " + std::to_string(snapshot.slot);
    line += "  " + std::string(kindName(snapshot.kind));
    line += "  " + shownText(snapshot.record.description, context);
    line +=
        "  user file " + std::to_string(userFileBytes(snapshot)) + " bytes\n";
    context.output.writeOut(line);
  }
  return result;
}

int runRestore(std::span<const std::string_view> arguments,
               CommandContext& context) {
  if (arguments.size() > 1) return kCommandUsage;
  std::optional<unsigned> wanted;
  if (arguments.size() == 1) {
    wanted = typedId(arguments.front());
    if (!wanted) return kCommandUsage;
  }
  FileSystem& fileSystem = context.fileSystem;
  std::vector<unsigned> ids;
  if (Status status = listSnapshots(fileSystem, ids); !status.ok()) {
    errorLine(context, status.message());
    return kCommandFailed;
  }
  if (ids.empty()) {
    errorLine(context, "No snapshot is kept in " +
                           std::string(kSnapshotFolder) + ": nothing restored");
    return kCommandFailed;
  }
  unsigned id = wanted.value_or(ids.back());
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
    errorLine(context, "No snapshot " + std::to_string(id) + " is kept in " +
                           std::string(kSnapshotFolder) + ": nothing restored");
    return kCommandFailed;
  }
  Snapshot snapshot;
  if (Status status = readSnapshot(fileSystem, id, snapshot); !status.ok()) {
    errorLine(context, status.message() + ": nothing restored");
    return kCommandFailed;
  }
  std::vector<std::string> names;
  for (const KeptFile& file : snapshot.files) {
    if (std::optional<std::string> refusal =
            refusedName(fileSystem, snapshot, file)) {
      errorLine(context, "Cannot restore " + snapshotName(id) + ": " +
                             shownText(*refusal, context) +
                             "; nothing restored");
      return kCommandFailed;
    }
    names.push_back(file.name);
  }

  // The survey as it stands now, kept first, so that this restore can be
  // undone in turn.
  SurveyCatalog catalog;
  KnownContent known;
  Status status = ensureExistsWithLine(fileSystem, kCatalogFileName);
  if (status.ok()) status = readCatalog(fileSystem, catalog, &known);
  if (!status.ok()) {
    errorLine(context, status.message() + ": nothing restored");
    return kCommandFailed;
  }
  const int number = snapshot.slot;
  SurveySlot named{"", snapshot.namedMono, snapshot.namedColor, ""};
  KeptCopy kept = keepSnapshot(
      fileSystem, context.clock, SnapshotKind::kRestoredOver, number,
      catalog.slot(number), names, true, "nothing restored", &named);
  if (!kept.status.ok()) {
    errorLine(context, kept.status.message());
    return kCommandFailed;
  }
  std::string undo = "; survey-maint restore " + std::to_string(kept.id) +
                     " puts back what was there";

  SurveySlot& slot = catalog.slot(number);
  slot.description = snapshot.record.description;
  slot.monoPath = snapshot.record.monoPath;
  slot.colorPath = snapshot.record.colorPath;
  bool reread = false;
  if (Status saved = saveSlotChange(fileSystem, catalog, known, number, reread);
      !saved.ok()) {
    errorLine(context, saved.message() + ": nothing restored");
    return kCommandFailed;
  }
  if (reread) {
    context.output.writeOut(savedIntoNewVersionLine(number) + "\n");
  }
  context.output.writeOut("Restored survey " + std::to_string(number) + " in " +
                          std::string(kCatalogFileName) + ": " +
                          shownText(snapshot.record.description, context) +
                          "\n");

  for (const KeptFile& file : snapshot.files) {
    std::string shown = shownText(file.name, context);
    if (!file.missing) {
      if (Status written = replaceWhole(fileSystem, file.name, file.bytes);
          !written.ok()) {
        errorLine(context,
                  shownText(failureLine("write", file.name, written), context) +
                      undo);
        return kCommandFailed;
      }
      context.output.writeOut("Restored " + shown + " (" +
                              std::to_string(file.bytes.size()) + " bytes)\n");
      continue;
    }
    // It was missing: removed again only when the step left it as it
    // leaves a file it makes, empty.
    std::unique_ptr<ReadableFile> now;
    Status opened = fileSystem.openForReading(file.name, now);
    if (!opened.ok()) {
      if (opened.code() == StatusCode::kNotFound) {
        context.output.writeOut("Left " + shown + " missing, as it was\n");
      } else {
        context.output.writeOut("Left " + shown +
                                " as it is: it was missing (" +
                                opened.message() + ")\n");
      }
      continue;
    }
    if (now->size() != 0) {
      context.output.writeOut("Left " + shown +
                              " as it is: it was missing, and now holds " +
                              std::to_string(now->size()) + " bytes\n");
      continue;
    }
    now.reset();
    if (Status removed = fileSystem.removeFile(file.name); !removed.ok()) {
      errorLine(
          context,
          shownText(failureLine("remove", file.name, removed), context) + undo);
      return kCommandFailed;
    }
    context.output.writeOut("Removed " + shown + ": it was missing\n");
  }
  pruneSnapshots(fileSystem, id);
  context.output.writeOut("Snapshot " + std::to_string(id) + " is restored" +
                          undo + "\n");
  return kCommandDone;
}

}  // namespace survey
