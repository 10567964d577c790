// How far a snapshot is trusted: as far as its writer. A restore writes
// the bytes a snapshot holds to the paths it names, which an edit of
// SURVEY.DAT never could, so a snapshot that another user could have
// written (a member of the group the survey folder is shared with, say)
// is never written from.
#ifndef SURVEY_UNDO_SNAPSHOT_TRUST_H_
#define SURVEY_UNDO_SNAPSHOT_TRUST_H_

#include <memory>

#include "files/file_system.h"
#include "undo/snapshot_format.h"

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

// Opens the folder SNAPSHOT, made and closed first as makeSnapshotFolder
// makes and closes it, without following a link, into `folder`, where a
// restore would trust it: judged on the folder opened, it belongs to the
// user running the program or to root, and no one else may write it (its
// bits or an ACL entry). Every snapshot a step writes is written in the
// folder so held. A failure's message is the line for the operator, and
// `folder` is left empty.
Status openTrustedSnapshotFolder(FileSystem& fileSystem,
                                 std::unique_ptr<OpenFolder>& folder);

// Opens the snapshot numbered `id` for this run to write from, reads it
// into `snapshot`, and keeps it open in `file`: every byte put back is read
// from what was judged. The folder SNAPSHOT (closed first) is opened
// without following a link and judged as openTrustedSnapshotFolder judges
// it; the snapshot is opened in it, a link not followed, and judged on the
// open file: it belongs to the user running the program or to root, no one
// else may write it (its bits or an ACL entry), and it has no other name,
// which could be another's file. A snapshot of this user's that others may
// write is refused with the way to trust it once the operator has looked
// at it; one whose other name is the program's own temporary, left by a
// write cut short, with the way to remove it. Root is refused in a survey
// folder of another user, whose files it would take over: the line says
// how to run the restore as that user. Where the system keeps no owners
// (Windows), every snapshot is trusted as its folder's permissions allow.
// A failure's message is the line for the operator, ending "nothing
// restored".
Status openTrustedSnapshot(FileSystem& fileSystem, unsigned id,
                           Snapshot& snapshot,
                           std::unique_ptr<ReadableFile>& file);

}  // namespace survey

#endif  // SURVEY_UNDO_SNAPSHOT_TRUST_H_
