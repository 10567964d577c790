// The form's private folder on the disk: made in TMPDIR where others
// cannot take it, written again by a rename, and removed with what the
// editor left in it.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/editor.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// TMPDIR set to `folder` while it lives.
class TemporaryFolderIs {
 public:
  explicit TemporaryFolderIs(const std::string& folder) {
    const char* was = ::getenv("TMPDIR");
    if (was != nullptr) previous_ = was;
    hadOne_ = was != nullptr;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolderIs() {
    if (hadOne_) {
      ::setenv("TMPDIR", previous_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::string previous_;
  bool hadOne_ = false;
};

TEST(EditorPosixTest, TheFormIsMadeInAFolderOfItsOwnAndGoesWithIt) {
  TempDir dir;
  makeFolder("tmp");
  TemporaryFolderIs tmp(dir.path() + "/tmp");
  Editor& editor = systemEditor();
  std::string path;
  ASSERT_TRUE(editor.makeForm("SURVEY02-form", "form\n", path).ok());
  const std::string folder = path.substr(0, path.rfind('/'));
  EXPECT_TRUE(folder.starts_with(dir.path() + "/tmp/SURVEY02-form-")) << path;
  EXPECT_EQ(path, folder + "/SURVEY02-form.txt");
  struct stat folderStat = {}, formStat = {};
  ASSERT_EQ(::lstat(folder.c_str(), &folderStat), 0);
  ASSERT_EQ(::lstat(path.c_str(), &formStat), 0);
  EXPECT_EQ(folderStat.st_mode & 07777, 0700u);
  EXPECT_EQ(formStat.st_mode & 07777, 0600u);
  EXPECT_EQ(readFile(path), "form\n");

  // Written again by a new file renamed over the name: a link the name
  // became is replaced, and what it names is left as it was.
  writeFile("SURVEY.DAT", "catalogue\r\n");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/SURVEY.DAT").c_str(), path.c_str()), 0);
  ASSERT_TRUE(editor.rewriteForm(path, "#! faults\nform\n").ok());
  EXPECT_EQ(readFile("SURVEY.DAT"), "catalogue\r\n");
  ASSERT_EQ(::lstat(path.c_str(), &formStat), 0);
  EXPECT_TRUE(S_ISREG(formStat.st_mode));
  EXPECT_EQ(readFile(path), "#! faults\nform\n");
  EXPECT_EQ(listFolder(folder), std::vector<std::string>{"SURVEY02-form.txt"});

  // The editor's backup and swap file, and a folder of its own, go too.
  writeFile(path + "~", "old texts");
  writeFile(folder + "/.SURVEY02-form.txt.swp", "swap");
  makeFolder(folder + "/backups");
  writeFile(folder + "/backups/form", "old");
  editor.removeForm(path);
  EXPECT_FALSE(fileExists(folder));
  EXPECT_EQ(listFolder(dir.path() + "/tmp"), std::vector<std::string>{});
}

TEST(EditorPosixTest, ATemporaryFolderOthersMayTakeOrThatIsMissingIsNamed) {
  TempDir dir;
  makeFolder("open");
  ASSERT_EQ(::chmod("open", 0777), 0);
  makeFolder("sticky");
  ASSERT_EQ(::chmod("sticky", 01777), 0);
  makeFolder("group");
  ASSERT_EQ(::chmod("group", 0770), 0);
  struct {
    std::string folder;
    std::string line;  // Empty: the form is made.
  } kCases[] = {
      {dir.path() + "/open",
       "The temporary folder " + dir.path() +
           "/open may be written by others and has no sticky bit: the form "
           "is not made there (set TMPDIR to a folder of your own)"},
      {dir.path() + "/group",
       "The temporary folder " + dir.path() +
           "/group may be written by others and has no sticky bit: the form "
           "is not made there (set TMPDIR to a folder of your own)"},
      {"/nonexistent-" + std::to_string(::getpid()),
       "Cannot make the form's folder in /nonexistent-" +
           std::to_string(::getpid()) + ": No such file or directory"},
      {dir.path() + "/sticky", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.folder);
    TemporaryFolderIs tmp(c.folder);
    std::string path;
    const Status made = systemEditor().makeForm("SURVEY02-form", "x", path);
    if (c.line.empty()) {
      ASSERT_TRUE(made.ok()) << made.message();
      systemEditor().removeForm(path);
      EXPECT_EQ(listFolder(c.folder), std::vector<std::string>{});
    } else {
      EXPECT_EQ(made.message(), c.line);
      if (fileExists(c.folder)) {
        EXPECT_EQ(listFolder(c.folder), std::vector<std::string>{});
      }
    }
  }
}

}  // namespace
}  // namespace survey
