// The restore of a snapshot: the survey as it stands kept first, then the
// record put back into SURVEY.DAT and each kept file put back. The command
// `survey-maint restore` prints what it did.
#ifndef SURVEY_UNDO_RESTORE_H_
#define SURVEY_UNDO_RESTORE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalog/survey_catalog.h"
#include "files/clock.h"
#include "files/file_system.h"

namespace survey {

// What a restore did with one kept file.
struct RestoredFile {
  enum class Action {
    kWritten,      // Put back whole: `bytes` bytes.
    kLeftMissing,  // It was missing, and is still.
    kLeftAsItIs,   // It was missing, and now holds `bytes` bytes, or could
                   // not be opened: `reason`.
    kRemoved,      // It was missing, and the step had left it empty.
    kUnchanged,    // It already held the snapshot's `bytes` bytes.
  };
  std::string name;
  Action action = Action::kWritten;
  std::size_t bytes = 0;
  // Why a file that was missing could not be opened, when that is why it
  // is left as it is.
  std::string reason;
};

// What a restore came to.
struct RestoreOutcome {
  // Success, or the failure whose message is the line for the operator
  // (standard error). Everything listed below was done before it.
  Status status;
  // The lines of the failure, one for each file that refused where the
  // checks before the writes failed.
  std::vector<std::string> errorLines;
  unsigned id = 0;      // The snapshot restored (0 when none was chosen).
  unsigned undoId = 0;  // The restore's own snapshot, once written.
  int slot = 0;
  // Whether the record went into SURVEY.DAT, and whether into a version
  // written elsewhere meanwhile.
  bool recordRestored = false;
  bool savedIntoNewVersion = false;
  std::string description;
  std::vector<RestoredFile> files;
};

// Puts the snapshot `wanted` (the newest without one) back, in two
// phases. The checks write nothing: the record must hold no comma, CR, LF
// or NUL (which would end a field of SURVEY.DAT), every file must be one
// its slot would use, and each target must be readable, for the restore's
// own snapshot, and replaceable; every file that fails is named in
// `errorLines`. Then the writes: a snapshot of the survey as it stands
// (kRestoredOver), so that the restore can be undone in turn, the record
// into SURVEY.DAT (saved as an edit is, over what the file holds now), and
// each kept file, but one that already holds the snapshot's bytes, which
// is left alone. Right before a file is replaced it is read once more;
// when another program changed it since the own snapshot copied it, that
// snapshot is written again, under its number, with the file as it now
// is. A file that was missing is removed only when it is now an empty
// regular file. A failure among the writes names the own snapshot. Once
// every write succeeded, the oldest snapshots beyond kSnapshotsKept are
// pruned, never the one restored.
RestoreOutcome restoreSnapshot(FileSystem& fileSystem, Clock& clock,
                               std::optional<unsigned> wanted);

}  // namespace survey

#endif  // SURVEY_UNDO_RESTORE_H_
