#include "undo/snapshot_trust.h"

#include <optional>
#include <string>

#include "files/failure_line.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

constexpr std::string_view kNothingRestored = "; nothing restored";

// Why what `name` holds is not to be written from, as the operator reads
// it, or "" when it is trusted. `id` is the snapshot's number, or none for
// the folder.
std::string distrust(std::string_view name, const Ownership& ownership,
                     std::optional<unsigned> id) {
  if (!ownership.known) return "";
  std::string line =
      "Cannot trust " + std::string(name) + ", of " + ownership.owner + ": ";
  if (!ownership.ownedByRunner && !ownership.ownedByRoot) {
    if (ownership.runnerIsRoot) {
      return line + "it does not belong to root, who runs survey-maint";
    }
    return line + "it belongs to neither root nor " + ownership.runner +
           ", who runs survey-maint";
  }
  if (!ownership.otherWriter.empty()) {
    line += ownership.otherWriter + " may write it";
    // What it holds may be looked at, and the file then closed by hand, by
    // its owner.
    if (id && ownership.ownedByRunner) {
      line += "; survey-maint history " + std::to_string(*id) +
              " shows what it holds, then chmod go-w " + std::string(name) +
              " trusts it";
    }
    return line;
  }
  if (id && ownership.links > 1) {
    return line + "it has " + std::to_string(ownership.links) +
           " names, and another may be a file that others may write (copy "
           "it to a file of its own, or remove the other name)";
  }
  return "";
}

}  // namespace

Status makeSnapshotFolder(FileSystem& fileSystem) {
  Status status = fileSystem.makePrivateFolder(kSnapshotFolder);
  if (status.ok()) return status;
  std::string line =
      "Cannot keep snapshots in " + std::string(kSnapshotFolder) + ": ";
  switch (status.code()) {
    case StatusCode::kNotAFolder:
      return Status::failure(status.code(), line + "it is a symbolic link");
    case StatusCode::kExists:
      // The program's snapshots are kept under that name alone.
      return Status::failure(status.code(),
                             line + "it is not a folder (rename it)");
    default:
      return fileFailure("make the folder", kSnapshotFolder, status);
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
  // The folder is closed first; where it cannot be, the check below
  // refuses what stays open to others. Only a SNAPSHOT that is no folder
  // is refused here.
  if (Status status = makeSnapshotFolder(fileSystem);
      status.code() == StatusCode::kNotAFolder ||
      status.code() == StatusCode::kExists) {
    return Status::failure(status.code(),
                           status.message() + std::string(kNothingRestored));
  }
  std::string name = snapshotName(id);
  for (std::string_view each : {kSnapshotFolder, std::string_view(name)}) {
    bool file = each != kSnapshotFolder;
    Ownership ownership;
    if (Status status = fileSystem.ownershipOf(each, ownership); !status.ok()) {
      return Status::failure(status.code(), failureLine("read", each, status) +
                                                std::string(kNothingRestored));
    }
    if (std::string line = distrust(
            each, ownership, file ? std::optional<unsigned>(id) : std::nullopt);
        !line.empty()) {
      return Status::failure(StatusCode::kPermission,
                             line + std::string(kNothingRestored));
    }
  }
  return Status();
}

}  // namespace survey
