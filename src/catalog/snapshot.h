// Snapshots: what a deletion or a new question set is about to destroy,
// kept in the folder SNAPSHOT of the survey folder so that a slip can be
// undone (survey-maint restore). One file a snapshot, SNAPSHOT/nnnnnnnn.SNP,
// numbered upwards; the newest 50 are kept. Its format is in docs/SURVEY.DOC.
#ifndef SURVEY_CATALOG_SNAPSHOT_H_
#define SURVEY_CATALOG_SNAPSHOT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/survey_catalog.h"
#include "files/clock.h"
#include "files/file_system.h"

namespace survey {

// The folder of the snapshots, in the survey folder. The survey door reads
// nothing in it.
inline constexpr std::string_view kSnapshotFolder = "SNAPSHOT";

// How many snapshots are kept; an older one is removed once a step whose
// snapshot is newer has succeeded (pruneSnapshots).
inline constexpr int kSnapshotsKept = 50;

// The highest number of a snapshot, the last that eight digits hold.
inline constexpr unsigned kLastSnapshotNumber = 99999999;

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
  // Its bytes, where they are held in memory: the question file of a set
  // typed (kNotWritten), whose content the program makes, and a snapshot
  // decoded from bytes (decodeSnapshot). A snapshot read from its file
  // (readSnapshot) or written from the files on the disk leaves it empty:
  // its bytes stay in the snapshot file, `size` of them from `offset`,
  // and are read through a fixed buffer as they are used (readKeptBytes).
  std::string bytes;
  // Its permission bits (0777 at most), where the system keeps them: what
  // a restore gives the file when it makes it anew. A snapshot of an
  // earlier version holds none.
  std::optional<unsigned> mode = {};
  // How many bytes it held, and where the first of them stands in the
  // snapshot file.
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

// The bytes of the snapshot file of `snapshot`.
std::string encodeSnapshot(const Snapshot& snapshot);

// Reads `bytes` as a snapshot file into `snapshot`, each file's bytes
// into its `bytes` (size and offset left 0, as encodeSnapshot takes a
// snapshot). Fails, with the reason alone, when they are not one,
// or do not match their own sizes; `snapshot` is then left as it was.
Status decodeSnapshot(std::string_view bytes, Snapshot& snapshot);

// `time` as a snapshot and the history show it: "2026-12-25 09:30:00".
std::string timeText(const LocalTime& time);

// The stored name of the snapshot numbered `id`: "SNAPSHOT/00000017.SNP".
std::string snapshotName(unsigned id);

// The numbers of the snapshots in the folder, lowest (oldest) first; none
// when there is no folder. A name whose extension differs from ".SNP" in
// case alone counts where the file system takes it for that name (as
// Windows does); 00000000.SNP and other names are passed over.
Status listSnapshots(FileSystem& fileSystem, std::vector<unsigned>& ids);

// Reads the snapshot numbered `id`: its lines, with the size and the
// place of each file's bytes, which are passed over unread (each checked
// to end where its size says). A failure tells what, in one line naming
// the file: "Cannot read SNAPSHOT/00000017.SNP: ...". `open`, when given,
// keeps the file open, for readKeptBytes: what it holds stays what was
// read, even where the snapshot is written again meanwhile.
Status readSnapshot(FileSystem& fileSystem, unsigned id, Snapshot& snapshot,
                    std::unique_ptr<ReadableFile>* open = nullptr);

// Reads the bytes of `file` from the snapshot file `from`, through a fixed
// buffer, and hands them to `use` a piece at a time, in order; the first
// failure, of a read or of `use`, ends it and is returned. A snapshot file
// that ends before them fails as changed meanwhile.
Status readKeptBytes(ReadableFile& from, const KeptFile& file,
                     const std::function<Status(std::string_view)>& use);

// Tells in `same` whether the regular file `name` now holds exactly the
// bytes of `file`, kept in the snapshot file `from`: read side by side
// through fixed buffers, and only where the sizes agree. A failure to read
// either is returned as the file system words it.
Status holdsKeptBytes(FileSystem& fileSystem, std::string_view name,
                      ReadableFile& from, const KeptFile& file, bool& same);

// What keeping a step's files came to.
struct KeptCopy {
  // A failure: no snapshot was written, and nothing may be touched. Its
  // message is the line for the operator.
  Status status;
  // The snapshot written; 0 when none was needed, as the step destroys
  // nothing (see keepSnapshot).
  unsigned id = 0;
  // Files that could not be read for the copy, each with its line: none of
  // them may be emptied or replaced.
  std::vector<std::pair<std::string, std::string>> unkept;
  // What the snapshot holds (or would hold, when none was needed), and the
  // files whose access it may not exceed, for bringSnapshotUpToDate.
  Snapshot snapshot;
  std::vector<std::string> originals;
  // For each of `snapshot.files` copied from the disk, what the file was
  // right before its bytes were read: a large file is compared by it at
  // the last look (bringSnapshotUpToDate).
  std::vector<std::optional<FileIdentity>> seen;

