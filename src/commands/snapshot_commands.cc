#include "commands/snapshot_commands.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "undo/restore.h"
#include "undo/step.h"
#include "catalog/slot_names.h"
#include "undo/snapshot_folder.h"
#include "catalog/survey_catalog.h"
#include "files/failure_line.h"

namespace survey {
namespace {

// The blanks between two columns.
constexpr std::size_t kGap = 2;

void errorLine(CommandContext& context, std::string_view line) {
  context.output.writeError(std::string(line) + "\n");
}

std::string sizeText(std::uint64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The user file of `outline`'s slot as the list shows it: its bytes,
// "missing", or "-" where it was not kept. A bulletin's name may end in
// .USR too.
std::string userFileCell(const SnapshotOutline& outline) {
  const std::string own = slotFileNames(outline.slot).userFile;
  for (const ListedFile& file : outline.files) {
    if (file.name == own) {
      return file.missing ? "missing" : std::to_string(file.bytes);
    }
  }
  return "-";
}

// "1234 bytes in 2 snapshots", with the size in MiB or GiB beside a large
// total: "53687091200 bytes (50.0 GiB) in 50 snapshots".
std::string totalText(std::uint64_t bytes, std::size_t count) {
  std::string text = sizeText(bytes);
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes >= kMiB) {
    bool gib = bytes >= (kMiB << 10);
    std::uint64_t tenths = bytes * 10 / (gib ? kMiB << 10 : kMiB);
    text += " (" + std::to_string(tenths / 10) + "." +
            std::to_string(tenths % 10) + (gib ? " GiB)" : " MiB)");
  }
  return text + " in " + std::to_string(count) +
         (count == 1 ? " snapshot" : " snapshots");
}

// A table: rows of cells already shown, the first its header.
using Table = std::vector<std::vector<std::string>>;

// Widens `widths` to fit each column of `table` but its last, which is
// not filled.
void widenFor(const Table& table, std::vector<std::size_t>& widths) {
  for (const std::vector<std::string>& row : table) {
    if (widths.size() + 1 < row.size()) widths.resize(row.size() - 1, 0);
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      widths[i] = std::max(widths[i], textColumns(row[i]));
    }
  }
}

// The lines of `table`, each column filled to its width (right-aligned
// where `right` says so) and kGap blanks apart; a line ends with its last
// cell that is not empty, as it is stored, so that no blanks are added at
// its end. The header is in bold where colour is wanted.
std::string tableLines(const Table& table,
                       const std::vector<std::size_t>& widths,
                       const std::vector<bool>& right,
                       const CommandContext& context) {
  std::string lines;
  for (std::size_t r = 0; r < table.size(); ++r) {
    const std::vector<std::string>& row = table[r];
    std::size_t last = row.size();
    while (last > 0 && row[last - 1].empty()) --last;
    std::string line;
    for (std::size_t i = 0; i < last; ++i) {
      if (i > 0) line.append(kGap, ' ');
      if (i + 1 == last) {
        line += row[i];
      } else if (i < right.size() && right[i]) {
        line += rightAligned(row[i], widths[i]);
      } else {
        line += leftAligned(row[i], widths[i]);
      }
    }
    lines += (r == 0 ? emphasised(line, context) : line) + "\n";
  }
  return lines;
}

int listHistory(const std::vector<unsigned>& ids, CommandContext& context) {
  if (ids.empty()) {
    context.output.writeOut("No snapshots are kept in " +
                            std::string(kSnapshotFolder) + ".\n");
    return kCommandDone;
  }
  Table table = {
      {"ID", "Time", "Survey", "Kind", "User bytes", "Size", "Description"}};
  std::string errors;
  // What SNAPSHOT holds, a damaged snapshot's bytes too: a board with a
  // large bulletin keeps a copy of it at every step.
  std::uint64_t total = 0;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    // Its lines alone are read; the bytes it keeps are passed over.
    Snapshot snapshot;
    std::unique_ptr<ReadableFile> open;
    if (Status status = readSnapshot(context.fileSystem, *it, snapshot, &open);
        !status.ok()) {
      errors += status.message() + "\n";
      if (context.fileSystem.openForReading(snapshotName(*it), open).ok()) {
        total += open->size();
      }
      continue;
    }
    total += open->size();
    const SnapshotOutline outline = outlineOf(*it, snapshot);
    table.push_back({std::to_string(outline.id), timeText(outline.time),
                     std::to_string(outline.slot),
                     std::string(kindName(outline.kind)), userFileCell(outline),
                     std::to_string(open->size()),
                     shownText(outline.record.description, context)});
  }
  if (table.size() > 1) {
    std::vector<std::size_t> widths;
    widenFor(table, widths);
    context.output.writeOut(tableLines(
        table, widths, {true, false, true, false, true, true}, context));
  }
  context.output.writeOut(std::string(kSnapshotFolder) + " holds " +
                          totalText(total, ids.size()) + "\n");
  if (errors.empty()) return kCommandDone;
  context.output.writeError(errors);
  return kCommandFailed;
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

// Whether `ids` holds `id`.
bool holds(const std::vector<unsigned>& ids, unsigned id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

SnapshotOutline outlineOf(unsigned id, const Snapshot& snapshot) {
  SnapshotOutline outline{
      id, snapshot.kind, snapshot.time, snapshot.slot, snapshot.record, {}};
  for (const KeptFile& file : snapshot.files) {
    outline.files.push_back({file.name, file.missing, file.size});
  }
  return outline;
}

int previewSnapshot(const SnapshotOutline& outline, CommandContext& context) {
  std::string errors;
  // The record as it stands: a missing SURVEY.DAT is none, as the restore
  // makes the file before it writes the record.
  SurveyCatalog catalog;
  const Status read = readCatalog(context.fileSystem, catalog);
  std::string standing = "In " + std::string(kCatalogFileName);
  if (read.code() == StatusCode::kNotFound) {
    standing = std::string(kCatalogFileName) + " is missing";
  } else if (!read.ok()) {
    standing = std::string(kCatalogFileName) + " cannot be read";
    errors += read.message() + "\n";
  }
  const SurveySlot& kept = outline.record;
  const SurveySlot& now = catalog.slot(outline.slot);
  auto field = [&](const std::string& text) {
    return read.ok() ? shownText(text, context) : std::string();
  };
  const Table record = {
      {"Record", "In the snapshot", standing},
      {"Description", shownText(kept.description, context),
       field(now.description)},
      {"MONO path", shownText(kept.monoPath, context), field(now.monoPath)},
      {"COLOR path", shownText(kept.colorPath, context), field(now.colorPath)},
  };

  Table files = {{"File", "In the snapshot", "Now"}};
  for (const ListedFile& file : outline.files) {
    std::string size = "missing";
    std::unique_ptr<ReadableFile> opened;
    Status status = context.fileSystem.openForReading(file.name, opened);
    if (status.ok()) {
      size = sizeText(opened->size());
    } else if (status.code() != StatusCode::kNotFound) {
      size = "cannot be read";
      errors += failureLine("read", file.name, status) + "\n";
    }
    files.push_back({shownText(file.name, context),
                     file.missing ? "missing" : sizeText(file.bytes), size});
  }

  // Both tables in the same columns, so that the record and the files
  // read as one.
  std::vector<std::size_t> widths;
  widenFor(record, widths);
  if (outline.files.empty()) files.clear();
  widenFor(files, widths);
  std::string out =
      emphasised("Snapshot " + std::to_string(outline.id) + ":", context) +
      " survey " + std::to_string(outline.slot) + ", " +
      std::string(kindName(outline.kind)) + ", " + timeText(outline.time) +
      "\n\n";
  out += tableLines(record, widths, {}, context) + "\n";
  out += files.empty() ? "It keeps no file.\n"
                       : tableLines(files, widths, {}, context);
  context.output.writeOut(out);
  if (errors.empty()) return kCommandDone;
  context.output.writeError(errors);
  return kCommandFailed;
}

int runHistory(std::span<const std::string_view> arguments,
               CommandContext& context) {
  if (arguments.size() > 1 ||
      (arguments.size() == 1 && arguments.front().starts_with('-'))) {
    return kCommandUsage;
  }
  std::optional<unsigned> wanted;
  if (arguments.size() == 1) {
    wanted = typedId(arguments.front());
    if (!wanted) return noSuchSnapshot(arguments.front(), context);
  }
  std::vector<unsigned> ids;
  if (Status status = listSnapshots(context.fileSystem, ids); !status.ok()) {
    errorLine(context, status.message());
    return kCommandFailed;
  }
  if (!wanted) return listHistory(ids, context);
  if (!holds(ids, *wanted)) return noSuchSnapshot(arguments.front(), context);
  Snapshot snapshot;
  if (Status status = readSnapshot(context.fileSystem, *wanted, snapshot);
      !status.ok()) {
    errorLine(context, status.message());
    return kCommandFailed;
  }
  return previewSnapshot(outlineOf(*wanted, snapshot), context);
}

int runRestore(std::span<const std::string_view> arguments,
               CommandContext& context) {
  if (arguments.size() > 1) return kCommandUsage;
  std::optional<unsigned> wanted;
  if (arguments.size() == 1) {
    if (arguments.front().starts_with('-')) return kCommandUsage;
    wanted = typedId(arguments.front());
    // A folder that cannot be listed is left to the restore to tell.
    std::vector<unsigned> ids;
    if (!wanted ||
        (listSnapshots(context.fileSystem, ids).ok() && !holds(ids, *wanted))) {
      return noSuchSnapshot(arguments.front(), context);
    }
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
        } else if (file.reason == kSymbolicLink) {
          context.output.writeOut("Left " + shown +
                                  " as it is: it is now a link\n");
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
                          " is restored" + undoLine(outcome.undoId) + "\n");
  return kCommandDone;
}

}  // namespace survey
