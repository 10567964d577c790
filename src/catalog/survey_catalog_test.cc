#include "catalog/survey_catalog.h"

#include <sys/stat.h>

#include "app/run_context.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

std::string blanks(std::size_t n) { return std::string(n, ' '); }

SurveyCatalog catalogOf(std::vector<SurveySlot> slots) {
  SurveyCatalog catalog;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    catalog.slot(static_cast<int>(i) + 1) = slots[i];
  }
  return catalog;
}

// The file that saveCatalog writes when slot 1 holds `first` and the others
// are empty.
std::string fileWithFirstLine(const std::string& first) {
  return first + "\r\n" + emptyCatalogFile().substr(30);
}

TEST(SaveCatalogTest, WorkedLines) {
  struct {
    SurveySlot slot;
    std::string line;
  } kCases[] = {
      {{"", "", "", ""}, "," + blanks(13) + "," + blanks(13)},
      {{"None", "", "", ""}, "None," + blanks(9) + "," + blanks(13)},
      {{"None", " ", " ", ""}, "None," + blanks(9) + " ," + blanks(12) + " "},
      {{"Computer you use", "e:\\qx\\doors\\test5\\MONO01.BBS",
        "e:\\qx\\doors\\test5\\COLOR01.CLR", "SURVEY01"},
       "Computer you use," + blanks(11) + "e:\\qx\\doors\\test5\\MONO01.BBS," +
           blanks(13) + "e:\\qx\\doors\\test5\\COLOR01.CLR"},
      {{"Favorite food", "D:\\BULL\\FOOD.BBS", "D:\\BULL\\FOOD.CLR", ""},
       "Favorite food," + blanks(14) + "D:\\BULL\\FOOD.BBS," + blanks(11) +
           "D:\\BULL\\FOOD.CLR"},
  };
  const std::size_t kLengths[] = {28, 28, 29, 99, 72};
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    TempDir dir;
    std::string error;
    ASSERT_TRUE(saveCatalog(catalogOf({c.slot}), error)) << error;
    EXPECT_EQ(c.line.size(), kLengths[i]) << c.line;
    EXPECT_EQ(readFile("SURVEY.DAT"), fileWithFirstLine(c.line)) << c.line;

    SurveyCatalog back;
    ASSERT_TRUE(readCatalog(back, error)) << error;
    SurveySlot expected = c.slot;
    expected.baseName = "";
    if (expected.monoPath == " ") expected.monoPath = expected.colorPath = "";
    EXPECT_EQ(back.slot(1), expected) << c.line;
    EXPECT_EQ(back.slot(2), SurveySlot{}) << c.line;
  }
}

TEST(LoadCatalogTest, FirstUseCreatesTenEmptyRecords) {
  TempDir dir;
  ScriptedConsole console({});
  RunContext context;
  EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList);
  EXPECT_EQ(readFile("SURVEY.DAT"), emptyCatalogFile());
  EXPECT_EQ(console.screens().size(), 2u);
  EXPECT_EQ(console.screen(), "");
  EXPECT_EQ(context.catalog, SurveyCatalog{});
  EXPECT_TRUE(context.catalogRead);
}

TEST(LoadCatalogTest, HandWrittenLayoutsAreReadAndRewritten) {
  const std::string kRewritten =
      "A," + blanks(12) + "m1," + blanks(11) + "c1\r\n" + "B," + blanks(12) +
      "m2," + blanks(11) + "c2\r\n" + "C," + blanks(12) + "m3," + blanks(11) +
      "c3\r\n" + emptyCatalogFile().substr(3 * 30);
  const std::size_t kLine = 32;  // Each of the lines above, CR LF included.
  struct {
    const char* name;
    std::string content;
  } kCases[] = {
      {"one record per line", "A,m1,c1\r\nB,m2,c2\r\nC,m3,c3\r\n"},
      {"one item per line",
       "A\r\nm1\r\nc1\r\nB\r\nm2\r\nc2\r\nC\r\nm3\r\nc3\r\n"},
      {"two records on a line", "A,m1,c1,B,m2,c2\r\nC,m3,c3\r\n"},
      {"no final line end", "A,m1,c1\r\nB,m2,c2\r\nC,m3,c3"},
      {"LF-only lines", "A,m1,c1\nB,m2,c2\nC,m3,c3\n"},
      {"blanks around items", "  A , m1 ,  c1  \r\nB,m2,c2\r\nC,m3,c3\r\n"},
      {"trailing blank lines", "A,m1,c1\r\nB,m2,c2\r\nC,m3,c3\r\n\r\n  \r\n\n"},
      {"the written layout", kRewritten.substr(0, 3 * kLine)},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    writeFile("SURVEY.DAT", c.content);
    ScriptedConsole console({});
    RunContext context;
    context.catalog.slot(4) = {"kept", "m4", "c4", "SURVEY04"};
    EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList);
    EXPECT_EQ(context.catalog.slot(2), (SurveySlot{"B", "m2", "c2", ""}))
        << c.name;
    EXPECT_EQ(context.catalog.slot(4),
              (SurveySlot{"kept", "m4", "c4", "SURVEY04"}))
        << c.name;
    std::string expected = kRewritten;
    expected.replace(3 * kLine, 30,
                     "kept," + blanks(9) + "m4," + blanks(11) + "c4\r\n");
    EXPECT_EQ(readFile("SURVEY.DAT"), expected) << c.name;
  }
}

