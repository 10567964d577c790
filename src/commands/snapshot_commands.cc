#include "commands/snapshot_commands.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/restore.h"
#include "catalog/slot_names.h"
#include "catalog/snapshot.h"
#include "catalog/survey_catalog.h"

namespace survey {
namespace {

// How many bytes the user file of `snapshot`'s slot held: 0 when it was
// missing or not kept. A bulletin's name may end in .USR too.
std::size_t userFileBytes(const Snapshot& snapshot) {
  const std::string own = slotFileNames(snapshot.slot).userFile;
  for (const KeptFile& file : snapshot.files) {
    if (file.name == own) return file.bytes.size();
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
  RestoreOutcome outcome =
      restoreSnapshot(context.fileSystem, context.clock, wanted);
  if (outcome.savedIntoNewVersion) {
    context.output.writeOut(savedIntoNewVersionLine(outcome.slot) + "\n");
  }
  if (outcome.recordRestored) {
    context.output.writeOut("Restored survey " + std::to_string(outcome.slot) +
                            " in " + std::string(kCatalogFileName) + ": " +
                            shownText(outcome.description, context) + "\n");
  }
  using Action = RestoredFile::Action;
  for (const RestoredFile& file : outcome.files) {
    std::string shown = shownText(file.name, context);
    switch (file.action) {
      case Action::kWritten:
        context.output.writeOut("Restored " + shown + " (" +
                                std::to_string(file.bytes) + " bytes)\n");
        break;
      case Action::kLeftMissing:
        context.output.writeOut("Left " + shown + " missing, as it was\n");
        break;
      case Action::kLeftAsItIs:
        if (file.reason.empty()) {
          context.output.writeOut("Left " + shown +
                                  " as it is: it was missing, and now holds " +
                                  std::to_string(file.bytes) + " bytes\n");
        } else {
          context.output.writeOut("Left " + shown +
                                  " as it is: it was missing (" + file.reason +
                                  ")\n");
        }
        break;
      case Action::kRemoved:
        context.output.writeOut("Removed " + shown + ": it was missing\n");
        break;
      case Action::kUnchanged:
        context.output.writeOut("Left " + shown + " as it is: it holds the " +
                                std::to_string(file.bytes) +
                                " bytes kept already\n");
        break;
    }
  }
  if (!outcome.status.ok()) {
    for (const std::string& line : outcome.errorLines) {
      // Standard error shows a stored name's control bytes itself.
      errorLine(context, line);
    }
    return kCommandFailed;
  }
  context.output.writeOut("Snapshot " + std::to_string(outcome.id) +
                          " is restored" + undoLine(outcome) + "\n");
  return kCommandDone;
}

}  // namespace survey
