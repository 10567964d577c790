// The commands over the snapshots that a deletion or a new question set
// leaves: `history` lists them, or shows what one holds; `restore` puts one
// back.
#ifndef SURVEY_COMMANDS_SNAPSHOT_COMMANDS_H_
#define SURVEY_COMMANDS_SNAPSHOT_COMMANDS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_line.h"
#include "undo/snapshot_folder.h"

namespace survey {

// One file of a snapshot as the history shows it: its name as stored, and
// its size, or the fact that it was missing.
struct ListedFile {
  std::string name;
  bool missing = false;
  std::uint64_t bytes = 0;
};

// What the history shows of a snapshot: everything but its files' bytes,
// so that a reader of a snapshot's header alone can give it.
struct SnapshotOutline {
  unsigned id = 0;
  SnapshotKind kind = SnapshotKind::kDeleted;
  LocalTime time;
  int slot = 1;
  SurveySlot record;
  std::vector<ListedFile> files;
};

// The outline of `snapshot`, numbered `id`.
SnapshotOutline outlineOf(unsigned id, const Snapshot& snapshot);

// survey-maint history: a header, then one line a snapshot, newest first,
// in aligned columns: its id, the local date and time, the survey, what
// happened ("deleted", "questions replaced", "restored over", "not
// written", "edited"), how many bytes the user file held, and the
// description. A
// snapshot that cannot be read has its line on standard error, and the
// status is 1.
//
// survey-maint history ID: what the snapshot ID holds (previewSnapshot).
// An ID that names no snapshot kept has its line (noSuchSnapshot).
int runHistory(std::span<const std::string_view> arguments,
               CommandContext& context);

// Writes what a restore of `outline`, read as `snapshot` from the open
// snapshot file `source`, would put back beside what stands now: its
// record beside the slot's record in SURVEY.DAT, and each of its files'
// sizes beside the file's size now, or "missing"; then each record field,
// question text and response text that differs on a "was:" and a "now:"
// line (tallies are not compared); then the bytes a restore would drop
// from a file that grew since, and, for an edit's snapshot, that a
// restore keeps the tallies and the user file, or why it is refused.
// Reads only. Where SURVEY.DAT or a file cannot be read, its cell says so
// and its line goes to standard error: the status is then 1.
int previewSnapshot(const SnapshotOutline& outline, const Snapshot& snapshot,
                    ReadableFile& source, CommandContext& context);

// survey-maint restore [ID]: puts the snapshot ID (the newest without one)
// back (restoreSnapshot, undo/restore.h) and says what it did: the
// record, then each kept file, one line each, with the bytes a file held
// beyond those kept and the restore's own snapshot that keeps them. A
// restore that finds everything as the snapshot keeps it says so, writes
// nothing, and is done. Any failure: its line on
// standard error, status 1, the files restored before it listed. An ID
// that names no snapshot kept has its line (noSuchSnapshot).
int runRestore(std::span<const std::string_view> arguments,
               CommandContext& context);

}  // namespace survey

#endif  // SURVEY_COMMANDS_SNAPSHOT_COMMANDS_H_
