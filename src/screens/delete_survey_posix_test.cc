// A deletion on a real disk, where a bulletin path may reach a file of the
// program's own through another spelling, a symbolic link or a hard link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "screens/delete_survey.h"
#include "screens/load_catalog.h"
#include "test_support.h"
#include "undo/restore.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

const char* const kPrompt =
    "Enter number of survey to delete (0 to exit delete) >>> ";

// A bulletin path that names a file of the program's own, by any spelling,
// is not emptied: its line says why, and the rest of the deletion goes on.
// Each case runs in a folder of its own, with surveys 1 and 2 in use and
// SURVEY07.QST and SURVEY07.USR missing.
TEST(DeleteSurveyProtectedFilesTest, BulletinPathsNamingTheProgramsFiles) {
  const std::string kKept = "content\r\n";
  struct {
    const char* monoPath;
    const char* notice;   // Empty for an ordinary bulletin.
    const char* reached;  // The file the path reaches on this system.
    std::optional<std::string> after;  // Its content after; nullopt: none.
  } kCases[] = {
      {"SURVEY.DAT", "SURVEY.DAT is the survey catalogue: not emptied", nullptr,
       std::nullopt},
      {"SURVEY02.QST",
       "SURVEY02.QST is the question file of survey 2: not emptied",
       "SURVEY02.QST", kKept},
      {"SURVEY02.USR", "SURVEY02.USR is the user file of survey 2: not emptied",
       "SURVEY02.USR", kKept},
      // The slot's own question file is emptied at its own turn.
      {"SURVEY01.QST",
       "SURVEY01.QST is the question file of survey 1: not emptied",
       "SURVEY01.QST", ""},
      {".\\SURVEY02.QST",
       ".\\SURVEY02.QST is the question file of survey 2: not emptied",
       "SURVEY02.QST", kKept},
      {"bull\\..\\SURVEY02.USR",
       "bull\\..\\SURVEY02.USR is the user file of survey 2: not emptied",
       "SURVEY02.USR", kKept},
      {"bull\\link.BBS",
       "bull\\link.BBS is the user file of survey 2: not emptied",
       "SURVEY02.USR", kKept},
      {"bull\\hard.BBS",
       "bull\\hard.BBS is the question file of survey 2: not emptied",
       "SURVEY02.QST", kKept},
      {"SURVEY07.USR", "SURVEY07.USR is the user file of survey 7: not emptied",
       "SURVEY07.USR", std::nullopt},
      {"bull\\dangling.BBS",
       "bull\\dangling.BBS is the question file of survey 7: not emptied",
       "SURVEY07.QST", std::nullopt},
      {"SURVEY10.QST",
       "SURVEY10.QST is the question file of survey 10: not emptied",
       "SURVEY10.QST", kKept},
      {"bull\\ten.BBS",
       "bull\\ten.BBS is the user file of survey 10: not emptied",
       "SURVEY10.USR", kKept},
      // A snapshot, the undo of an earlier slip, by any spelling.
      {"SNAPSHOT\\00000001.SNP",
       "SNAPSHOT\\00000001.SNP is a snapshot: not emptied",
       "SNAPSHOT/00000001.SNP", kKept},
      {"bull\\snap\\00000001.SNP",
       "bull\\snap\\00000001.SNP is a snapshot: not emptied",
       "SNAPSHOT/00000001.SNP", kKept},
      {"SNAPSHOT\\00000001.SNP\\.\\",
       "SNAPSHOT\\00000001.SNP\\.\\ is a snapshot: not emptied",
       "SNAPSHOT/00000001.SNP", kKept},
      // Or by identity, from another folder.
      {"bull\\snaplink.BBS", "bull\\snaplink.BBS is a snapshot: not emptied",
       "SNAPSHOT/00000001.SNP", kKept},
      {"bull\\snaphard.BBS", "bull\\snaphard.BBS is a snapshot: not emptied",
       "SNAPSHOT/00000001.SNP", kKept},
      // Case counts on this system: another file, emptied as a bulletin.
      {"survey02.qst", "", "survey02.qst", ""},
      {"bull\\M1.BBS", "", "bull/M1.BBS", ""},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    ASSERT_EQ(::mkdir("bull", 0755), 0);
    for (const char* name : {"SURVEY.DAT", "bull/M1.BBS", "bull/C1.CLR",
                             "SURVEY01.QST", "SURVEY01.USR", "SURVEY02.QST",
                             "SURVEY02.USR", "SURVEY10.QST", "SURVEY10.USR"}) {
      writeFile(name, kKept);
    }
    ASSERT_EQ(::link("SURVEY10.USR", "bull/ten.BBS"), 0);
    ASSERT_EQ(::symlink("../SURVEY02.USR", "bull/link.BBS"), 0);
    ASSERT_EQ(::link("SURVEY02.QST", "bull/hard.BBS"), 0);
    ASSERT_EQ(::symlink("../SURVEY07.QST", "bull/dangling.BBS"), 0);
    ASSERT_EQ(::mkdir("SNAPSHOT", 0755), 0);
    writeFile("SNAPSHOT/00000001.SNP", kKept);
    ASSERT_EQ(::symlink("../SNAPSHOT", "bull/snap"), 0);
    ASSERT_EQ(::symlink("../SNAPSHOT/00000001.SNP", "bull/snaplink.BBS"), 0);
    ASSERT_EQ(::link("SNAPSHOT/00000001.SNP", "bull/snaphard.BBS"), 0);
    RunContext context(systemFileSystem());
    context.catalogRead = true;
    context.catalog.slot(1) = {"First", c.monoPath, "bull\\C1.CLR", ""};
    context.catalog.slot(2) = {"Second", "bull\\M2.BBS", "bull\\C2.CLR", ""};

    ScriptedConsole console({"1", ""});
    EXPECT_EQ(runDeleteSurvey(console, context), ScreenState::MainMenu)
        << c.monoPath;
    std::vector<std::string> lines = console.screenLines();
    if (*c.notice != '\0') {
      EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                (std::vector<std::string>{c.notice, "press enter to continue"}))
          << c.monoPath;
    } else {
      EXPECT_EQ(lines.back(), std::string(kPrompt) + "1") << c.monoPath;
    }
    if (c.reached != nullptr) {
      EXPECT_EQ(readFile(c.reached), c.after) << c.monoPath;
    }
    EXPECT_EQ(readFile("bull/C1.CLR"), "") << c.monoPath;
    EXPECT_EQ(readFile("SURVEY01.USR"), "") << c.monoPath;
    EXPECT_EQ(readFile("SURVEY.DAT").value_or("").substr(0, 6), "None, ")
        << c.monoPath;
  }
}

