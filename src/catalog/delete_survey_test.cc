/*
 * Runs the delete screen against real files in a temporary folder and checks what it shows, which
 * ScreenState it returns, which files end up empty and what SURVEY.DAT then holds. A
 * ScriptedConsole supplies the replies in order and records the output, so a test's reply list
 * must cover the survey number and any ENTER awaited after a notice. The fixture's catalogue is
 * built in memory, without a load, and the handler both changes it and saves it. The last test
 * builds its own folder and context for each row of a table.
 */
#include "catalog/delete_survey.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// The trailing space matters: the scripted reply is recorded straight after this text, so expected
// lines are built as kPrompt plus the reply.
const char* const kPrompt =
    "Enter number of survey to delete (0 to exit delete) >>> ";

// A folder with slots 1 and 2 in use, every file of both holding text.
class DeleteSurveyTest : public ::testing::Test {
 protected:
  // catalogRead is set by hand because no load runs here; without it the handler would refuse at
  // once. The base names are left empty, so the SURVEY01 files can only be found once showing the
  // list has filled them in.
  void SetUp() override {
    ASSERT_EQ(::mkdir("bull", 0755), 0);
    context_.catalogRead = true;
    context_.catalog.slot(1) = {"First", "bull\\M1.BBS", "bull\\C1.CLR", ""};
    context_.catalog.slot(2) = {"Second", "bull\\M2.BBS", "bull\\C2.CLR", ""};
    for (const char* name :
         {"bull/M1.BBS", "bull/C1.CLR", "SURVEY01.QST", "SURVEY01.USR",
          "bull/M2.BBS", "bull/C2.CLR", "SURVEY02.QST", "SURVEY02.USR"}) {
      // The text must not be empty, or an emptied file could not be told from an untouched one.
      writeFile(name, "content\r\n");
    }
  }

  TempDir dir_;
  RunContext context_;
};

TEST_F(DeleteSurveyTest, ScreenIsTheListTheNoticeAndOnePrompt) {
  ScriptedConsole console({"0"});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::LoadCatalog);
  std::vector<std::string> lines = console.screenLines();
  // The 18 lines are the list and its blank line at indexes 0 to 12, four lines of notice at 13 to
  // 16, and the prompt at 17.
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "You presently have the Following Surveys listed:");
  EXPECT_EQ(lines[1], "  1   First");
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 13, lines.end()),
            (std::vector<std::string>{
                "When you delete a survey all related files will be made",
                "into ZERO byte files",
                "YOU May then delete all the zero byte files or save them",
                "For future surveys. ", std::string(kPrompt) + "0"}));
}

TEST_F(DeleteSurveyTest, RefusedWithoutShowingTheListAfterAFailedLoad) {
  context_.catalogRead = false;
  SurveyCatalog before = context_.catalog;
  // The empty reply answers the ENTER prompt. The "1" must stay unused, which shows that no survey
  // number was asked for.
  ScriptedConsole console({"", "1"});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(console.transcript(),
            std::string(kCatalogNotRead) + "\npress enter to continue\n");
  EXPECT_EQ(console.repliesLeft(), 1u);
  EXPECT_EQ(context_.catalog, before);
  // SURVEY.DAT is absent from the folder, so the refusal saved nothing either.
  EXPECT_EQ(listFolder("."),
            (std::vector<std::string>{"SURVEY01.QST", "SURVEY01.USR",
                                      "SURVEY02.QST", "SURVEY02.USR", "bull"}));
  EXPECT_EQ(readFile("SURVEY01.USR"), "content\r\n");

  ScriptedConsole ended({});
  EXPECT_EQ(runDeleteSurvey(ended, context_), ScreenState::Exit);
}

TEST_F(DeleteSurveyTest, OutOfRangeCancelsAndTouchesNothing) {
  // The range is tested before rounding: 10.3 would round to the valid slot 10, yet it cancels
  // because it is above 10.0. All replies can share one folder since none may change it.
  for (const char* reply : {"0", "11", "-1", "0.4", "10.3"}) {
    ScriptedConsole console({reply});
    SurveyCatalog before = context_.catalog;
    EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::LoadCatalog);
    EXPECT_EQ(readFile("bull/M1.BBS"), "content\r\n") << reply;
    EXPECT_EQ(readFile("SURVEY01.USR"), "content\r\n") << reply;
    EXPECT_FALSE(fileExists("SURVEY.DAT")) << reply;
    EXPECT_EQ(context_.catalog.slot(1).description, "First");
  }
}

TEST_F(DeleteSurveyTest, DeletionEmptiesFourFilesAndClearsTheSlot) {
  // 1.4 lies in range and rounds to 1, so survey 1 is deleted.
  ScriptedConsole console({"1.4"});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  for (const char* name :
       {"bull/M1.BBS", "bull/C1.CLR", "SURVEY01.QST", "SURVEY01.USR"}) {
    EXPECT_EQ(readFile(name), "") << name;
  }
  for (const char* name :
       {"bull/M2.BBS", "bull/C2.CLR", "SURVEY02.QST", "SURVEY02.USR"}) {
    EXPECT_EQ(readFile(name), "content\r\n") << name;
  }
  // The handler first blanks the slot, then refills slots that have no description; that second
  // step supplies "None" and the base name.
  EXPECT_EQ(context_.catalog.slot(1),
            (SurveySlot{"None", " ", " ", "SURVEY01"}));
  EXPECT_EQ(context_.catalog.slot(2).description, "Second");
  std::string file = readFile("SURVEY.DAT").value();
  // The first record takes 5 + 9 + 2 + 12 + 3 = 31 bytes, line end included, so the record of
  // survey 2 starts at offset 31.
  EXPECT_EQ(file.substr(0, 31), "None," + std::string(9, ' ') + " ," +
                                    std::string(12, ' ') + " \r\n");
  EXPECT_EQ(file.substr(31, 6), "Second");
}