TEST(LoadCatalogTest, RecordsAfterTheTenthAreNotRead) {
  TempDir dir;
  std::string content;
  for (int i = 1; i <= 2000; ++i) {
    content += "d" + std::to_string(i) + ",m,c\r\n";
  }
  writeFile("SURVEY.DAT", content);
  ScriptedConsole console({});
  RunContext context;
  runLoadCatalog(console, context);
  EXPECT_EQ(context.catalog.slot(10).description, "d10");
  std::string rewritten = readFile("SURVEY.DAT").value();
  EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), '\n'), 10);
  EXPECT_EQ(rewritten.substr(rewritten.size() - 31),
            "d10," + blanks(10) + "m," + blanks(12) + "c\r\n");
}

TEST(LoadCatalogTest, ShortRecordGivesEmptyItems) {
  TempDir dir;
  writeFile("SURVEY.DAT", "A,m1,c1\r\nB,m2");
  ScriptedConsole console({});
  RunContext context;
  context.catalog.slot(2) = {"old", "old", "old", ""};
  runLoadCatalog(console, context);
  EXPECT_EQ(context.catalog.slot(2), (SurveySlot{"B", "m2", "", ""}));
}

TEST(LoadCatalogTest, CatalogueThatIsAFolderIsReportedAndKept) {
  TempDir dir;
  ASSERT_EQ(::mkdir("SURVEY.DAT", 0755), 0);
  ScriptedConsole console({""});
  RunContext context;
  context.catalog.slot(1).description = "held";
  EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList);
  EXPECT_EQ(
      console.screenLines(),
      (std::vector<std::string>{"Cannot create SURVEY.DAT: Is a directory",
                                "press enter to continue"}));
  EXPECT_EQ(context.catalog.slot(1).description, "held");
  EXPECT_FALSE(context.catalogRead);

  // The next load tries again.
  ASSERT_EQ(::rmdir("SURVEY.DAT"), 0);
  writeFile("SURVEY.DAT", "A,m1,c1\r\n");
  EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList);
  EXPECT_TRUE(context.catalogRead);
  EXPECT_EQ(context.catalog.slot(1).description, "A");
}

TEST(LoadCatalogTest, SaveCutOffKeepsTheOldFile) {
  TempDir dir;
  std::string old = "A,m1,c1\r\n";
  writeFile("SURVEY.DAT", old);
  ScriptedConsole console({""});
  RunContext context;
  {
    FileSizeLimit limit(100);
    EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList);
  }
  EXPECT_EQ(console.screenLines()[0],
            "Cannot write SURVEY.DAT: File too large");
  EXPECT_EQ(readFile("SURVEY.DAT"), old);
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"SURVEY.DAT"});
  EXPECT_EQ(context.catalog.slot(1).description, "A");
}

TEST(LoadCatalogTest, EndOfInputAtTheFailureNoticeEndsTheRun) {
  TempDir dir;
  ASSERT_EQ(::mkdir("SURVEY.DAT", 0755), 0);
  ScriptedConsole console({});
  RunContext context;
  EXPECT_EQ(runLoadCatalog(console, context), ScreenState::Exit);
}

}  // namespace
}  // namespace survey
