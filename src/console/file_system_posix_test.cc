// What only a real disk shows: file size limits, permission bits and
// owners, symbolic links on disk, and how stored names reach it.
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "console/file_system.h"
#include "console/host_path.h"
#include "console/text_file.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

TEST(PosixFileSystemTest, ReplacementCutOffLeavesTheOldFileWhole) {
  TempDir dir;
  std::string old = "old content\r\n";
  writeFile("DATA", old);
  {
    // The limit lasts only for this block, so the checks after it run without it.
    FileSizeLimit limit(100);
    TextFile file = TextFile::openForReplacing(systemFileSystem(), "DATA");
    // Twenty lines of 10 characters with CR LF come to 240 bytes, past the limit of 100.
    for (int i = 0; i < 20; ++i) file.writeLine("0123456789");
    Status status = file.close();
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "Cannot write DATA: File too large");
  }
  EXPECT_EQ(readFile("DATA"), old);
  // The failed replacement must leave no partial file beside the old one.
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"DATA"});
}

TEST(PosixFileSystemTest, UnclosedReplacementChangesNothing) {
  TempDir dir;
  writeFile("DATA", "old");
  {
    // The file goes out of scope without close(), so its line must be discarded.
    TextFile file = TextFile::openForReplacing(systemFileSystem(), "DATA");
    file.writeLine("new");
  }
  EXPECT_EQ(readFile("DATA"), "old");
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"DATA"});
}

TEST(PosixFileSystemTest, ReplacementKeepsModeAndWritesThroughLinks) {
  TempDir dir;
  ASSERT_EQ(::mkdir("real", 0755), 0);
  writeFile("real/DATA", "old");
  // 0640 differs from the 0644 a new file gets under the common umask, so a mode that was not
  // carried over shows.
  ASSERT_EQ(::chmod("real/DATA", 0640), 0);
  // Giving a file to another owner takes root, so ownership is checked only then.
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("real/DATA", 1234, 5678), 0);
  }
  ASSERT_EQ(::symlink("real/DATA", "LINK"), 0);
  TextFile file = TextFile::openForReplacing(systemFileSystem(), "LINK");
  file.writeLine("new");
  ASSERT_TRUE(file.close().ok());
  struct stat st;
  // lstat looks at the link itself: a replacement put in the link's place would show as a regular
  // file. The stat below looks at the target.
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
  // The umask belongs to the process, so it is set here for a known result and put back once the
  // file is closed: 0666 without 022 gives 0644.
  mode_t mask = ::umask(022);
  TextFile file = TextFile::openForReplacing(systemFileSystem(), "NEW");
  ASSERT_TRUE(file.close().ok());
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat("NEW", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Only backslashes change; a drive letter and its colon stay, as in "d:x".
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
  // The link's name is the drive prefix itself, so "e:/MONO01.BBS" is an ordinary relative path
  // that leads into bulletins.
  ASSERT_EQ(::symlink("bulletins", "e:"), 0);
  writeFile("bulletins/MONO01.BBS", "text");
  TextFile file =
      TextFile::openForWriting(systemFileSystem(), "e:\\MONO01.BBS");
  ASSERT_TRUE(file.close().ok());
  // Nothing was written, so the old "text" being gone shows that the open reached this file
  // through the link and emptied it.
  EXPECT_EQ(readFile("bulletins/MONO01.BBS"), "");
}

}  // namespace
}  // namespace survey
