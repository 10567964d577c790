// What only a real disk shows: file size limits, permission bits and
// owners, symbolic links on disk, and how stored names reach it.
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/failure_line.h"
#include "files/file_system.h"
#include "files/known_content.h"
#include "files/text_reader.h"
#include "files/text_replacement.h"
#include "gtest/gtest.h"
#include "platform/posix/host_path.h"
#include "test_support.h"

namespace survey {
namespace {

// Each use of a file by its name, whole (read, replaced, emptied, made sure
// of), with the verb of its failure lines.
const struct {
  Status (*use)(FileSystem&, std::string_view);
  const char* verb;
} kModes[] = {
    {readFirstItem, "read"},
    {replaceWithLine, "write"},
    {emptyWithLine, "empty"},
    {ensureExistsWithLine, "create"},
};

TEST(PosixFileSystemTest, ReplacementCutOffLeavesTheOldFileWhole) {
  TempDir dir;
  std::string old = "old content\r\n";
  writeFile("DATA", old);
  {
    FileSizeLimit limit(100);
    TextReplacement file =
        TextReplacement::openForReplacing(systemFileSystem(), "DATA");
    for (int i = 0; i < 20; ++i) file.writeLine("0123456789");
    Status status = file.close();
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "Cannot write DATA: File too large");
  }
  EXPECT_EQ(readFile("DATA"), old);
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"DATA"});
}

TEST(PosixFileSystemTest, UnclosedReplacementChangesNothing) {
  TempDir dir;
  writeFile("DATA", "old");
  {
    TextReplacement file =
        TextReplacement::openForReplacing(systemFileSystem(), "DATA");
    file.writeLine("new");
  }
  EXPECT_EQ(readFile("DATA"), "old");
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"DATA"});
}

