// The file system as the program uses it: whole files read, replaced,
// emptied or made sure to exist. Abstract so that the screens and file
// formats can run on an in-memory file system in tests; each platform
// supplies one implementation (file_system_posix.cc, file_system_windows.cc).
#ifndef SURVEY_FILES_FILE_SYSTEM_H_
#define SURVEY_FILES_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/status.h"

namespace survey {

// The reason an operation that follows no link gives for one.
inline constexpr std::string_view kSymbolicLink = "It is a symbolic link";

// A file open for reading, from its first byte on. Closed when destroyed.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;

  // The size of the file when it was opened, as the file system reports it.
  // The content read may differ when another program changes the file.
  virtual std::uint64_t size() const = 0;

  // Reads up to `count` bytes from the current position into `dest`, and
  // sets `got` to the number read. Fewer than `count` are read only at the
  // end of the file; `got` is 0 once every byte has been read. On failure
  // `got` is 0 and the reason is returned.
  virtual Status read(char* dest, std::size_t count, std::size_t& got) = 0;

  // Moves the position of the next read to `offset` bytes from the start,
  // so that what lies between is never read. A position at or past the end
  // reads nothing.
  virtual Status seek(std::uint64_t offset) = 0;
};

// What tells one version of a file from another without reading it: the
// file itself (device and inode on POSIX, volume and file index on
// Windows), its size and the time of its last change to the finest
// unit the system keeps (the nanosecond on POSIX, 100 ns on Windows). A
// write to it, a replacement of it or a change of its size gives another.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedFraction = 0;

  bool operator==(const FileIdentity&) const = default;
};

// A replacement of one file's whole content under way. The bytes written
// go to a new temporary file beside the target, never to the target itself.
// Destroying it without a successful `commit` removes the temporary and
// leaves the target exactly as it was.
class Replacement {
 public:
  virtual ~Replacement() = default;

  // Appends `bytes` to the new content.
  virtual Status write(std::string_view bytes) = 0;

  // Flushes the content written so far to the disk. `commit` does it too;
  // calling `sync` first lets the caller look at the target once more, as
  // late as it can, before the new content takes its place. On failure the
  // temporary is removed and the target stays as it was.
  virtual Status sync() = 0;

  // Flushes the new content to the disk (unless `sync` just did), closes it
  // and puts it in place of the target in one step, so that a reader sees
  // the old file or the new one, whole, then flushes the folder. On failure
  // of any step the temporary is removed and the target stays as it was. A
  // target that existed when the replacement began and has since been
  // removed, or may no longer be read, is not made anew: kChangedMeanwhile.
  virtual Status commit() = 0;

  // Flushes and closes the new content as commit does, and puts it in
  // place under `name`, a name in the folder of the target, only where no
  // entry holds that name: a file, a link or anything else of that name,
  // made by another program at any moment before, is never replaced, so
  // that two writers never take one name. A name that is taken fails with
  // kExists ("File exists") and keeps the temporary, flushed and closed, for
  // a claim of another name; any other failure removes it. The folder is
  // flushed once the content is in place. Where the system has neither a
  // rename that refuses to replace nor hard links, the name is taken by
  // creating it empty, and the content then renamed over it: a reader may
  // meet that empty file for a moment.
  virtual Status claim(std::string_view name) = 0;
};

// Who owns a file or folder and who else may change it: what a file that
// is to be trusted as far as its writer, a snapshot, is judged by.
struct Ownership {
  // False where the system keeps no owners or permission bits (Windows):
  // every other field is then left as it is.
  bool known = false;
  // The owner's name, or its number where no user has it.
  std::string owner;
  bool ownedByRunner = false;  // By the user this process runs as.
  bool ownedByRoot = false;
  // The user this process runs as, by name, and whether it is root.
  std::string runner;
  bool runnerIsRoot = false;
  // Who but its owner may write it, as a line names them: "its group",
  // "everyone", "the user daemon", "the group bbsdoor" (an ACL entry);
  // empty when no one.
  std::string otherWriter;
  // Its permission bits (07777), where the system keeps them.
  std::optional<unsigned> mode;
  // How many names (hard links) the file has, where the system tells; a
  // file of more than one may be another's file under another name.
  unsigned links = 1;
  // Its name from the root, links resolved.
  std::string path;
  // Where root runs the program and another user owns it: a path of the
  // running program that this owner may run (the file executable for them
  // and every folder above it searchable), so that a line can tell root
  // how to run it as them; empty where there is none, and otherwise.
  std::string programForOwner;
};

