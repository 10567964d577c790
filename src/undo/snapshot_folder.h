// The folder SNAPSHOT: its snapshots numbered upwards, one file each
// (SNAPSHOT/nnnnnnnn.SNP), the newest kSnapshotsKept kept.
#ifndef SURVEY_UNDO_SNAPSHOT_FOLDER_H_
#define SURVEY_UNDO_SNAPSHOT_FOLDER_H_

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/slot_names.h"
#include "files/clock.h"
#include "files/file_system.h"
#include "undo/snapshot_format.h"

namespace survey {

// How many snapshots are kept; an older one is removed once a step whose
// snapshot is newer has succeeded (pruneSnapshots).
inline constexpr int kSnapshotsKept = 50;

// The highest number of a snapshot, the last that eight digits hold.
inline constexpr unsigned kLastSnapshotNumber = 99999999;

// The stored name of the snapshot numbered `id`: "SNAPSHOT/00000017.SNP".
std::string snapshotName(unsigned id);

// Its name in the folder: "00000017.SNP".
std::string snapshotEntry(unsigned id);

// The numbers of the snapshots in the folder, lowest (oldest) first; none
// when there is no folder. A name whose extension differs from ".SNP" in
// case alone counts where the file system takes it for that name (as
// Windows does); 00000000.SNP and other names are passed over.
Status listSnapshots(FileSystem& fileSystem, std::vector<unsigned>& ids);
// The same of the folder held open.
Status listSnapshots(OpenFolder& folder, std::vector<unsigned>& ids);

// Opens the snapshot numbered `id` in the folder held, a link not followed,
// and tells who owns it in `ownership` when given. A failure tells what in
// one line: "Cannot read SNAPSHOT/00000017.SNP: ...".
Status openSnapshot(OpenFolder& folder, unsigned id,
                    std::unique_ptr<ReadableFile>& file,
                    Ownership* ownership = nullptr);

// Reads the snapshot numbered `id` (readSnapshotFile). A failure tells
// what in one line: "Cannot read SNAPSHOT/00000017.SNP: ...". `open`, when
// given, keeps the file open, for readKeptBytes: what it holds stays what
// was read, even where the snapshot is written again meanwhile.
Status readSnapshot(FileSystem& fileSystem, unsigned id, Snapshot& snapshot,
                    std::unique_ptr<ReadableFile>* open = nullptr);

// How a snapshot is written (writeSnapshot).
struct SnapshotWrite {
  // The files whose access the snapshot may not exceed
  // (FileSystem::beginCopy).
  std::span<const std::string> originals;
  // Where each file's bytes come from (writeSnapshotFile).
  std::span<const KeptSource> sources;
  // The snapshot file kSnapshot files are copied out of; writeSnapshot
  // closes it once they are copied, before the new file takes its place,
  // as a system that cannot replace a file open anywhere needs.
  std::unique_ptr<ReadableFile>* old = nullptr;
  // Set to each disk file's identity right before its bytes were read.
  std::vector<std::optional<FileIdentity>>* seen = nullptr;
};

// Writes `snapshot` whole under a temporary name in `folder`, the folder
// SNAPSHOT as it was opened and judged, flushed, then puts it in place
// there, whatever the name SNAPSHOT names meanwhile: under `id` in place of the
// file there when `id` is not 0; else under the number after the highest in the
// folder (made when missing), claimed so that no other writer's snapshot is
// replaced, the next number taken where another took it meanwhile, `id` set to
// it and the time taken from `clock`. A file of the disk found shorter than its
// size while copied starts the writing over, twice at most, then fails as
// changed meanwhile. At kLastSnapshotNumber no new snapshot is written. A
// failure tells why in one line.
Status writeSnapshot(OpenFolder& folder, FileSystem& fileSystem, Clock& clock,
                     Snapshot& snapshot, const SnapshotWrite& how,
                     unsigned& id);

// Success when a snapshot holding copies of `originals` could now be
// written: where there is no folder yet, a copy is begun and abandoned
// beside where it would be made, nothing is made, and `folder` is left
// empty; otherwise the folder is opened and judged as a restore judges it
// (openTrustedSnapshotFolder), a copy is begun in it and abandoned, and
// the folder is held in `folder`, for every snapshot the caller writes.
// Otherwise the failure with its line, as writeSnapshot words it, and
// `folder` is left empty.
Status snapshotMayBeWritten(FileSystem& fileSystem,
                            std::span<const std::string> originals,
                            std::unique_ptr<OpenFolder>& folder);

// Removes the oldest snapshots beyond the newest kSnapshotsKept, each the
// entry of the folder itself (a link is removed, never the file it names).
// `spared`, the snapshot a restore put back, counts among those kept but is
// never removed. One that cannot be removed stays, and is tried again.
void pruneSnapshots(OpenFolder& folder, unsigned spared = 0);
// The same in the folder SNAPSHOT, opened without following a link.
void pruneSnapshots(FileSystem& fileSystem, unsigned spared = 0);

// Removes the snapshot numbered `id` from the folder held, whose step
// changed nothing.
Status discardSnapshot(OpenFolder& folder, unsigned id);

}  // namespace survey

#endif  // SURVEY_UNDO_SNAPSHOT_FOLDER_H_