TEST(PosixFileSystemTest, ReplacementKeepsModeAndWritesThroughLinks) {
  TempDir dir;
  ASSERT_EQ(::mkdir("real", 0755), 0);
  writeFile("real/DATA", "old");
  ASSERT_EQ(::chmod("real/DATA", 0640), 0);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("real/DATA", 1234, 5678), 0);
  }
  ASSERT_EQ(::symlink("real/DATA", "LINK"), 0);
  TextReplacement file =
      TextReplacement::openForReplacing(systemFileSystem(), "LINK");
  file.writeLine("new");
  ASSERT_TRUE(file.close().ok());
  struct stat st;
  ASSERT_EQ(::lstat("LINK", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile("real/DATA"), "new\r\n");
  ASSERT_EQ(::stat("real/DATA", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
  EXPECT_EQ(listFolder("real"), std::vector<std::string>{"DATA"});
}

TEST(PosixFileSystemTest, NewFileGetsTheUsualMode) {
  TempDir dir;
  mode_t mask = ::umask(022);
  TextReplacement file =
      TextReplacement::openForReplacing(systemFileSystem(), "NEW");
  ASSERT_TRUE(file.close().ok());
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat("NEW", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A default ACL for the folder `path`: the owner rw, the user 1 rw, the
// group r, a mask of rw, others nothing. False where the system has none.
bool setDefaultAcl(const char* path) {
  const std::uint16_t kEntries[][2] = {
      {0x01, 6}, {0x02, 6}, {0x04, 4}, {0x10, 6}, {0x20, 0}};
  const std::uint32_t kIds[] = {0xFFFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF,
                                0xFFFFFFFF};
  std::string acl(4, '\0');
  const std::uint32_t kVersion = 2;
  std::memcpy(acl.data(), &kVersion, 4);
  for (int i = 0; i < 5; ++i) {
    char entry[8];
    std::memcpy(entry, &kEntries[i][0], 2);
    std::memcpy(entry + 2, &kEntries[i][1], 2);
    std::memcpy(entry + 4, &kIds[i], 4);
    acl.append(entry, 8);
  }
  return ::setxattr(path, "system.posix_acl_default", acl.data(), acl.size(),
                    0) == 0;
}

TEST(PosixFileSystemTest, NewFileOfAReplacementGetsWhatItsFolderGives) {
  TempDir dir;
  ASSERT_EQ(::mkdir("plain", 0775), 0);
  ASSERT_EQ(::mkdir("shared", 0775), 0);
  ASSERT_EQ(::chmod("shared", 02775), 0);
  ASSERT_EQ(::mkdir("readonly-group", 0755), 0);
  ASSERT_EQ(::chmod("readonly-group", 02755), 0);
  ASSERT_EQ(::mkdir("acl", 0775), 0);
  bool acl = setDefaultAcl("acl");
  struct {
    const char* folder;
    mode_t umask;
    mode_t mode;
  } kCases[] = {
      {"plain", 022, 0644},
      {"plain", 077, 0600},
      {"shared", 022, 0664},
      {"shared", 077, 0660},
      {"readonly-group", 022, 0644},
      {"acl", 022, 0660},
      {"acl", 077, 0660},
  };
  for (const auto& c : kCases) {
    if (std::string(c.folder) == "acl" && !acl) continue;
    std::string name = std::string(c.folder) + "/NEW";
    ::unlink(name.c_str());
    mode_t mask = ::umask(c.umask);
    TextReplacement file =
        TextReplacement::openForReplacing(systemFileSystem(), name);
    file.writeLine("new");
    EXPECT_TRUE(file.close().ok()) << name;
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    // With an ACL, the group bits are its mask: never narrowed.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << name << " " << c.umask;
  }
}

// Runs setfacl with `arguments` on `path`; false where it fails (a file
// system without ACLs).
bool setAcl(const std::string& arguments, const std::string& path) {
  std::string command = "setfacl " + arguments + " " + path + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// True when `path` has an access ACL of its own.
bool hasAccessAcl(const std::string& path) {
  return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// A copy is readable by no user who cannot read every one of its originals
// by their actual access (ACL entries within the mask, not the group bits
// shown), and writable by its owner alone: its group gets read only where
// the group is the copy's and each member may read, others only where
// every user may.
TEST(PosixFileSystemTest, CopyIsNoWiderThanItsOriginals) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving another group needs root";
  TempDir dir;
  mode_t mask = ::umask(022);
  gid_t own = ::getegid();
  gid_t other = own + 1;
  struct Original {
    mode_t mode;
    gid_t group;
    std::string acl = "";  // setfacl -m, after the mode.
  };
  struct {
    std::vector<Original> originals;
    mode_t copy;
  } kCases[] = {
      {{}, 0644},
      {{{0644, own}}, 0644},
      {{{0600, own}, {0644, own}}, 0600},
      {{{0640, own}, {0664, own}}, 0640},
      {{{0660, own}}, 0640},  // The umask holds too.
      {{{0666, own}}, 0644},  // Never writable by group or others.
      {{{0640, other}}, 0600},
      {{{0644, other}}, 0644},
      // A member of the original's group may not read it, though others
      // may: the others' bits do not reach that member.
      {{{0604, other}}, 0600},
      {{{0604, own}}, 0600},
      // The group bits shown are the mask; the group entry grants nothing.
      {{{0600, own, "u:nobody:rw,g::-,o::-"}}, 0600},
      // The mask withholds what the entries name, the group's included.
      {{{0644, own, "u:nobody:r,g::r,o::r,m::-"}}, 0600},
      {{{0644, own, "m::-"}}, 0600},
      // A named user, who may be of any group, may not read it.
      {{{0644, own, "u:nobody:-"}}, 0600},
      // The members of a named group may not; the copy's group still may.
      {{{0644, own, "g:" + std::to_string(other) + ":-"}}, 0640},
  };
  int n = 0;
  for (const auto& c : kCases) {
    std::vector<std::string> names;
    for (const Original& original : c.originals) {
      std::string name =
          "ORIGINAL" + std::to_string(n) + "." + std::to_string(names.size());
      writeFile(name, "x");
      ASSERT_EQ(::chmod(name.c_str(), original.mode), 0);
      ASSERT_EQ(::chown(name.c_str(), static_cast<uid_t>(-1), original.group),
                0);
      if (!original.acl.empty() && !setAcl("-m " + original.acl, name)) {
        GTEST_SKIP() << "setfacl is missing or refused";
      }
      names.push_back(name);
    }
    names.push_back("MISSING");  // Passed over.
    std::string copyName = "COPY" + std::to_string(n++);
    std::unique_ptr<Replacement> copy;
    ASSERT_TRUE(systemFileSystem().beginCopy(copyName, names, copy).ok());
    ASSERT_TRUE(copy->write("x").ok());
    ASSERT_TRUE(copy->commit().ok());
    struct stat st;
    ASSERT_EQ(::stat(copyName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.copy) << copyName;
  }
  ::umask(mask);
}

// A default ACL of the folder gives a copy no entry, and no more than its
// originals allow: the user it names gets nothing.
TEST(PosixFileSystemTest, CopyTakesNoEntryFromTheFoldersDefaultAcl) {
  TempDir dir;
  mode_t mask = ::umask(022);
  writeFile("ORIGINAL", "x");
  ASSERT_EQ(::chmod("ORIGINAL", 0640), 0);
  makeFolder("kept");
  if (!setAcl("-d -m u::rw,u:nobody:rw,g::rw,o::rw", "kept")) {
    GTEST_SKIP() << "setfacl is missing or refused";
  }
  const std::vector<std::string> originals{"ORIGINAL"};
  std::unique_ptr<Replacement> copy;
  ASSERT_TRUE(systemFileSystem().beginCopy("kept/COPY", originals, copy).ok());
  ASSERT_TRUE(copy->write("x").ok());
  ASSERT_TRUE(copy->commit().ok());
  ::umask(mask);
  EXPECT_FALSE(hasAccessAcl("kept/COPY"));
  struct stat st;
  ASSERT_EQ(::stat("kept/COPY", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Who but its owner may write a file or folder, by its bits or an ACL
// entry within the mask. An existing folder made private loses every such
// writer, its ACL and its default ACL, and keeps what may be read; a
// folder of another user is left as it is.
TEST(PosixFileSystemTest, OtherWritersAreToldAndAFolderMadePrivateLosesThem) {
  TempDir dir;
  struct {
    mode_t mode;
    std::string acl;  // setfacl -m, after the mode.
    std::string writer;
    mode_t closed;
  } kCases[] = {
      {0755, "", "", 0755},
      {0775, "", "its group", 0755},
      {0757, "", "everyone", 0755},
      {02775, "", "its group", 02755},
      {0750, "u:nobody:rwx", "the user nobody", 0750},
      // The mask withholds the write that the entry names: closed already.
      {0750, "u:nobody:rwx,m::rx", "", 0750},
      // The group bits shown are the mask, not what the group may do.
      {0700, "u:nobody:rwx,g::rx,m::rwx", "the user nobody", 0750},
  };
  int n = 0;
  for (const auto& c : kCases) {
    std::string name = "FOLDER" + std::to_string(n++);
    makeFolder(name);
    ASSERT_EQ(::chmod(name.c_str(), c.mode), 0);
    if (!c.acl.empty() && !setAcl("-m " + c.acl, name)) {
      GTEST_SKIP() << "setfacl is missing or refused";
    }
    Ownership ownership;
    ASSERT_TRUE(systemFileSystem().ownershipOf(name, ownership).ok());
    EXPECT_TRUE(ownership.known && ownership.ownedByRunner);
    EXPECT_EQ(ownership.otherWriter, c.writer) << name;
    ASSERT_TRUE(systemFileSystem().makePrivateFolder(name).ok());
    ASSERT_TRUE(systemFileSystem().ownershipOf(name, ownership).ok());
    EXPECT_EQ(ownership.otherWriter, "") << name;
    EXPECT_EQ(ownership.mode, c.closed) << name;
    if (!c.writer.empty()) {
      EXPECT_FALSE(hasAccessAcl(name)) << name;
    }
  }
  writeFile("FILE", "x");
  ASSERT_EQ(::chmod("FILE", 0664), 0);
  ASSERT_EQ(::link("FILE", "LINKED"), 0);
  Ownership linked;
  ASSERT_TRUE(systemFileSystem().ownershipOf("LINKED", linked).ok());
  EXPECT_EQ(linked.links, 2u);
  EXPECT_EQ(linked.otherWriter, "its group");
  makeFolder("kept");
  ASSERT_EQ(::chmod("kept", 0777), 0);
  if (setAcl("-d -m u:nobody:rwx", "kept")) {
    ASSERT_TRUE(systemFileSystem().makePrivateFolder("kept").ok());
    EXPECT_LT(::getxattr("kept", "system.posix_acl_default", nullptr, 0), 0);
  }
  if (::geteuid() == 0) {
    makeFolder("others");
    ASSERT_EQ(::chmod("others", 0777), 0);
    ASSERT_EQ(::chown("others", 65534, static_cast<gid_t>(-1)), 0);
    ASSERT_TRUE(systemFileSystem().makePrivateFolder("others").ok());
    struct stat st;
    ASSERT_EQ(::stat("others", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
  }
}

// A folder made private is made with no access for its group and others,
// whatever the umask or a default ACL of the folder above would give, its
// ACLs are cut, and only then its group and others get read and search
// (never write), within the umask; the set-group-ID bit is kept. Nothing
// is changed through a link of that name, nor in what is not a folder.
TEST(PosixFileSystemTest, AFolderMadePrivateIsClosedFromItsFirstMoment) {
  TempDir dir;
  makeFolder("shared");
  ASSERT_EQ(::chmod("shared", 02777), 0);
  // Without setfacl, the set-group-ID folder alone.
  static_cast<void>(
      setAcl("-d -m u::rwx,u:nobody:rwx,g::rwx,o::rwx", "shared"));
  for (mode_t umask : {mode_t{0}, mode_t{002}, mode_t{027}}) {
    SCOPED_TRACE(umask);
    ::rmdir("shared/SNAPSHOT");
    mode_t previous = ::umask(umask);
    Status made = systemFileSystem().makePrivateFolder("shared/SNAPSHOT");
    ::umask(previous);
    ASSERT_TRUE(made.ok()) << made.message();
    struct stat st;
    ASSERT_EQ(::lstat("shared/SNAPSHOT", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, umask == 027 ? 02750u : 02755u);
    EXPECT_FALSE(hasAccessAcl("shared/SNAPSHOT"));
    EXPECT_LT(
        ::getxattr("shared/SNAPSHOT", "system.posix_acl_default", nullptr, 0),
        0);
  }

  // A link named as the folder, to a folder open to others, is refused and
  // leaves it open; so is a file, which is left as it is.
  makeFolder("bull");
  ASSERT_EQ(::chmod("bull", 02775), 0);
  ASSERT_EQ(::symlink("bull", "LINKED"), 0);
  Status link = systemFileSystem().makePrivateFolder("LINKED");
  EXPECT_EQ(link.code(), StatusCode::kNotAFolder);
  EXPECT_EQ(link.message(), "It is a symbolic link");
  struct stat st;
  ASSERT_EQ(::stat("bull", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02775u);
  writeFile("FILE", "x");
  ASSERT_EQ(::chmod("FILE", 0666), 0);
  EXPECT_EQ(systemFileSystem().makePrivateFolder("FILE").code(),
            StatusCode::kExists);
  ASSERT_EQ(::stat("FILE", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// A file that a restoration makes anew gets the bits asked for, whatever
// the umask, with the group's read and write in a folder shared with its
// group as every file made there; an existing file keeps its own.
TEST(PosixFileSystemTest, RestorationMakesAFileAnewWithItsOwnBits) {
  TempDir dir;
  makeFolder("plain");
  makeFolder("shared");
  ASSERT_EQ(::chmod("shared", 02775), 0);
  writeFile("plain/OLD", "old");
  ASSERT_EQ(::chmod("plain/OLD", 0600), 0);
  struct {
    const char* name;
    unsigned asked;
    mode_t mode;
  } kCases[] = {
      {"plain/NEW", 0644, 0644},
      {"plain/PRIVATE", 0600, 0600},
      {"shared/NEW", 0604, 0664},
      {"plain/OLD", 0666, 0600},
  };
  mode_t mask = ::umask(077);
  for (const auto& c : kCases) {
    std::unique_ptr<Replacement> replacement;
    ASSERT_TRUE(
        systemFileSystem().beginRestoration(c.name, c.asked, replacement).ok());
    ASSERT_TRUE(replacement->write("new").ok());
    ASSERT_TRUE(replacement->commit().ok());
    struct stat st;
    ASSERT_EQ(::stat(c.name, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
  }
  ::umask(mask);
}

// A replacement keeps every bit of the old file's mode, the set-user-ID,
// set-group-ID and sticky bits too, and no ACL where the old file had
// none, whatever the folder's default ACL gives a new file.
TEST(PosixFileSystemTest, ReplacementKeepsEveryModeBitAndOnlyTheOldAcl) {
  TempDir dir;
  makeFolder("acl");
  bool acl = setDefaultAcl("acl");
  const mode_t kEveryBit[] = {04755, 02750, 01644, 06770, 0640};
  for (const char* folder : {".", "acl"}) {
    if (std::string(folder) == "acl" && !acl) continue;
    for (mode_t mode : kEveryBit) {
      // The file is of this user's own group, whose set-group-ID bit
      // the system lets it keep.
      std::string name = std::string(folder) + "/DATA" + std::to_string(mode);
      writeFile(name, "old");
      ASSERT_EQ(::removexattr(name.c_str(), "system.posix_acl_access") == 0 ||
                    errno == ENODATA || errno == ENOTSUP,
                true);
      ASSERT_EQ(::chmod(name.c_str(), mode), 0);
      ASSERT_TRUE(replaceWithLine(systemFileSystem(), name).ok()) << name;
      struct stat st;
      ASSERT_EQ(::stat(name.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << name;
      EXPECT_FALSE(hasAccessAcl(name)) << name;
    }
  }
}

TEST(PosixFileSystemTest, HostPathReadsBackslashesAsSlashes) {
  struct {
    const char* stored;
    const char* host;
  } kCases[] = {
      {"e:\\qx\\doors\\test5\\MONO01.BBS", "e:/qx/doors/test5/MONO01.BBS"},
      {"\\BULL\\A.BBS", "/BULL/A.BBS"},
      {"SURVEY.DAT", "SURVEY.DAT"},
      {"d:x", "d:x"},
  };
  for (const auto& c : kCases) EXPECT_EQ(hostPath(c.stored), c.host);
}

TEST(PosixFileSystemTest, DriveLetterOpensAFolderOfTheCurrentDirectory) {
  TempDir dir;
  ASSERT_EQ(::mkdir("bulletins", 0755), 0);
  ASSERT_EQ(::symlink("bulletins", "e:"), 0);
  writeFile("bulletins/MONO01.BBS", "text");
  ASSERT_TRUE(emptyWithLine(systemFileSystem(), "e:\\MONO01.BBS").ok());
  EXPECT_EQ(readFile("bulletins/MONO01.BBS"), "");
}

// Binds a socket at `name`; returns its descriptor.
int bindSocket(const char* name) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address),
            0);
  return fd;
}

TEST(PosixFileSystemTest, OnlyRegularFilesAreOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("FIFO", 0644), 0);
  int socket = bindSocket("SOCKET");
  // A null device of the test's own, never the system's, and a link to it.
  std::vector<const char*> names = {"FIFO", "SOCKET"};
  std::vector<std::string> made = {"FIFO", "SOCKET"};
  bool devices = ::mknod("DEVICE", S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (devices) {
    ASSERT_EQ(::symlink("DEVICE", "NULL"), 0);
    names.insert(names.end(), {"DEVICE", "NULL"});
    made = {"DEVICE", "FIFO", "NULL", "SOCKET"};
  }
  // None may wait for a writer or a reader of the FIFO.
  for (const auto& mode : kModes) {
    for (const char* name : names) {
      Status status = mode.use(systemFileSystem(), name);
      EXPECT_FALSE(status.ok()) << mode.verb << " " << name;
      EXPECT_EQ(status.message(), std::string("Cannot ") + mode.verb + " " +
                                      name + ": " +
                                      std::string(kNotARegularFile));
    }
  }
  struct stat st;
  ASSERT_EQ(::lstat("FIFO", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat("SOCKET", &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  if (devices) {
    ASSERT_EQ(::lstat("DEVICE", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(::lstat("NULL", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  EXPECT_EQ(listFolder("."), made);
  ::close(socket);
}

// A small tmpfs mounted on the folder `path` for the test's life, made
// read-only on request; `error` tells why it could not be (not root, or in
// a container that forbids it).
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& path) : path_(path) {
    ::mkdir(path.c_str(), 0755);
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k,mode=0755") !=
        0) {
      error_ = std::string("mount refused: ") + std::strerror(errno);
    }
  }
  ~TmpfsMount() {
    if (error_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  const std::string& error() const { return error_; }
  bool makeReadOnly() {
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                   nullptr) == 0;
  }

 private:
  std::string path_;
  std::string error_;
};

std::string realFolder(const std::string& path) {
  char real[PATH_MAX + 1];
  return ::realpath(path.c_str(), real) ? real : path;
}

TEST(PosixFileSystemTest, SameFileTellsApartTheSameInodeOnTwoDevices) {
  TempDir dir;
  TmpfsMount first("a");
  TmpfsMount second("b");
  if (!first.error().empty()) GTEST_SKIP() << first.error();
  if (!second.error().empty()) GTEST_SKIP() << second.error();
  writeFile("a/F", "one");
  writeFile("b/F", "two");
  struct stat stA, stB;
  ASSERT_EQ(::stat("a/F", &stA), 0);
  ASSERT_EQ(::stat("b/F", &stB), 0);
  // The first file of each fresh tmpfs gets the same number.
  ASSERT_EQ(stA.st_ino, stB.st_ino);
  ASSERT_NE(stA.st_dev, stB.st_dev);
  EXPECT_FALSE(systemFileSystem().sameFile("a/F", "b/F"));
  EXPECT_FALSE(systemFileSystem().sameFile("b/F", "a/F"));
  EXPECT_TRUE(systemFileSystem().sameFile("a/F", "a/../a/F"));
}

TEST(PosixFileSystemTest, ReadOnlyMountRefusesWithTheSystemsReason) {
  TempDir dir;
  TmpfsMount mount("ro");
  if (!mount.error().empty()) GTEST_SKIP() << mount.error();
  writeFile("ro/SURVEY.DAT", "old");
  ASSERT_TRUE(mount.makeReadOnly()) << std::strerror(errno);
  // The folder is named from the root, with no trailing '/', however the
  // name or a link spells it.
  ASSERT_EQ(::symlink("ro//NEW", "LINK"), 0);
  ASSERT_EQ(::symlink("ro/", "FOLDER"), 0);
  const std::string folder = realFolder("ro");
  struct {
    const char* name;
    Status (*use)(FileSystem&, std::string_view);
    std::string message;
  } kCases[] = {
      {"ro/SURVEY.DAT", replaceWithLine,
       "Cannot write ro/SURVEY.DAT: Read-only file system"},
      {"ro/SURVEY.DAT", emptyWithLine,
       "Cannot empty ro/SURVEY.DAT: Read-only file system"},
      {"ro/NEW", replaceWithLine,
       "Cannot write ro/NEW in the folder " + folder +
           ": Read-only file system"},
      {"LINK", replaceWithLine,
       "Cannot write LINK in the folder " + folder + ": Read-only file system"},
      {"FOLDER//NEW", ensureExistsWithLine,
       "Cannot create FOLDER//NEW in the folder " + folder +
           ": Read-only file system"},
      {"LINK", emptyWithLine,
       "Cannot empty LINK in the folder " + folder + ": Read-only file system"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.use(systemFileSystem(), c.name).message(), c.message) << c.name;
  }
  EXPECT_EQ(readFile("ro/SURVEY.DAT"), "old");
  EXPECT_EQ(listFolder("ro"), std::vector<std::string>{"SURVEY.DAT"});
}

TEST(PosixFileSystemTest, LinksThatCannotBeResolvedAreReportedAndKept) {
  TempDir dir;
  ASSERT_EQ(::symlink("LOOP", "LOOP"), 0);
  ASSERT_EQ(::symlink("B", "A"), 0);
  ASSERT_EQ(::symlink("A", "B"), 0);
  struct {
    const char* name;
    Status (*use)(FileSystem&, std::string_view);
    const char* message;
  } kCases[] = {
      {"LOOP", replaceWithLine,
       "Cannot write LOOP: Too many levels of symbolic links"},
      {"A", replaceWithLine,
       "Cannot write A: Too many levels of symbolic links"},
      {"LOOP", ensureExistsWithLine,
       "Cannot create LOOP: Too many levels of symbolic links"},
      {"LOOP", emptyWithLine,
       "Cannot empty LOOP: Too many levels of symbolic links"},
      {"LOOP", readFirstItem,
       "Cannot read LOOP: Too many levels of symbolic links"},
  };
  for (const auto& c : kCases) {
    Status status = c.use(systemFileSystem(), c.name);
    EXPECT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(status.message(), c.message);
  }
  for (const char* name : {"LOOP", "A", "B"}) {
    struct stat st;
    ASSERT_EQ(::lstat(name, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  EXPECT_EQ(listFolder("."), (std::vector<std::string>{"A", "B", "LOOP"}));
}

TEST(PosixFileSystemTest, DanglingLinkCreatesItsTarget) {
  TempDir dir;
  ASSERT_EQ(::mkdir("data", 0755), 0);
  ASSERT_EQ(::symlink("data/REAL", "LINK"), 0);
  std::string error;
  ASSERT_TRUE(ensureExistsWithLine(systemFileSystem(), "LINK").ok());
  EXPECT_EQ(readFile("data/REAL"), "");
  struct stat st;
  ASSERT_EQ(::lstat("LINK", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(PosixFileSystemTest, ReplacementFollowsAChainOfRelativeLinks) {
  TempDir dir;
  for (const char* folder : {"a", "a/b", "data"}) {
    ASSERT_EQ(::mkdir(folder, 0755), 0);
  }
  writeFile("data/REAL", "old");
  ASSERT_EQ(::symlink("a/L1", "LINK"), 0);
  ASSERT_EQ(::symlink("b/L2", "a/L1"), 0);  // a/b/L2
  ASSERT_EQ(::symlink("../../data/REAL", "a/b/L2"), 0);
  TextReplacement file =
      TextReplacement::openForReplacing(systemFileSystem(), "LINK");
  file.writeLine("new");
  ASSERT_TRUE(file.close().ok());
  EXPECT_EQ(readFile("data/REAL"), "new\r\n");
  EXPECT_EQ(listFolder("data"), std::vector<std::string>{"REAL"});
  for (const char* link : {"LINK", "a/L1", "a/b/L2"}) {
    struct stat st;
    ASSERT_EQ(::lstat(link, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
}

TEST(PosixFileSystemTest, NameHoldingANulIsNeverCutShort) {
  TempDir dir;
  writeFile("MONO", "kept");
  const std::string kName("MONO\0.BBS", 9);
  for (const auto& mode : kModes) {
    Status status = mode.use(systemFileSystem(), kName);
    EXPECT_FALSE(status.ok()) << mode.verb;
    EXPECT_EQ(status.message(),
              std::string("Cannot ") + mode.verb +
                  " MONO^@.BBS: " + std::string(kNameHoldsNul));
  }
  EXPECT_EQ(readFile("MONO"), "kept");
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"MONO"});
  EXPECT_FALSE(systemFileSystem().sameFile(kName, "MONO"));
  EXPECT_FALSE(systemFileSystem().sameFile("MONO", kName));
}

TEST(PosixFileSystemTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(0);
    ::close(2);
    int taken = ::open("/dev/null", O_RDONLY);  // Takes 0.
    ::close(1);
    if (!reserveStandardDescriptors()) ::_exit(2);
    struct stat null, st;
    ::stat("/dev/null", &null);
    for (int fd : {1, 2}) {
      if (::fstat(fd, &st) != 0 || st.st_rdev != null.st_rdev) ::_exit(3);
      // Read-only: a write fails there as on the closed descriptor.
      if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) ::_exit(4);
      if (::write(fd, "x", 1) != -1 || errno != EBADF) ::_exit(6);
    }
    ::_exit(taken == 0 && ::fcntl(0, F_GETFD) != -1 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PosixFileSystemTest, StillHoldsComparesWithWhatWasKnown) {
  const KnownContent kWhole = {"abc", true};
  const KnownContent kStart = {"abc", false};
  struct {
    const char* name;
    KnownContent known;
    std::optional<std::string> file;  // nullopt: no file.
    std::optional<bool> holds;
  } kCases[] = {
      {"nothing known, no file", {}, std::nullopt, true},
      {"nothing known, a file", {}, "xyz", true},
      {"whole, the same", kWhole, "abc", true},
      {"whole, a byte added", kWhole, "abcd", false},
      {"whole, a byte less", kWhole, "ab", false},
      {"whole, a byte changed", kWhole, "abX", false},
      {"whole, emptied", kWhole, "", false},
      {"known empty file, the same", {"", true}, "", true},
      {"known empty file, written", {"", true}, "a", false},
      {"start, bytes after it", kStart, "abcdef", true},
      {"start, a byte less", kStart, "ab", false},
      {"whole, no file", kWhole, std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    if (c.file) writeFile("DATA", *c.file);
    Status status = TextReader::stillHolds(systemFileSystem(), "DATA", c.known);
    if (!c.holds) {
      EXPECT_EQ(status.message(), "Cannot read DATA: No such file or directory")
          << c.name;
      EXPECT_EQ(status.code(), StatusCode::kNotFound) << c.name;
      continue;
    }
    EXPECT_EQ(status.ok(), *c.holds) << c.name;
    if (!*c.holds) {
      EXPECT_EQ(status.code(), StatusCode::kChangedElsewhere) << c.name;
    }
  }
}

TEST(PosixFileSystemTest, KeptCopyIsWhatWasReadOrWritten) {
  TempDir dir;
  KnownContent copy;
  TextReplacement out =
      TextReplacement::openForReplacing(systemFileSystem(), "DATA");
  out.keepCopy(copy);
  out.writeZoned("a,");
  out.writeLine("b");
  EXPECT_FALSE(copy.whole);
  ASSERT_TRUE(out.close().ok());
  EXPECT_EQ(copy.bytes, readFile("DATA"));
  EXPECT_TRUE(copy.whole);

  TextReader in = TextReader::openForReading(systemFileSystem(), "DATA");
  in.keepCopy(copy);
  EXPECT_EQ(copy.bytes, "");
  EXPECT_EQ(in.readItem(), "a");
  EXPECT_FALSE(in.atEnd());
  EXPECT_TRUE(copy.whole);  // A small file is read whole at once.
  EXPECT_EQ(in.readItem(), "b");
  EXPECT_TRUE(in.atEnd());
  EXPECT_TRUE(copy.whole);
  EXPECT_EQ(copy.bytes, readFile("DATA"));
}

TEST(PosixFileSystemTest, ReplacementOnlyIfStillTheKnownContent) {
  struct {
    const char* name;
    const char* meanwhile;  // Written by another program; nullptr: nothing.
    bool replaced;
  } kCases[] = {
      {"unchanged", nullptr, true},
      {"changed", "other", false},
      {"same bytes written again", "old", true},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    writeFile("DATA", "old");
    const KnownContent known = {"old", true};
    TextReplacement file =
        TextReplacement::openForReplacing(systemFileSystem(), "DATA");
    file.replaceOnlyIfStill(known);
    file.writeLine("new");
    if (c.meanwhile) writeFile("DATA", c.meanwhile);
    Status status = file.close();
    EXPECT_EQ(status.ok(), c.replaced) << c.name;
    EXPECT_EQ(status.code() == StatusCode::kChangedElsewhere, !c.replaced)
        << c.name;
    EXPECT_EQ(readFile("DATA"),
              c.replaced ? "new\r\n" : std::string(c.meanwhile))
        << c.name;
    EXPECT_EQ(listFolder("."), std::vector<std::string>{"DATA"}) << c.name;
  }
}

// A name reaches one of the standard streams when it is the same file by
// any name: the file itself, a link to it, a second name of it. Run in a
// child, whose streams may be changed freely.
TEST(PosixFileSystemTest, StandardStreamsAreKnownByAnyName) {
  TempDir dir;
  writeFile("in.txt", "replies\n");
  writeFile("out.txt", "");
  writeFile("other.txt", "");
  ASSERT_EQ(::symlink("out.txt", "out.lnk"), 0);
  ASSERT_EQ(::link("in.txt", "in.second"), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int in = ::open("in.txt", O_RDONLY);
    int out = ::open("out.txt", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(out, 2) < 0) {
      ::_exit(2);
    }
    FileSystem& fs = systemFileSystem();
    bool right = fs.isStandardStream("in.txt", 0) &&
                 fs.isStandardStream("in.second", 0) &&
                 fs.isStandardStream(".\\in.txt", 0) &&
                 !fs.isStandardStream("in.txt", 1) &&
                 fs.isStandardStream("out.lnk", 1) &&
                 fs.isStandardStream("out.txt", 2) &&
                 !fs.isStandardStream("other.txt", 0) &&
                 !fs.isStandardStream("missing.txt", 1) &&
                 !fs.isStandardStream("in.txt", 3);
    ::close(0);
    bool closedKnown = fs.isStandardStream("in.txt", 0);
    ::_exit(right && !closedKnown ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A file that this process may not write, and a missing file in a folder
// it may not write, may not be emptied: as the user nobody, in a child.
TEST(PosixFileSystemTest, MayEmptyFollowsThePermissionsOfTheProcess) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  const struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  makeFolder("open");
  makeFolder("locked");
  ASSERT_EQ(::chown("open", nobody->pw_uid, nobody->pw_gid), 0);
  writeFile("open/mine", "x");
  ASSERT_EQ(::chown("open/mine", nobody->pw_uid, nobody->pw_gid), 0);
  writeFile("open/roots", "x");
  ASSERT_EQ(::chmod("open/roots", 0644), 0);
  ASSERT_EQ(::chmod("locked", 0755), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0) {
      ::_exit(2);
    }
    FileSystem& fs = systemFileSystem();
    bool right = fs.mayEmpty("open/mine").ok() &&
                 fs.mayEmpty("open/new").ok() &&
                 fs.mayEmpty("open/roots").message() == "Permission denied" &&
                 fs.mayEmpty("locked/new").message() == "Permission denied";
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readFile("open/roots"), "x");
  EXPECT_EQ(listFolder("open"), (std::vector<std::string>{"mine", "roots"}));
  EXPECT_EQ(listFolder("locked"), std::vector<std::string>{});
}

}  // namespace
}  // namespace survey