// A folder held open: every entry named through it is an entry of that
// folder, whatever its name comes to name meanwhile (another program may
// rename it, or put another folder or a link in its place). `entry` is a
// last name, with no folder in it; a link among the entries is never
// followed. What another user can do to the folder is then decided on the
// folder itself, and no file is read from, written into or removed from
// another folder than the one that was judged.
class OpenFolder {
 public:
  virtual ~OpenFolder() = default;

  // Who owns the folder held and who else may write it, as ownershipOf
  // tells, read on the folder itself.
  virtual Status ownership(Ownership& ownership) = 0;

  // Sets `names` to its entries, sorted byte by byte, without "." and "..".
  // On failure `names` is emptied.
  virtual Status list(std::vector<std::string>& names) = 0;

  // Opens its regular file `entry` for reading, as openForReading does but
  // without following a link: a symbolic link is refused with
  // kNotRegularFile and kSymbolicLink. Where `ownership` is given, it is set to
  // who owns the file opened and who else may write it, read on what was
  // opened.
  virtual Status openForReading(std::string_view entry,
                                std::unique_ptr<ReadableFile>& file,
                                Ownership* ownership = nullptr) = 0;

  // Starts a copy as FileSystem::beginCopy does, of its entry `entry`: the
  // temporary is made in this folder, and commit (in place of `entry`) and
  // claim (of the last name of the name it is given) put it in place in
  // this folder. The new file gets what a new copy gets, whether or not
  // `entry` exists.
  virtual Status beginCopy(std::string_view entry,
                           std::span<const std::string> originals,
                           std::unique_ptr<Replacement>& replacement) = 0;

  // Removes its entry `entry` itself, as removeEntry does.
  virtual Status removeEntry(std::string_view entry) = 0;

  // True when its entries `first` and `second` are one file (hard links of
  // it, or one name in two spellings), links not followed.
  virtual bool sameEntry(std::string_view first, std::string_view second) = 0;
};