TEST_F(DeleteSurveyTest, MissingFilesAreCreatedEmpty) {
  // 9.6 rounds up to 10, the last slot. None of its files exist yet, and opening them for writing
  // creates them.
  ScriptedConsole console({"9.6"});
  context_.catalog.slot(10) = {"Ten", "bull\\M10.BBS", "bull\\C10.CLR", ""};
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  for (const char* name :
       {"bull/M10.BBS", "bull/C10.CLR", "SURVEY10.QST", "SURVEY10.USR"}) {
    // A missing file would read as nullopt, not as "", so this also proves that the file was made.
    EXPECT_EQ(readFile(name), "") << name;
  }
}

TEST_F(DeleteSurveyTest, BlankPathsAreSkippedAndFailuresReported) {
  context_.catalog.slot(1).monoPath = " ";
  context_.catalog.slot(1).colorPath = "nofolder\\C1.CLR";
  // The second reply answers the ENTER prompt after the one failure; the blank path is passed over
  // without a notice.
  ScriptedConsole console({"1", ""});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  std::vector<std::string> lines = console.screenLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{
                "Cannot empty nofolder\\C1.CLR: No such file or directory",
                "press enter to continue"}));
  // The question and user files come after the failing bulletin, so finding them empty shows that
  // the loop carried on.
  EXPECT_EQ(readFile("SURVEY01.QST"), "");
  EXPECT_EQ(readFile("SURVEY01.USR"), "");
  EXPECT_FALSE(fileExists(" "));
  EXPECT_EQ(context_.catalog.slot(1).description, "None");
  EXPECT_TRUE(fileExists("SURVEY.DAT"));
}

TEST_F(DeleteSurveyTest, EndOfInputAtANoticeStillCompletesTheDeletion) {
  context_.catalog.slot(1).monoPath = "nofolder\\M1.BBS";
  // With no reply left for ENTER, the notice for the MONO path, the first file handled, finds the
  // input ended. The remaining files are still emptied and the catalogue saved; only then is Exit
  // returned.
  ScriptedConsole console({"1"});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::Exit);
  EXPECT_EQ(readFile("bull/C1.CLR"), "");
  EXPECT_EQ(readFile("SURVEY01.USR"), "");
  EXPECT_EQ(readFile("SURVEY.DAT").value_or("").substr(0, 6), "None, ");
  // Equal first and last positions mean the ENTER prompt was not shown a second time.
  EXPECT_EQ(console.screen().find("press enter"),
            console.screen().rfind("press enter"));
}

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
      // Case counts on this system: another file, emptied as a bulletin.
      {"survey02.qst", "", "survey02.qst", ""},
      {"bull\\M1.BBS", "", "bull/M1.BBS", ""},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    ASSERT_EQ(::mkdir("bull", 0755), 0);
    for (const char* name :
         {"SURVEY.DAT", "bull/M1.BBS", "bull/C1.CLR", "SURVEY01.QST",
          "SURVEY01.USR", "SURVEY02.QST", "SURVEY02.USR"}) {
      writeFile(name, kKept);
    }
    // A symbolic link's target is resolved from the link's own folder, hence the "../"; the hard
    // link's source is named from the current folder.
    ASSERT_EQ(::symlink("../SURVEY02.USR", "bull/link.BBS"), 0);
    ASSERT_EQ(::link("SURVEY02.QST", "bull/hard.BBS"), 0);
    // Opening this link for writing would create SURVEY07.QST, so that file's absence afterwards
    // shows the path was never opened.
    ASSERT_EQ(::symlink("../SURVEY07.QST", "bull/dangling.BBS"), 0);
    RunContext context;
    context.catalogRead = true;
    context.catalog.slot(1) = {"First", c.monoPath, "bull\\C1.CLR", ""};
    context.catalog.slot(2) = {"Second", "bull\\M2.BBS", "bull\\C2.CLR", ""};

    // The empty reply answers a notice where one is due; rows without a notice leave it unused.
    ScriptedConsole console({"1", ""});
    EXPECT_EQ(runDeleteSurvey(console, context), ScreenState::MainMenu)
        << c.monoPath;
    std::vector<std::string> lines = console.screenLines();
    if (*c.notice != '\0') {
      EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                (std::vector<std::string>{c.notice, "press enter to continue"}))
          << c.monoPath;
    } else {
      // With the prompt as the last line, nothing was reported after the number was given.
      EXPECT_EQ(lines.back(), std::string(kPrompt) + "1") << c.monoPath;
    }
    // The SURVEY.DAT row has no file here because the deletion itself rewrites the catalogue; its
    // content is checked below instead.
    if (c.reached != nullptr) {
      EXPECT_EQ(readFile(c.reached), c.after) << c.monoPath;
    }
    EXPECT_EQ(readFile("bull/C1.CLR"), "") << c.monoPath;
    EXPECT_EQ(readFile("SURVEY01.USR"), "") << c.monoPath;
    EXPECT_EQ(readFile("SURVEY.DAT").value_or("").substr(0, 6), "None, ")
        << c.monoPath;
  }
}

}  // namespace
}  // namespace survey