// The slot's own question or user file that is a second name (a hard
// link) of another survey's file, or a link to the catalogue, is spared as
// a bulletin naming it is; the rest of the deletion goes on.
TEST(DeleteSurveyProtectedFilesTest, SlotFilesThatAreOtherFilesOnDisk) {
  const std::string kKept = "content\r\n";
  struct {
    const char* notice;
    std::function<void()> setUp;
    const char* kept;  // The file that must keep its content.
  } kCases[] = {
      {"SURVEY03.USR is the question file of survey 5: not emptied",
       [] { ASSERT_EQ(::link("SURVEY05.QST", "SURVEY03.USR"), 0); },
       "SURVEY05.QST"},
      {"SURVEY03.QST is the user file of survey 5: not emptied",
       [] { ASSERT_EQ(::link("SURVEY05.USR", "SURVEY03.QST"), 0); },
       "SURVEY05.USR"},
      {"SURVEY03.QST is the survey catalogue: not emptied",
       [] { ASSERT_EQ(::symlink("SURVEY.DAT", "SURVEY03.QST"), 0); }, nullptr},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    for (const char* name : {"SURVEY05.QST", "SURVEY05.USR", "B3.BBS"}) {
      writeFile(name, kKept);
    }
    c.setUp();
    RunContext context(systemFileSystem());
    context.catalogRead = true;
    context.catalog.slot(3) = {"Third", "B3.BBS", " ", ""};
    context.catalog.slot(5) = {"Fifth", " ", " ", ""};
    ScriptedConsole console({"3", ""});
    EXPECT_EQ(runDeleteSurvey(console, context), ScreenState::MainMenu)
        << c.notice;
    std::vector<std::string> lines = console.screenLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{c.notice, "press enter to continue"}));
    if (c.kept != nullptr) {
      EXPECT_EQ(readFile(c.kept), kKept) << c.notice;
    }
    EXPECT_EQ(readFile("B3.BBS"), "") << c.notice;
    std::string catalog = readFile("SURVEY.DAT").value_or("");
    EXPECT_EQ(catalog.substr(0, 6), "None, ") << c.notice;
    EXPECT_NE(catalog.find("Fifth"), std::string::npos) << c.notice;
  }
}

