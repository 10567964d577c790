// A guarded step: one change of a slot's files and record that can be
// undone. Made from the slot, its record as the load read it, and each
// file with what happens to it; it alone looks at every file first, keeps
// what the change destroys in a snapshot, brings the snapshot up to date
// right before each file changes, makes the changes in order and prunes
// old snapshots once it has succeeded. docs/design.md draws its states.
#ifndef SURVEY_UNDO_STEP_H_
#define SURVEY_UNDO_STEP_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/protected_files.h"
#include "catalog/survey_catalog.h"
#include "files/clock.h"
#include "files/file_system.h"
#include "undo/snapshot_format.h"

namespace survey {

// What happened to one file of a step.
struct StepFileResult {
  enum class Action {
    kChanged,      // Emptied, replaced or put back: `bytes` bytes now.
    kSpared,       // Passed over with its line.
    kFailed,       // Its change failed; the line says why.
    kUnchanged,    // Left alone: it holds what it is to hold already.
    kLeftMissing,  // To be removed, and missing already.
    kLeftAsItIs,   // To be removed, but it holds `bytes` bytes, or could
                   // not be opened: `reason`.
    kRemoved,      // Removed, as it was empty.
  };
  std::string name;
  Action action = Action::kChanged;
  std::uint64_t bytes = 0;
  std::string reason;
};

// What a step came to.
struct StepOutcome {
  // Success, or the failure that stopped it, its line the message.
  Status status;
  // The lines that refused the step before anything was written, each
  // ending with the step's outcome ("nothing is emptied"), in order.
  std::vector<std::string> refusals;
  // The lines of the files passed over or failed while the step went on,
  // in the order of the files.
  std::vector<std::string> notices;
  std::vector<StepFileResult> files;
  // Its snapshot, 0 when none is kept (a step that destroys nothing).
  unsigned snapshot = 0;
  // The snapshot of what the step would have written, kept when it
  // failed before it changed anything (keepIntended), and the failure
  // that kept it from being written.
  unsigned intended = 0;
  Status intendedStatus;
  // Whether any file or the record was changed, and whether the record.
  bool changed = false;
  bool recordSaved = false;
  // Whether the record was saved into a version of SURVEY.DAT written
  // elsewhere meanwhile.
  bool savedIntoNewVersion = false;
};

class GuardedStep {
 public:
  // Writes the new content of a replaced file, right after its last look.
  using Write = std::function<Status()>;
  // Saves the record; `reread` tells whether into a version written
  // elsewhere meanwhile.
  using SaveRecord = std::function<Status(bool& reread)>;

  // A step of kind `kind` over slot `slot`, whose record as the load read
  // it is `record`; `outcome` ends each refusal's line ("nothing is
  // emptied"), when not empty.
  GuardedStep(FileSystem& fileSystem, Clock& clock, SnapshotKind kind, int slot,
              const SurveySlot& record, std::string outcome);
  ~GuardedStep();
  GuardedStep(const GuardedStep&) = delete;
  GuardedStep& operator=(const GuardedStep&) = delete;

  // The record whose paths name the bulletins among the files, where it
  // is not the one kept (a restore's).
  void nameBulletinsBy(const SurveySlot& named);
  // The snapshot a restore puts back, which pruning never removes.
  void spareSnapshot(unsigned id) { spared_ = id; }
  // The look passes a file to be emptied that is no regular file, or
  // missing in a missing folder: it holds nothing to lose, and its change
  // says what it says. Otherwise a file that cannot be emptied refuses
  // the step.
  void emptiesWhatItCan() { lenient_ = true; }
  // When the step fails before it changes anything, what it would have
  // written is kept in a snapshot of kind kNotWritten, with `record`: each
  // replaced file's intended bytes, each emptied file empty.
  void keepIntended(const SurveySlot& record) {
    keepIntended_ = true;
    intendedRecord_ = record;
  }

  // The changes, in the order they are made. A file that stands for a
  // protected file other than those `exempt` is refused.
  void empty(std::string name, std::vector<ProtectedFile> exempt);
  void replace(std::string name, std::vector<ProtectedFile> exempt, Write write,
               std::string intended = {});
  // Puts `kept`'s bytes, read from the snapshot file `from` (named
  // `fromName`), back in place.
  void putBack(const KeptFile& kept, ReadableFile& from, std::string fromName);
  // A file that was missing: removed only when it is an empty regular file.
  void removeIfEmpty(std::string name);
  // Kept in the snapshot, and left as it is (it holds `bytes` bytes).
  void leaveAlone(std::string name, std::uint64_t bytes,
                  std::optional<std::vector<ProtectedFile>> exempt = {});
  // A file passed over with `line`, neither kept nor looked at.
  void spare(std::string name, std::string line);
  // The record saved, by `save`: the step's commit point, as the door
  // goes by SURVEY.DAT. A change that fails before it puts back every file
  // changed so far; one that fails after it is told with `committed`
  // ("survey 3 is deleted") and the snapshot that holds the file, and the
  // step goes on.
  void saveRecord(SaveRecord save, std::string committed = {});

  // The lines that refuse the step now, none when it may go ahead: the
  // protected files, the look at each file and at SURVEY.DAT where the
  // record is saved, and whether a snapshot can be written. Writes
  // nothing.
  std::vector<std::string> check();

  // Checks again, keeps the snapshot, and makes each change after its
  // last look. A change that fails before the record is saved puts every
  // file changed so far back as the snapshot holds it; where that fails
  // too, the line names what was written and the snapshot that undoes it.
  // Where it stops with nothing changed, its own snapshot is removed
  // again; once it succeeded, old snapshots are pruned.
  StepOutcome run();

 private:
  struct Change;
  struct Kept;
  void findSameFiles();
  bool destroysNothing();
  std::vector<std::string> originals() const;
  Status keep();
  Status bringUpToDate(std::string_view name);
  Status rewrite(std::size_t index);
  Status make(const Change& change, StepOutcome& outcome);
  Status removeIfEmpty(const Change& change, StepFileResult& result,
                       StepOutcome& outcome);
  void keepWhatWasIntended(StepOutcome& outcome);
  Status putBackChanged(StepOutcome& outcome);
  bool holdsBytesOf(std::string_view name) const;

  FileSystem& fileSystem_;
  Clock& clock_;
  SnapshotKind kind_;
  int slot_;
  SurveySlot record_;
  std::optional<SurveySlot> named_;
  std::string outcome_;
  unsigned spared_ = 0;
  bool lenient_ = false;
  std::string committed_;
  std::vector<std::string> changed_;
  bool keepIntended_ = false;
  SurveySlot intendedRecord_;
  std::vector<Change> changes_;
  std::unique_ptr<Kept> kept_;
};

// The size up to which a kept file is compared byte for byte with its
// copy at its last look; a larger one is compared by its identity
// (FileIdentity), so that the look does not read it again.
inline constexpr std::uint64_t kComparedByteForByte = std::uint64_t{1} << 20;

// The end of the line of a step that kept snapshot `id`: "; survey-maint
// restore 12 puts back what was there".
std::string undoLine(unsigned id);

}  // namespace survey

#endif  // SURVEY_UNDO_STEP_H_
