#include "undo/snapshot_trust.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

namespace {

// The line of a SNAPSHOT that is no folder, as makeSnapshotFolder words it,
// or "" for any other failure.
std::string noFolderLine(const Status& status) {
  std::string line =
      "Cannot keep snapshots in " + std::string(kSnapshotFolder) + ": ";
  if (status.code() == StatusCode::kNotAFolder) {
    return line + "it is a symbolic link";
  }
  if (status.code() == StatusCode::kExists) {
    return line + "it is not a folder (rename it)";
  }
  return "";
}

// Opens the folder SNAPSHOT, made and closed first, without following a
// link, and judges it on what was opened. Where `strict`, a folder that
// cannot be closed is refused for that; else the judgement refuses what
// stays open to others.
Status openJudgedFolder(FileSystem& fileSystem, bool strict,
                        std::unique_ptr<OpenFolder>& folder) {
  folder.reset();
  if (Status status = makeSnapshotFolder(fileSystem);
      !status.ok() && (strict || status.code() == StatusCode::kNotAFolder ||
                       status.code() == StatusCode::kExists)) {
    return status;
  }
  // Between the closing and the opening another program may have put a
  // link or another folder in its place: what is opened is what is judged.
  std::unique_ptr<OpenFolder> opened;
  if (Status status = fileSystem.openFolder(kSnapshotFolder, opened);
      !status.ok()) {
    std::string line = noFolderLine(status);
    if (!line.empty()) return Status::failure(status.code(), line);
    return fileFailure("read", kSnapshotFolder, status);
  }
  Ownership ownership;
  if (Status status = opened->ownership(ownership); !status.ok()) {
    return fileFailure("read", kSnapshotFolder, status);
  }
  if (std::string line = distrust(kSnapshotFolder, ownership, std::nullopt);
      !line.empty()) {
    return Status::failure(StatusCode::kPermission, line);
  }
  folder = std::move(opened);
  return Status();
}

// The temporary of this program's among the entries of `folder` that is
// the snapshot `entry` under another name (a claim by hard link cut short
// between the link and the removal of the temporary), or "".
std::string temporaryNamed(OpenFolder& folder, const std::string& entry) {
  std::vector<std::string> names;
  if (!folder.list(names).ok()) return "";
  for (const std::string& name : names) {
    if (name.size() > 1 && name.front() == '.' && name != entry &&
        folder.sameEntry(name, entry)) {
      return name;
    }
  }
  return "";
}

Status withNothingRestored(const Status& status) {
  return Status::failure(status.code(),
                         status.message() + std::string(kNothingRestored));
}

}  // namespace

Status openTrustedSnapshotFolder(FileSystem& fileSystem,
                                 std::unique_ptr<OpenFolder>& folder) {
  return openJudgedFolder(fileSystem, true, folder);
}

Status openTrustedSnapshot(FileSystem& fileSystem, unsigned id,
                           Snapshot& snapshot,
                           std::unique_ptr<ReadableFile>& file) {
  file.reset();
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
  // The folder is closed first; where it cannot be, the judgement of what
  // is opened refuses what stays open to others.
  std::unique_ptr<OpenFolder> folder;
  if (Status status = openJudgedFolder(fileSystem, false, folder);
      !status.ok()) {
    return withNothingRestored(status);
  }
  // The snapshot is opened in the folder judged, a link not followed, and
  // judged on what was opened: its bytes are read from that alone.
  const std::string name = snapshotName(id);
  std::unique_ptr<ReadableFile> opened;
  Ownership ownership;
  if (Status status = openSnapshot(*folder, id, opened, &ownership);
      !status.ok()) {
    return withNothingRestored(status);
  }
  if (std::string line = distrust(name, ownership, id); !line.empty()) {
    // A second name that is the program's own temporary is a write cut
    // short, and the temporary is to go.
    if (ownership.links == 2 && ownership.otherWriter.empty() &&
        (ownership.ownedByRunner || ownership.ownedByRoot)) {
      if (std::string temporary = temporaryNamed(*folder, snapshotEntry(id));
          !temporary.empty()) {
        const std::string shown =
            std::string(kSnapshotFolder) + "/" + temporary;
        line = "Cannot trust " + name + ", of " + ownership.owner +
               ": its other name is " + shown +
               ", the temporary of a write cut short (remove it: rm " + shown +
               ")";
      }
    }
    return Status::failure(StatusCode::kPermission,
                           line + std::string(kNothingRestored));
  }
  if (Status fault = readSnapshotFile(*opened, snapshot); !fault.ok()) {
    Status line = fileFailure("read", name, fault);
    return Status::failure(line.code(), line.message() + ": nothing restored");
  }
  file = std::move(opened);
  return Status();
}

}  // namespace survey
