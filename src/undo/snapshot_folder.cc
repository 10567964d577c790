#include "undo/snapshot_folder.h"

#include <algorithm>
#include <functional>

#include "files/failure_line.h"
#include "text/number_text.h"
#include "undo/snapshot_trust.h"

namespace survey {
namespace {

constexpr std::string_view kExtension = ".SNP";
constexpr std::size_t kDigits = 8;

char upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// How many times a snapshot is begun again when a file turns out shorter
// than its size while it is copied.
constexpr int kCopyAttempts = 3;

// The line that refuses a new snapshot once the last number is taken.
Status lastNumberTaken() {
  return Status::failure(
      StatusCode::kOther,
      "Cannot write a new snapshot: " + snapshotName(kLastSnapshotNumber) +
          " has the last number");
}

// Sets `next` to the number after the highest in the folder held. Numbers
// never wrap round: a number that came again would sort as the oldest,
// and be taken for it, so at the last one no snapshot is written.
Status nextSnapshotNumber(OpenFolder& folder, unsigned& next) {
  std::vector<unsigned> ids;
  if (Status status = listSnapshots(folder, ids); !status.ok()) {
    return status;
  }
  if (!ids.empty() && ids.back() >= kLastSnapshotNumber) {
    return lastNumberTaken();
  }
  next = ids.empty() ? 1 : ids.back() + 1;
  return Status();
}

// Puts the written `replacement` in place: under `name`, replacing, or,
// for a new snapshot, under the first free number from `id` on.
Status putInPlace(Replacement& replacement, bool fresh, unsigned& id,
                  std::string& name) {
  if (!fresh) return replacement.commit();
  // Another writer (a restore, a deletion of another run) may have taken
  // the number since the folder was read: the claim never replaces its
  // snapshot, and the next number is tried.
  Status status = replacement.claim(name);
  while (status.code() == StatusCode::kExists) {
    if (id == kLastSnapshotNumber) return lastNumberTaken();
    name = snapshotName(++id);
    status = replacement.claim(name);
  }
  return status;
}

}  // namespace

std::string snapshotEntry(unsigned id) {
  std::string digits(kDigits, '0');
  for (std::size_t i = kDigits; i-- > 0; id /= 10) {
    digits[i] = static_cast<char>('0' + id % 10);
  }
  return digits + std::string(kExtension);
}

std::string snapshotName(unsigned id) {
  return std::string(kSnapshotFolder) + "/" + snapshotEntry(id);
}

namespace {

// The number of the snapshot file named `name` in the folder
// ("00000017.SNP"), or nullopt for any other name. `exact` tells whether
// its extension is written as snapshotName writes it; otherwise it differs
// in the case of its letters alone.
std::optional<unsigned> snapshotNumberOf(std::string_view name, bool& exact) {
  if (name.size() != kDigits + kExtension.size()) return std::nullopt;
  std::string_view extension = name.substr(kDigits);
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    if (upper(extension[i]) != kExtension[i]) return std::nullopt;
  }
  exact = extension == kExtension;
  return snapshotIdIn(name.substr(0, kDigits));
}

}  // namespace

