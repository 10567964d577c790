// The snapshot file: what a step is about to destroy, its lines and each
// kept file's bytes, written and read through fixed buffers so that a
// snapshot of any size is never held in memory. The format is in
// docs/SURVEY.DOC, section 15.
#ifndef SURVEY_UNDO_SNAPSHOT_FORMAT_H_
#define SURVEY_UNDO_SNAPSHOT_FORMAT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/survey_catalog.h"
#include "files/clock.h"
#include "files/file_system.h"

namespace survey {

// What the step that a snapshot precedes does.
enum class SnapshotKind {
  kDeleted,            // A deletion empties the slot's files.
  kQuestionsReplaced,  // Question entry replaces the question file.
  kRestoredOver,       // A restore puts an older snapshot back.
  // A question set typed whose question file could not be written: the
  // question file it would have written and the user file emptied, which
  // a restore writes as question entry would have.
  kNotWritten,
  // An edit replaces the texts of the question file and the record,
  // keeping the tallies.
  kEdited,
};

// "deleted", "questions replaced", "restored over", "not written",
// "edited": as the snapshot file and the history name the kind.
std::string_view kindName(SnapshotKind kind);

// One file of the step: its name as stored, and its bytes, or the fact
// that it was missing.
struct KeptFile {
  std::string name;
  bool missing = false;
  // Its bytes, where the program makes them (the question file of a set
  // typed, kNotWritten); otherwise they stay in the snapshot file, `size`
  // of them from `offset`, read as they are used (readKeptBytes).
  std::string bytes;
  // Its permission bits (0777 at most), where the system keeps them: what
  // a restore gives the file when it makes it anew. A snapshot of an
  // earlier version holds none.
  std::optional<unsigned> mode = {};
  std::uint64_t size = 0;
  std::uint64_t offset = 0;

  bool operator==(const KeptFile&) const = default;
};

struct Snapshot {
  SnapshotKind kind = SnapshotKind::kDeleted;
  LocalTime time;
  int slot = 1;  // 1 to 10.
  // The slot's record: description, MONO and COLOR path (no base name).
  SurveySlot record;
  // The MONO and COLOR paths that name the bulletins among `files`: the
  // record's own, but in a restore's snapshot those of the record it put
  // back. A restore writes no bulletin that they do not name.
  std::string namedMono, namedColor;
  std::vector<KeptFile> files;

  bool operator==(const Snapshot&) const = default;
};

// `time` as a snapshot and the history show it: "2026-12-25 09:30:00".
std::string timeText(const LocalTime& time);

// Where the bytes of a kept file come from as a snapshot is written.
enum class KeptSource {
  kGiven,     // Its `bytes`, held in memory.
  kDisk,      // The file itself, opened by its name.
  kSnapshot,  // The snapshot written before, `size` bytes from `offset`.
};

// Writes the snapshot file of `snapshot` through `sink`, setting each
// file's size and offset as written; `sources` says where each file's
// bytes come from (kGiven where it is shorter). A file from the disk has
// its identity taken first (into `seen`, when given) and its size from the
// open file; one missing is written as missing. `old`, named `oldName`, is
// the snapshot file a kSnapshot file is copied out of. A failure of a file
// read comes with its line ("Cannot read NAME: ..."), and `sinkFailed`
// false; a failure of `sink` comes bare, and `sinkFailed` true.
Status writeSnapshotFile(const std::function<Status(std::string_view)>& sink,
                         Snapshot& snapshot,
                         std::span<const KeptSource> sources, FileSystem* disk,
                         ReadableFile* old, std::string_view oldName,
                         std::vector<std::optional<FileIdentity>>* seen,
                         bool& sinkFailed);

// Reads the snapshot file `file` into `snapshot`: its lines, with the
// size and place of each file's bytes, which are passed over unread (each
// checked to end where its size says). Fails with the reason alone when it
// is no snapshot, or departs from its own record of sizes; `snapshot` is
// then left as it was.
Status readSnapshotFile(ReadableFile& file, Snapshot& snapshot);

// Hands the bytes of `file`, kept in the snapshot file `from`, to `use` a
// piece at a time, in order, through a fixed buffer; the first failure,
// of a read or of `use`, ends it and is returned. A snapshot file that
// ends before them fails as changed meanwhile.
Status readKeptBytes(ReadableFile& from, const KeptFile& file,
                     const std::function<Status(std::string_view)>& use);

// Tells in `same` whether the regular file `name` now holds exactly the
// bytes of `file`, kept in `from`: read side by side through fixed
// buffers, and only where the sizes agree. A failure to read either is
// returned as the file system words it.
Status holdsKeptBytes(FileSystem& fileSystem, std::string_view name,
                      ReadableFile& from, const KeptFile& file, bool& same);

// The failure of a file that turned out other than it was while it was
// read: "it was changed meanwhile", of code kChangedElsewhere.
Status changedWhileRead();

}  // namespace survey

#endif  // SURVEY_UNDO_SNAPSHOT_FORMAT_H_
