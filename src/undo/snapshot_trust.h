// How far a snapshot is trusted: as far as its writer. A restore writes
// the bytes a snapshot holds to the paths it names, which an edit of
// SURVEY.DAT never could, so a snapshot that another user could have
// written (a member of the group the survey folder is shared with, say)
// is never written from.
#ifndef SURVEY_UNDO_SNAPSHOT_TRUST_H_
#define SURVEY_UNDO_SNAPSHOT_TRUST_H_

#include "files/file_system.h"

namespace survey {

// Makes the folder SNAPSHOT, where it is this user's and another user may
// write it (as an earlier version made it in a folder shared with a
// group), writable by its owner alone, and with it each snapshot of this
// user's in it, so that the next restore trusts them. Failures are passed
// over: the restore refuses what stays open to others.
void tightenSnapshotFolder(FileSystem& fileSystem);

// Success when this run may write from the snapshot numbered `id`: the
// folder SNAPSHOT and the snapshot file each belong to the user running
// the program or to root, and no one else may write them (their bits or an
// ACL entry). Root is refused in a survey folder of another user, whose
// files it would take over: the line says how to run the restore as that
// user. Where the system keeps no owners (Windows), every snapshot is
// trusted as its folder's permissions allow. A failure's message is the
// line for the operator, ending "nothing restored".
Status trustSnapshot(FileSystem& fileSystem, unsigned id);

}  // namespace survey

#endif  // SURVEY_UNDO_SNAPSHOT_TRUST_H_