namespace {

// The numbers of the snapshots among `names`, the entries of the folder;
// `same` tells whether two of its entries are one file.
void snapshotsAmong(
    const std::vector<std::string>& names,
    const std::function<bool(const std::string&, const std::string&)>& same,
    std::vector<unsigned>& ids) {
  for (const std::string& name : names) {
    bool exact = false;
    std::optional<unsigned> id = snapshotNumberOf(name, exact);
    if (!id) continue;
    // "00000002.snp" is snapshot 2 where the file system takes it for
    // "00000002.SNP", as Windows does: the name that is read and written.
    if (exact || same(name, snapshotEntry(*id))) ids.push_back(*id);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

Status listSnapshots(FileSystem& fileSystem, std::vector<unsigned>& ids) {
  ids.clear();
  std::vector<std::string> names;
  Status status = fileSystem.listFolder(kSnapshotFolder, names);
  if (!status.ok()) {
    if (status.code() == StatusCode::kNotFound) return Status();
    return fileFailure("read", kSnapshotFolder, status);
  }
  const std::string folder = std::string(kSnapshotFolder) + "/";
  snapshotsAmong(
      names,
      [&](const std::string& name, const std::string& exact) {
        return fileSystem.sameFile(folder + name, folder + exact);
      },
      ids);
  return Status();
}

Status listSnapshots(OpenFolder& folder, std::vector<unsigned>& ids) {
  ids.clear();
  std::vector<std::string> names;
  if (Status status = folder.list(names); !status.ok()) {
    return fileFailure("read", kSnapshotFolder, status);
  }
  snapshotsAmong(
      names,
      [&](const std::string& name, const std::string& exact) {
        return folder.sameEntry(name, exact);
      },
      ids);
  return Status();
}

Status openSnapshot(OpenFolder& folder, unsigned id,
                    std::unique_ptr<ReadableFile>& file, Ownership* ownership) {
  if (Status status = folder.openForReading(snapshotEntry(id), file, ownership);
      !status.ok()) {
    return fileFailure("read", snapshotName(id), status);
  }
  return Status();
}

Status readSnapshot(FileSystem& fileSystem, unsigned id, Snapshot& snapshot,
                    std::unique_ptr<ReadableFile>* open) {
  std::string name = snapshotName(id);
  std::unique_ptr<ReadableFile> file;
  if (Status status = fileSystem.openForReading(name, file); !status.ok()) {
    return fileFailure("read", name, status);
  }
  if (Status fault = readSnapshotFile(*file, snapshot); !fault.ok()) {
    return fileFailure("read", name, fault);
  }
  if (open) *open = std::move(file);
  return Status();
}

Status writeSnapshot(OpenFolder& folder, FileSystem& fileSystem, Clock& clock,
                     Snapshot& snapshot, const SnapshotWrite& how,
                     unsigned& id) {
  const bool fresh = id == 0;
  unsigned number = id;
  if (fresh) {
    if (Status status = nextSnapshotNumber(folder, number); !status.ok()) {
      return status;
    }
    snapshot.time = clock.now();
  }
  std::string name = snapshotName(number);
  const std::string oldName = how.old ? snapshotName(id) : std::string();
  const bool fromDisk = std::find(how.sources.begin(), how.sources.end(),
                                  KeptSource::kDisk) != how.sources.end();
  for (int attempt = 1;; ++attempt) {
    std::unique_ptr<Replacement> replacement;
    Status status =
        folder.beginCopy(snapshotEntry(number), how.originals, replacement);
    if (!status.ok()) return fileFailure("write", name, status);
    bool sinkFailed = false;
    status = writeSnapshotFile(
        [&replacement](std::string_view piece) {
          return replacement->write(piece);
        },
        snapshot, how.sources, &fileSystem, how.old ? how.old->get() : nullptr,
        oldName, how.seen, sinkFailed);
    // A file of the disk that ended before its size was cut or replaced
    // meanwhile: the copy is begun again.
    if (status.code() == StatusCode::kChangedElsewhere && !sinkFailed &&
        fromDisk && attempt < kCopyAttempts) {
      continue;
    }
    // A file that could not be read for the copy names itself.
    if (!status.ok() && !sinkFailed) return status;
    if (how.old) how.old->reset();
    if (status.ok()) status = putInPlace(*replacement, fresh, number, name);
    if (!status.ok()) return fileFailure("write", name, status);
    id = number;
    return Status();
  }
}

Status snapshotMayBeWritten(FileSystem& fileSystem,
                            std::span<const std::string> originals,
                            std::unique_ptr<OpenFolder>& folder) {
  folder.reset();
  // No folder yet: it is not made for a look, and the survey folder must
  // take a new entry, as a copy begun beside it tells. The step makes it
  // when it keeps its snapshot.
  std::vector<std::string> names;
  if (fileSystem.listFolder(kSnapshotFolder, names).code() ==
      StatusCode::kNotFound) {
    std::unique_ptr<Replacement> probe;
    Status begun = fileSystem.beginCopy(kSnapshotFolder, originals, probe);
    probe.reset();
    // Another writer may have made it meanwhile: it is then looked in.
    if (begun.code() != StatusCode::kNotRegularFile) {
      return begun.ok()
                 ? begun
                 : fileFailure("make the folder", kSnapshotFolder, begun);
    }
  }
  if (Status status = openTrustedSnapshotFolder(fileSystem, folder);
      !status.ok()) {
    return status;
  }
  unsigned next = 0;
  if (Status status = nextSnapshotNumber(*folder, next); !status.ok()) {
    folder.reset();
    return status;
  }
  std::string name = snapshotName(next);
  std::unique_ptr<Replacement> probe;
  Status begun = folder->beginCopy(snapshotEntry(next), originals, probe);
  if (!begun.ok()) folder.reset();
  probe.reset();  // Abandoned: its temporary goes.
  return begun.ok() ? begun : fileFailure("write", name, begun);
}

void pruneSnapshots(FileSystem& fileSystem, unsigned spared) {
  std::unique_ptr<OpenFolder> folder;
  if (fileSystem.openFolder(kSnapshotFolder, folder).ok()) {
    pruneSnapshots(*folder, spared);
  }
}

void pruneSnapshots(OpenFolder& folder, unsigned spared) {
  std::vector<unsigned> ids;
  if (!listSnapshots(folder, ids).ok()) return;
  constexpr std::size_t kKept = kSnapshotsKept;
  std::size_t excess = ids.size() > kKept ? ids.size() - kKept : 0;
  for (std::size_t i = 0; excess > 0 && i < ids.size(); ++i) {
    if (ids[i] == spared) continue;
    // The entry itself: a link in the folder is no reason to remove the
    // file it names. One that cannot be removed stays, and is tried again
    // next time.
    static_cast<void>(folder.removeEntry(snapshotEntry(ids[i])));
    --excess;
  }
}

Status discardSnapshot(OpenFolder& folder, unsigned id) {
  return folder.removeEntry(snapshotEntry(id));
}

}  // namespace survey
