// The restore of a snapshot: the survey as it stands kept first, then the
// record put back into SURVEY.DAT and each kept file put back. The command
// `survey-maint restore` prints what it did.
#ifndef SURVEY_UNDO_RESTORE_H_
#define SURVEY_UNDO_RESTORE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/survey_catalog.h"
#include "files/clock.h"
#include "files/file_system.h"
#include "files/known_content.h"
#include "questions/question_file_reader.h"
#include "undo/snapshot_format.h"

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
    kKept,         // The user file an edit's undo keeps: `bytes` bytes.
  };
  std::string name;
  Action action = Action::kWritten;
  std::size_t bytes = 0;
  // Why a file that was missing could not be opened, when that is why it
  // is left as it is.
  std::string reason;
  // Where it grew since the snapshot (the door's answers to a newer
  // question set), the bytes it held, which the restore's own snapshot
  // keeps; 0 otherwise.
  std::uint64_t dropped = 0;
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
  // The files and the record held what the snapshot keeps already:
  // nothing was written, and no snapshot was kept.
  bool unchanged = false;
  // An edit was undone: its texts were put back over the tallies of the
  // question file as it stood, and the user file was left as it is.
  bool textsOnly = false;
  // Whether the record went into SURVEY.DAT, and whether into a version
  // written elsewhere meanwhile.
  bool recordRestored = false;
  bool savedIntoNewVersion = false;
  std::string description;
  std::vector<RestoredFile> files;
};

// Puts the snapshot `wanted` (the newest without one) back, in two
// phases. Without `wanted`, a newest snapshot that a restore kept
// (kRestoredOver) is not restored: the failure names it, and the newest
// that no restore kept. The checks write nothing: the record must hold no
// comma, CR, LF or NUL (which would end a field of SURVEY.DAT), every file
// must be one its slot would use, and each target must be readable, for
// the restore's own snapshot, and replaceable; every file that fails is
// named in `errorLines`. Where the files and the record hold what the
// snapshot keeps already, nothing is written (`unchanged`). Then the
// writes: a snapshot of the survey as it stands (kRestoredOver), so that
// the restore can be undone in turn, the record into SURVEY.DAT (saved as
// an edit is, over what the file holds now), and each kept file, but one
// that already holds the snapshot's bytes, which is left alone. Right
// before a file is replaced it is read once more; when another program
// changed it since the own snapshot copied it, that snapshot is written
// again, under its number, with the file as it now is. A file that was
// missing is removed only when it is now an empty regular file. A failure
// among the writes names the own snapshot. Once every write succeeded, the
// oldest snapshots beyond kSnapshotsKept are pruned, never the one
// restored.
//
// A snapshot of an edit (kEdited) is undone as planEditUndo says: its
// texts over the tallies counted since, the user file as it is, and an own
// snapshot of the kind kEdited.
RestoreOutcome restoreSnapshot(FileSystem& fileSystem, Clock& clock,
                               std::optional<unsigned> wanted);

// One text that a restore would put back in place of another: a field of
// the record, a question's text or a response's, as stored.
struct TextDifference {
  // "Description", "MONO path", "COLOR path", "Question 2",
  // "Question 2, response 3", counted from 1.
  std::string where;
  // The text in the snapshot and in the files now; nullopt where that
  // side has no such question or response.
  std::optional<std::string> was, now;

  bool operator==(const TextDifference&) const = default;
};

// The record fields, question texts and response texts that differ
// between `was` and `now`, in the order of the record and the file;
// tallies are not compared.
std::vector<TextDifference> textDifferences(const SurveySlot& wasRecord,
                                            const SurveySlot& nowRecord,
                                            const QuestionFileContent& was,
                                            const QuestionFileContent& now);

// What the undo of an edit (a snapshot of the kind kEdited) comes to,
// against the question file as it stands.
struct EditUndo {
  // The edit's snapshot keeps questions: their texts go back over the
  // tallies the question file holds now, and the user file stays as it
  // is. Otherwise the edit emptied the user file of a survey that had no
  // question, and both files go back as the snapshot keeps them.
  bool textsOnly = false;
  // Why the undo is refused, or empty: a question that has answers now
  // and another text, place or number of responses in the snapshot, or a
  // question file that cannot be read or departs from its format.
  std::string refusal;
  // The question file the undo writes (textsOnly), and what the file held
  // when it was read ({} when it was missing: it is made).
  std::string bytes;
  KnownContent read;
  // The question file kept and as it stands, as far as they were read.
  QuestionFileContent kept, now;
};

// Plans the undo of the edit whose snapshot is `snapshot`, read from the
// open snapshot file `source`, against the question file of its slot as
// it stands. Reads only.
EditUndo planEditUndo(FileSystem& fileSystem, const Snapshot& snapshot,
                      ReadableFile& source);

// Reads the question file that `snapshot` keeps from `source` into
// `content`: none when it keeps no question file, or keeps it missing. A
// file larger than a question file may be, or one that cannot be read,
// fails with its reason.
Status keptQuestions(const Snapshot& snapshot, ReadableFile& source,
                     QuestionFileContent& content);

}  // namespace survey

#endif  // SURVEY_UNDO_RESTORE_H_