// Appends `line` to the file `name` as the door adds an answer: one
// write(2) at its end.
void appendAsTheDoor(const char* name, const std::string& line) {
  int fd = ::open(name, O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << name;
  EXPECT_EQ(::write(fd, line.data(), line.size()),
            static_cast<ssize_t>(line.size()));
  EXPECT_EQ(::close(fd), 0);
}

// The door appends an answer to the user file on the disk right after the
// deletion's snapshot is in place, at the next call the deletion makes:
// the snapshot is written again with it before the file is emptied, and a
// restore gives it back.
TEST(DeleteSurveyOnDiskTest, WhatTheDoorWritesMeanwhileIsKept) {
  const std::string kAnswers = "caller one,1\r\n";
  const std::string kLate = "caller two,2\r\n";
  TempDir dir;
  makeFolder("bull");
  writeFile(
      "SURVEY.DAT",
      catalogFile({catalogLine("Survey 1", "bull\\M1.BBS", "x"),
                   catalogLine("Survey 2", "bull\\M2.BBS", "bull\\C2.CLR")}));
  writeFile("bull/M2.BBS", "mono\r\n");
  writeFile("SURVEY02.QST", " 1 \r\nWhich?\r\nThis,0\r\n");
  writeFile("SURVEY02.USR", kAnswers);
  PassThroughFileSystem fs(systemFileSystem());
  bool appended = false;
  fs.beforeCall = [&] {
    if (!appended && fileExists("SNAPSHOT/00000001.SNP")) {
      appended = true;
      appendAsTheDoor("SURVEY02.USR", kLate);
    }
  };
  FixedClock clock;
  RunContext context(fs, clock);
  ScriptedConsole load({});
  runLoadCatalog(load, context);
  ScriptedConsole console({"2"});
  EXPECT_EQ(runDeleteSurvey(console, context), ScreenState::MainMenu);
  ASSERT_TRUE(appended);
  EXPECT_EQ(readFile("SURVEY02.USR"), "");
  EXPECT_EQ(listFolder("SNAPSHOT"), std::vector<std::string>{"00000001.SNP"});
  Snapshot snapshot;
  ASSERT_TRUE(readWholeSnapshot(systemFileSystem(), 1, snapshot).ok());
  ASSERT_EQ(snapshot.files.size(), 4u);
  EXPECT_EQ(snapshot.files.back().name, "SURVEY02.USR");
  EXPECT_EQ(snapshot.files.back().bytes, kAnswers + kLate);

  RestoreOutcome restored = restoreSnapshot(systemFileSystem(), clock, 1);
  ASSERT_TRUE(restored.status.ok()) << restored.status.message();
  EXPECT_EQ(readFile("SURVEY02.USR"), kAnswers + kLate);
}

}  // namespace
}  // namespace survey