  // The line shown in place of emptying `name`, when it was not kept.
  std::optional<std::string> refusal(std::string_view name) const;
};

// Writes a snapshot of slot `slot` before the step `kind`: `record`, and
// each file of `names` with its bytes or the fact that it is missing. A
// name that is not a regular file (the step spares it) is left out. A file
// that cannot be read is left out and listed in `unkept`, unless
// `wholeOrNothing`, when it makes the whole snapshot fail. Each file is
// copied through a fixed buffer, as many bytes as its size said when it
// was opened: bytes the door appends meanwhile wait for the last look
// (bringSnapshotUpToDate), and a file that turns out shorter than its size
// (cut or replaced meanwhile) starts the snapshot over, twice at most,
// then fails as changed meanwhile. The snapshot is
// written whole under a temporary name, flushed, and put in place under the
// number after the highest in the folder, claimed so that no other
// writer's snapshot is replaced (Replacement::claim): where another took
// that number meanwhile, the next is taken. Its folder is then flushed; its
// permissions are no wider than those of SURVEY.DAT and of each file it
// holds (FileSystem::beginCopy). At kLastSnapshotNumber no snapshot is
// written. Nothing is pruned: the step calls pruneSnapshots once it has
// succeeded. `outcome`, when not empty, ends the line of a failure:
// "nothing is emptied".
// `named` is the record whose paths name the bulletins among `names`, when
// it is not `record`.
//
// A deletion or a question entry that would destroy nothing keeps no
// snapshot (`id` 0), so that the ones kept are of something: every file
// of `names` is missing or empty, and `record` holds nothing
// (recordHoldsNothing). A restore always keeps its own.
KeptCopy keepSnapshot(FileSystem& fileSystem, Clock& clock, SnapshotKind kind,
                      int slot, const SurveySlot& record,
                      std::span<const std::string> names, bool wholeOrNothing,
                      std::string_view outcome,
                      const SurveySlot* named = nullptr);

// Removes the oldest snapshots beyond the newest kSnapshotsKept, each the
// entry of the folder itself (a link is removed, never the file it names),
// after a step has succeeded: a step that fails costs no snapshot.
// `spared`, the snapshot a restore put back, counts among those kept but is
// never removed. A snapshot that cannot be removed stays, and is tried
// again the next time.
void pruneSnapshots(FileSystem& fileSystem, unsigned spared = 0);

// Writes `snapshot` as a new snapshot, as keepSnapshot writes one, its
// time taken from `clock` and its permissions no wider than those of each
// of `originals`; a failure's line ends in `outcome`, when not empty.
KeptCopy keepSnapshotOf(FileSystem& fileSystem, Clock& clock, Snapshot snapshot,
                        std::vector<std::string> originals,
                        std::string_view outcome);

// Right before the step empties or replaces the file `name`, which `kept`
// holds: looks at it again and, when it no longer holds what was kept (the
// survey door appended an answer since the copy, say), writes the snapshot
// again under its number with the file as it now is, the other files'
// bytes copied from the snapshot as it stands (one is written, under a new
// number, when none was needed before). A file of up to
// kComparedByteForByte bytes is compared byte for byte with its copy; a
// larger one by its identity (FileIdentity: the file, its size and the
// time of its last change to the nanosecond), so that the look does not
// read it again. A file `kept` does not hold is left alone. A failure, to
// read the file or to write the snapshot, tells why in one line; the file
// must then not be touched.
Status bringSnapshotUpToDate(FileSystem& fileSystem, Clock& clock,
                             KeptCopy& kept, std::string_view name);

// The size up to which a kept file is compared byte for byte at its last
// look; a larger one is compared by its identity.
inline constexpr std::uint64_t kComparedByteForByte = std::uint64_t{1} << 20;

// Removes the snapshot numbered `id`, whose step turned out to change
// nothing.
Status discardSnapshot(FileSystem& fileSystem, unsigned id);

// True when the record `record` of slot `slot` holds nothing that a
// restore would need: its description is empty or "None", and its paths
// are blank, or the MONO path is "None" (the default paths) and the COLOR
// path blank, or they are the slot's default paths.
bool recordHoldsNothing(const SurveySlot& record, int slot);

// True when a step over `record` of slot `slot` and the files `names`
// would destroy nothing, and so keep no snapshot: each file is missing,
// empty or no regular file, and recordHoldsNothing. A file that cannot be
// looked at counts as holding something.
bool stepDestroysNothing(FileSystem& fileSystem, const SurveySlot& record,
                         int slot, std::span<const std::string> names);

// How a step is to use a file it keeps first.
enum class StepUse {
  kEmptied,   // Cut to zero bytes (a deletion's files, the user file).
  kReplaced,  // Replaced whole (SURVEY.DAT, the question file).
};

// The look a step takes before its snapshot, so that it stops before
// anything is touched rather than half-way: success when the file `name`
// could now be read for the copy and then be used as `use` says.
// Otherwise the failure with its line: "Cannot read NAME: ...", "Cannot
// empty NAME: ...", "Cannot write NAME: ...". A file to be emptied that is
// missing, even in a missing folder, or is no regular file, holds nothing
// to lose and passes (emptying it then says what it says); one to be
// replaced must be one that a replacement could be begun for. Nothing is
// changed: the replacement is begun and abandoned at once, which is how
// each file system tells whether it would go ahead (a read-only file, a
// folder that may not be written, on Windows a file held open by the
// survey door).
Status lookBeforeStep(FileSystem& fileSystem, std::string_view name,
                      StepUse use);

// Success when a snapshot holding copies of `originals` could now be
// written in SNAPSHOT: the folder is made when missing, and a copy is
// begun and abandoned. Otherwise the failure with its line, as
// keepSnapshot words it.
Status snapshotMayBeWritten(FileSystem& fileSystem,
                            std::span<const std::string> originals);

// The files a deletion of `slot` (numbered `number`, named as the survey
// list names it) empties, in order: the MONO and COLOR bulletins that name
// a file and no protected one (protectedFileNamed), the question file and
// the user file unless either stands for a protected file other than the
// slot's own two.
std::vector<std::string> filesOfDeletion(FileSystem& fileSystem,
                                         const SurveySlot& slot, int number);

}  // namespace survey

#endif  // SURVEY_CATALOG_SNAPSHOT_H_