// The operations of the file system. Every name is passed as it is stored
// (a bulletin path may be "e:\qx\doors\MONO01.BBS"): the POSIX
// implementation maps each backslash to '/', the Windows one uses the name
// as it is. A name holding a NUL byte is refused with kNameHoldsNul.
// Symbolic links are followed. Only regular files are read, replaced or
// emptied: anything else (a folder gives "Is a directory"; a FIFO, a
// device or a socket gives kNotARegularFile) is refused before a byte is
// read or changed, and no operation waits on such a file. When a folder
// refuses what its file would allow (it may not be written, or it is
// sticky and the file another user's), the failure is laid to the folder.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens the existing regular file `name` for reading and stores it in
  // `file`. On failure `file` is left empty and the reason is returned.
  virtual Status openForReading(std::string_view name,
                                std::unique_ptr<ReadableFile>& file) = 0;

  // Starts a replacement of the whole content of `name` and stores it in
  // `replacement`. The target need not exist; when it does, it must be a
  // regular file that this process may write in place (its permission bits
  // as they apply to this process), else the replacement is refused with
  // "Permission denied" and nothing is created. A symbolic link is written
  // through: the file it names gets the new content, and a link that names
  // a missing file creates it; a link that cannot be resolved (a loop) is
  // refused.
  //
  // Every replacement (of the catalogue, a question file, or any file put
  // back whole) follows one rule. The new file keeps the old one's mode
  // bits, its access ACL, and its owner and group where the system lets
  // this process give them (the group alone where this user is a member of
  // it). Where the owner cannot be kept, the replacement goes ahead only
  // if the old owner keeps at least the access it had, through the group
  // or the ACL the new file carries (root, whom no permission bit stops,
  // always does); otherwise nothing is created and the reason is "its
  // owner NAME would lose access to it". A new file gets
  // what any file created in its folder gets: the umask's permissions, a
  // default ACL's where the folder has one, and read and write for the
  // group in a set-group-ID folder that its group may write. When the
  // folder's own check refuses the temporary or the rename, the failure is
  // laid to the folder (Blame::kFolder); a file that may not be replaced
  // (append-only, immutable) is the file's failure. On failure
  // `replacement` is left empty.
  virtual Status beginReplacement(
      std::string_view name, std::unique_ptr<Replacement>& replacement) = 0;

  // Cuts the regular file `name` to zero bytes, or creates it, empty, when
  // it does not exist. A symbolic link empties the file it names. A file
  // created here or by ensureFileExists gets the permissions that a new
  // file of a replacement gets; a folder that refuses it is blamed.
  virtual Status emptyFile(std::string_view name) = 0;

  // Creates `name`, empty, when no file of that name exists. An existing
  // file is left as it is, byte for byte, whatever its permissions; it must
  // be a regular file (a folder gives "Is a directory").
  virtual Status ensureFileExists(std::string_view name) = 0;

  // True when `first` and `second` name the same file as the file system
  // sees it, however each is spelt. Where both exist they are the same when
  // they are one file (the same device and inode on POSIX, the same volume
  // and file index on Windows; links followed), so another spelling, a link
  // or a second hard link names it too. Where neither exists, they are the
  // same when opening either would create the same file: after following
  // any dangling symbolic link, their last names are equal and their
  // folders are one folder. Where only one exists, or a folder cannot be
  // reached, they are not the same.
  virtual bool sameFile(std::string_view first, std::string_view second) = 0;

  // Success when `emptyFile` could cut `name` to zero bytes now: it is a
  // regular file that this process may write (its permission bits as they
  // apply to this process), or it is missing and its folder exists and may
  // be written. Otherwise the reason `emptyFile` would give ("Permission
  // denied", "Is a directory", kNotARegularFile, ...). Nothing is opened,
  // created or changed. Links are followed as `emptyFile` follows them.
  virtual Status mayEmpty(std::string_view name) = 0;

  // True when `name` names, by any spelling or link, the file that this
  // process has as its standard input (`stream` 0), output (1) or error
  // (2): the same device and inode on POSIX, the same volume and file index
  // on Windows (else the file's identifier, else its final path). False
  // when the stream is closed or `name` names no file. Where the stream is
  // a file that the system cannot identify, true for every `name` that
  // names an existing file: a stream is spared rather than emptied.
  virtual bool isStandardStream(std::string_view name, int stream) = 0;
  // Makes the folder `name` when nothing of that name exists, with the
  // permissions any folder made there gets (the umask's; a set-group-ID
  // folder passes its group and the bit on). An existing folder, a link to
  // one included, is left as it is; anything else of that name gives "File
  // exists". A folder that may not be written is blamed.
  virtual Status makeFolder(std::string_view name) = 0;

  // Sets `names` to the names of the entries of the folder `name` ("." for
  // the current one), sorted byte by byte, without "." and "..". On
  // failure `names` is emptied.
  virtual Status listFolder(std::string_view name,
                            std::vector<std::string>& names) = 0;

  // Removes the regular file `name`; for a symbolic link, the file it names
  // (the link is left behind, dangling). Anything else is refused as
  // openForReading refuses it, and nothing is removed.
  virtual Status removeFile(std::string_view name) = 0;

  // Removes the entry `name` itself from its folder, whatever it is but a
  // folder: a symbolic link goes, never the file it names, and a second
  // hard link leaves the file under its other names. A folder is refused
  // ("Is a directory"); where the system keeps a read-only file from being
  // removed (Windows), it stays ("Permission denied").
  virtual Status removeEntry(std::string_view name) = 0;

  // Starts a replacement as beginReplacement does, of a file that is to
  // hold copies of the files `originals` (those missing are passed over).
  // Where `name` is made new, it is readable by no user, but its owner,
  // who could not read every one of the originals by their actual access,
  // and writable by its owner alone. Its group gets read only where every
  // original belongs to that group and lets each member of it read (its
  // group entry and every named user entry granting read within the ACL's
  // mask); others get read only where every original lets every user read
  // (others, its group and every named entry). It is created private and
  // widened to that, within the umask, once made; a default ACL of the
  // folder gives it no entry. Where the system has no such bits (Windows),
  // the file gets what its folder gives.
  virtual Status beginCopy(std::string_view name,
                           std::span<const std::string> originals,
                           std::unique_ptr<Replacement>& replacement) = 0;

  // Starts a replacement as beginReplacement does. Where `name` is made
  // new, it gets the permission bits `mode` (those of the file it was once,
  // say) in place of what the umask leaves, with read and write for the
  // group in a set-group-ID folder that its group may write, as every file
  // made there; a default ACL of the folder still applies within `mode`.
  // Where the system has no such bits (Windows), the file gets what its
  // folder gives.
  virtual Status beginRestoration(
      std::string_view name, unsigned mode,
      std::unique_ptr<Replacement>& replacement) = 0;

  // Tells who owns the file or folder `name` (links followed) and who else
  // may write it, by its permission bits and its access ACL, each entry
  // within the ACL's mask. A missing file is its failure.
  virtual Status ownershipOf(std::string_view name, Ownership& ownership) = 0;

  // Tells the identity of the regular file `name` (links followed) as it
  // stands now, without opening it for reading. A missing file is its
  // failure; anything but a regular file is refused as openForReading
  // refuses it.
  virtual Status identityOf(std::string_view name, FileIdentity& identity) = 0;

  // Makes the folder `name` when nothing of that name exists, so that no
  // one but its owner may ever write in it: it is made with no access for
  // its group or others, its access and default ACLs are cut to the
  // owner, group and other entries, and only then are its group and
  // others given read and search, as far as the umask lets them (a
  // set-group-ID folder above still passes its group and the bit on). An
  // existing folder of this user's is closed the same way: the write of
  // its group and of others goes, and so do its ACL's named entries and
  // its default ACL, while what its group may read and search stays what
  // its ACL entry granted. An existing folder of another user is left as
  // it is (the caller judges it). Every change is made on the folder
  // itself, opened without following a link, never on what its entries
  // are: a symbolic link of that name is refused with kNotAFolder
  // ("It is a symbolic link"), anything else that is not a folder with
  // kExists ("File exists"). A folder that refuses the new one is blamed.
  // Where the system has no such bits (Windows), the folder is made as
  // makeFolder makes it, and its inherited permissions apply.
  virtual Status makePrivateFolder(std::string_view name) = 0;

  // Opens the folder `name` without following a link of that name (links
  // on the way to it are followed, and so is `name` itself when it ends in
  // "/."), and stores it in `folder`. A symbolic link is refused with
  // kNotAFolder and kSymbolicLink, anything else that is not a folder with
  // kExists ("File exists"), as makePrivateFolder refuses them. Where the
  // system cannot hold a folder open (Windows, as far as it cannot), the folder
  // is named by its path, and a reparse point of that name is still refused.
  virtual Status openFolder(std::string_view name,
                            std::unique_ptr<OpenFolder>& folder) = 0;
};

