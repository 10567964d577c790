// How far a snapshot is trusted: as far as its writer. A restore writes
// the bytes a snapshot holds to the paths it names, which an edit of
// SURVEY.DAT never could, so a snapshot that another user could have
// written (a member of the group the survey folder is shared with, say)
// is never written from.
#ifndef SURVEY_UNDO_SNAPSHOT_TRUST_H_
#define SURVEY_UNDO_SNAPSHOT_TRUST_H_

#include "files/file_system.h"

namespace survey {

// Makes the folder SNAPSHOT when missing, closed to all but its owner from
// its first moment (FileSystem::makePrivateFolder), and closes it, where
// it is this user's and another user may write it (as an earlier version
// made it in a folder shared with a group). The snapshots in it are left
// as they are: none is made trusted by this program's hand. A SNAPSHOT
// that is a symbolic link, or anything but a folder, is refused, and
// nothing is changed through it. A failure's message is the line for the
// operator.
Status makeSnapshotFolder(FileSystem& fileSystem);

// Success when this run may write from the snapshot numbered `id`: the
// folder SNAPSHOT (closed first, as makeSnapshotFolder closes it) and the
// snapshot file each belong to the user running the program or to root,
// no one else may write them (their bits or an ACL entry), and the
// snapshot has no other name, which could be another's file. A snapshot
// of this user's that others may write is refused with the way to trust
// it once the operator has looked at it. Root is refused in a survey folder of
// another user, whose files it would take over: the line says how to run the
// restore as that user. Where the system keeps no owners (Windows), every
// snapshot is trusted as its folder's permissions allow. A failure's message is
// the line for the operator, ending "nothing restored".
Status trustSnapshot(FileSystem& fileSystem, unsigned id);

}  // namespace survey

#endif  // SURVEY_UNDO_SNAPSHOT_TRUST_H_
