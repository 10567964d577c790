#include "catalog/snapshot_trust.h"

#include <string>
#include <vector>

#include "catalog/snapshot.h"
#include "files/failure_line.h"

namespace survey {
namespace {

constexpr std::string_view kNothingRestored = "; nothing restored";

bool openToOthers(const Ownership& ownership) {
  return ownership.known && !ownership.otherWriter.empty();
}

// Why what `name` holds is not to be written from, as the operator reads
// it, or "" when it is trusted.
std::string distrust(std::string_view name, const Ownership& ownership) {
  // Unknown ownership counts as trusted here, while a failed lookup never gets this far:
  // trustSnapshot returns it as a failure.
  if (!ownership.known) return "";
  std::string line =
      "Cannot trust " + std::string(name) + ", of " + ownership.owner + ": ";
  // The owner is judged before other writers, so a file of bob's that carol may also write,
  // restored by ann, is reported as belonging to neither root nor ann.
  if (!ownership.ownedByRunner && !ownership.ownedByRoot) {
    if (ownership.runnerIsRoot) {
      return line + "it does not belong to root, who runs survey-maint";
    }
    return line + "it belongs to neither root nor " + ownership.runner +
           ", who runs survey-maint";
  }
  if (!ownership.otherWriter.empty()) {
    return line + ownership.otherWriter + " may write it";
  }
  return "";
}

}  // namespace

void tightenSnapshotFolder(FileSystem& fileSystem) {
  Ownership folder;
  // The order matters: the snapshots are touched only once the folder itself has been closed. A
  // folder already closed ends the work here too, leaving its files as they are.
  if (!fileSystem.ownershipOf(kSnapshotFolder, folder).ok() ||
      !folder.ownedByRunner || !openToOthers(folder) ||
      !fileSystem.keepWritableByOwnerAlone(kSnapshotFolder).ok()) {
    return;
  }
  // Snapshots made before the folder was closed were open to others as it
  // was; this user's own are closed with it.
  std::vector<unsigned> ids;
  if (!listSnapshots(fileSystem, ids).ok()) return;
  for (unsigned id : ids) {
    Ownership file;
    std::string name = snapshotName(id);
    if (fileSystem.ownershipOf(name, file).ok() && file.ownedByRunner &&
        openToOthers(file)) {
      static_cast<void>(fileSystem.keepWritableByOwnerAlone(name));
    }
  }
}

Status trustSnapshot(FileSystem& fileSystem, unsigned id) {
  Ownership survey;
  if (Status status = fileSystem.ownershipOf(".", survey); !status.ok()) {
    return Status::failure(status.code(),
                           failureLine("read", "the survey folder", status) +
                               std::string(kNothingRestored));
  }
  if (survey.known && survey.runnerIsRoot && !survey.ownedByRoot) {
    std::string again = "restore " + std::to_string(id);
    // runuser is named only with a path of the program that the owner may
    // run: the name alone is looked up on root's PATH, where the owner may
    // find nothing they can run.
    std::string ways =
        "scripts/run " + survey.path + " " + again + " from a clone";
    if (!survey.programForOwner.empty()) {
      ways = "runuser -u " + survey.owner + " -- " + survey.programForOwner +
             " " + again + ", or " + ways;
    }
    return Status::failure(StatusCode::kPermission,
                           "Cannot restore as root in " + survey.path +
                               ", which belongs to " + survey.owner +
                               ": run it as " + survey.owner + ", with " +
                               ways + std::string(kNothingRestored));
  }
  tightenSnapshotFolder(fileSystem);
  std::string name = snapshotName(id);
  for (std::string_view each : {kSnapshotFolder, std::string_view(name)}) {
    Ownership ownership;
    if (Status status = fileSystem.ownershipOf(each, ownership); !status.ok()) {
      return Status::failure(status.code(), failureLine("read", each, status) +
                                                std::string(kNothingRestored));
    }
    if (std::string line = distrust(each, ownership); !line.empty()) {
      return Status::failure(StatusCode::kPermission,
                             line + std::string(kNothingRestored));
    }
  }
  return Status();
}

}  // namespace survey