// Opens the folder that holds the file `name` as it is stored (its folder
// part, "." for none; links on the way followed), into `folder`, and sets
// `entry` to its last name, so that the file itself can be looked at and
// removed in that folder without following a link of its name.
inline Status openFolderOf(FileSystem& fileSystem, std::string_view name,
                           std::unique_ptr<OpenFolder>& folder,
                           std::string& entry) {
  const std::size_t slash = name.find_last_of("/\\");
  entry = std::string(slash == std::string_view::npos ? name
                                                      : name.substr(slash + 1));
  if (slash == std::string_view::npos) {
    return fileSystem.openFolder(".", folder);
  }
  std::string path(name.substr(0, slash + 1));
  return fileSystem.openFolder(path + ".", folder);
}

// The file system of the platform the program runs on; it lives for the
// whole run.
FileSystem& systemFileSystem();

// Removes the temporary file of the replacement under way, if there is one,
// so that a run ended by a signal (or, on Windows, by a console event)
// leaves no temporary behind. Async-signal-safe; does nothing when no
// replacement is under way.
void abandonPendingReplacement();

// Opens each of the standard descriptors 0, 1 and 2 that is closed on the
// null device, so that no file opened later can take its place. It is
// opened for reading only: a write to standard output or error then fails
// (EBADF) as it did on the closed descriptor, and a command says that its
// output was not written. Returns false when it cannot be opened.
bool reserveStandardDescriptors();

}  // namespace survey

#endif  // SURVEY_FILES_FILE_SYSTEM_H_
