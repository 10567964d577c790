#include "commands/snapshot_commands.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/slot_names.h"
#include "catalog/survey_catalog.h"
#include "files/failure_line.h"
#include "questions/question_file_reader.h"
#include "text/char_width.h"
#include "text/number_text.h"
#include "undo/restore.h"
#include "undo/snapshot_folder.h"
#include "undo/step.h"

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
// not filled, as its cells take columns in `charset`.
void widenFor(const Table& table, Charset charset,
              std::vector<std::size_t>& widths) {
  for (const std::vector<std::string>& row : table) {
    if (widths.size() + 1 < row.size()) widths.resize(row.size() - 1, 0);
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      widths[i] = std::max(widths[i], textColumns(row[i], charset));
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
        line += rightAligned(row[i], widths[i], context.output.charset());
      } else {
        line += leftAligned(row[i], widths[i], context.output.charset());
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
    widenFor(table, context.output.charset(), widths);
    context.output.writeOut(tableLines(
        table, widths, {true, false, true, false, true, true}, context));
  }
  context.output.writeOut(std::string(kSnapshotFolder) + " holds " +
                          totalText(total, ids.size()) + "\n");
  if (errors.empty()) return kCommandDone;
  context.output.writeError(errors);
  return kCommandFailed;
}

// Whether `ids` holds `id`.
bool holds(const std::vector<unsigned>& ids, unsigned id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A text of the record, or of the question file (where a comma stands as
// the comma substitute), as the history shows it.
std::string shownStored(const std::optional<std::string>& text, bool question,
                        bool response, const CommandContext& context) {
  if (!text) return response ? "(no such response)" : "(no such question)";
  return shownText(question ? restoredCommas(*text) : *text, context);
}

// The texts that differ between `snapshot` and the files now, each on a
// "was:" and a "now:" line under its place: the record beside `record`
// (SURVEY.DAT's, an empty one where it is missing, none where it cannot
// be read), the kept question file beside the slot's question file as it
// stands. Tallies are not compared. Nothing where either question file
// cannot be read.
std::string textLines(const Snapshot& snapshot,
                      std::optional<SurveySlot> record, ReadableFile& source,
                      const CommandContext& context) {
  QuestionFileContent kept, now;
  if (!keptQuestions(snapshot, source, kept).ok()) return {};
  const std::string name = slotFileNames(snapshot.slot).questionFile;
  if (Status read = readQuestionFile(context.fileSystem, name, now);
      !read.ok() && read.code() != StatusCode::kNotFound) {
    return {};
  }
  const std::vector<TextDifference> differences = textDifferences(
      snapshot.record, record.value_or(snapshot.record), kept, now);
  if (differences.empty()) return record ? "\nNo text differs.\n" : "";
  std::string lines = "\n" + emphasised("Texts that differ:", context) + "\n";
  for (const TextDifference& difference : differences) {
    const bool question = difference.where.starts_with("Question");
    const bool response =
        difference.where.find("response") != std::string::npos;
    // An empty text leaves its line without a blank at its end.
    auto line = [&](std::string_view label,
                    const std::optional<std::string>& text) {
      const std::string shown = shownStored(text, question, response, context);
      return "  " + std::string(label) + (shown.empty() ? "" : " ") + shown +
             "\n";
    };
    lines += difference.where + "\n" + line("was:", difference.was) +
             line("now:", difference.now);
  }
  return lines;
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

// The table of `outline`'s files, the size each keeps beside the size it
// has now; a note in `notes` for each whose bytes a restore drops, and for
// an edit's undo (`undo`); a line in `errors` for each that cannot be read.
Table fileTable(const SnapshotOutline& outline, const EditUndo& undo,
                std::string& notes, std::string& errors,
                CommandContext& context) {
  const SlotFileNames names = slotFileNames(outline.slot);
  Table files = {{"File", "In the snapshot", "Now"}};
  for (const ListedFile& file : outline.files) {
    std::string size = "missing";
    std::unique_ptr<ReadableFile> opened;
    Status status = context.fileSystem.openForReading(file.name, opened);
    if (status.ok()) {
      size = sizeText(opened->size());
      // The bytes that a file put back whole loses: the door's answers
      // to a newer question set, say. A refused restore loses none.
      const bool putBackWhole =
          undo.refusal.empty() &&
          (!undo.textsOnly ||
           (file.name != names.questionFile && file.name != names.userFile));
      if (putBackWhole && !file.missing && opened->size() > file.bytes) {
        notes += "A restore drops the " + sizeText(opened->size()) + " that " +
                 shownText(file.name, context) + " holds now, more than the " +
                 sizeText(file.bytes) +
                 " kept: the restore's own snapshot keeps them.\n";
      }
    } else if (status.code() != StatusCode::kNotFound) {
      size = "cannot be read";
      errors += failureLine("read", file.name, status) + "\n";
    }
    files.push_back({shownText(file.name, context),
                     file.missing ? "missing" : sizeText(file.bytes), size});
  }
  if (!undo.refusal.empty()) {
    notes +=
        "A restore is refused: " + shownText(undo.refusal, context) + ".\n";
  } else if (undo.textsOnly) {
    notes +=
        "A restore puts back the snapshot's record and texts over the "
        "tallies " +
        names.questionFile + " holds now, and keeps " + names.userFile +
        " as it is.\n";
  }

  return files;
}

int previewSnapshot(const SnapshotOutline& outline, const Snapshot& snapshot,
                    ReadableFile& source, CommandContext& context) {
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

  // An edit is undone over the tallies counted since, the user file kept.
  EditUndo undo;
  if (outline.kind == SnapshotKind::kEdited) {
    undo = planEditUndo(context.fileSystem, snapshot, source);
  }
  std::string notes;
  Table files = fileTable(outline, undo, notes, errors, context);
  // Both tables in the same columns, so that the record and the files
  // read as one.
  std::vector<std::size_t> widths;
  widenFor(record, context.output.charset(), widths);
  if (outline.files.empty()) files.clear();
  widenFor(files, context.output.charset(), widths);
  std::string out =
      emphasised("Snapshot " + std::to_string(outline.id) + ":", context) +
      " survey " + std::to_string(outline.slot) + ", " +
      std::string(kindName(outline.kind)) + ", " + timeText(outline.time) +
      "\n\n";
  out += tableLines(record, widths, {}, context) + "\n";
  out += files.empty() ? "It keeps no file.\n"
                       : tableLines(files, widths, {}, context);
  std::optional<SurveySlot> standingRecord;
  if (read.ok()) standingRecord = now;
  if (read.code() == StatusCode::kNotFound) standingRecord = SurveySlot();
  out += textLines(snapshot, standingRecord, source, context);
  if (!notes.empty()) out += "\n" + notes;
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
    wanted = snapshotIdIn(arguments.front());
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
  std::unique_ptr<ReadableFile> source;
  if (Status status =
          readSnapshot(context.fileSystem, *wanted, snapshot, &source);
      !status.ok()) {
    errorLine(context, status.message());
    return kCommandFailed;
  }
  return previewSnapshot(outlineOf(*wanted, snapshot), snapshot, *source,
                         context);
}

// The line that tells what the restore `outcome` did with `file`.
std::string restoredFileLine(const RestoreOutcome& outcome,
                             const RestoredFile& file,
                             CommandContext& context) {
  using Action = RestoredFile::Action;
  const std::string shown = shownText(file.name, context);
  switch (file.action) {
    case Action::kWritten: {
      std::string line =
          "Restored " + shown + " (" + std::to_string(file.bytes) + " bytes";
      if (outcome.textsOnly &&
          file.name == slotFileNames(outcome.slot).questionFile) {
        line += ": the snapshot's texts over the tallies counted since";
      }
      line += ")";
      // What the door wrote since the snapshot goes, kept in the
      // restore's own.
      if (file.dropped != 0) {
        line += ", dropping the " + sizeText(file.dropped) +
                " it held: snapshot " + std::to_string(outcome.undoId) +
                " keeps them";
      }
      return line;
    }
    case Action::kKept:
      return "Kept " + shown + " as it is (" + sizeText(file.bytes) +
             "): the answers given since the edit stay";
    case Action::kLeftMissing:
      return "Left " + shown + " missing, as it was";
    case Action::kLeftAsItIs:
      if (file.reason.empty()) {
        return "Left " + shown + " as it is: it was missing, and now holds " +
               std::to_string(file.bytes) + " bytes";
      }
      if (file.reason == kSymbolicLink) {
        return "Left " + shown + " as it is: it is now a link";
      }
      return "Left " + shown + " as it is: it was missing (" + file.reason +
             ")";
    case Action::kRemoved:
      return "Removed " + shown + ": it was missing";
    case Action::kUnchanged:
      return "Left " + shown + " as it is: it holds the " +
             std::to_string(file.bytes) + " bytes kept already";
  }
  return {};
}

int runRestore(std::span<const std::string_view> arguments,
               CommandContext& context) {
  if (arguments.size() > 1) return kCommandUsage;
  std::optional<unsigned> wanted;
  if (arguments.size() == 1) {
    if (arguments.front().starts_with('-')) return kCommandUsage;
    wanted = snapshotIdIn(arguments.front());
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
  if (outcome.unchanged) {
    context.output.writeOut(
        "Nothing to restore: survey " + std::to_string(outcome.slot) +
        " already holds what snapshot " + std::to_string(outcome.id) +
        " keeps" + (outcome.textsOnly ? " (its record and every text)" : "") +
        "\n");
    return kCommandDone;
  }
  for (const RestoredFile& file : outcome.files) {
    context.output.writeOut(restoredFileLine(outcome, file, context) + "\n");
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
