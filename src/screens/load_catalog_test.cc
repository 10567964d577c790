/*
 * Runs the catalogue load, and one save after a slot change, against a file system held in memory.
 * A load makes sure SURVEY.DAT exists, reads it into the slots and writes it back in a fixed
 * layout, so the tests compare both the slots and the resulting bytes. Failures are injected at a
 * named file step, or by putting a folder where the file belongs. Consoles without replies also
 * prove that no notice was awaited, since a prompt would then end the run with Exit.
 */
#include "screens/load_catalog.h"

#include <algorithm>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Two screens are expected: the one the console starts with and the one begun by the clear. The
// second stays empty because a successful load prints nothing.
TEST(LoadCatalogTest, FirstUseCreatesTenEmptyRecords) {
  MemoryFileSystem fs;
  ScriptedConsole console({});
  RunContext context(fs);
  EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList);
  EXPECT_EQ(fs.content("SURVEY.DAT"), emptyCatalogFile());
  EXPECT_EQ(console.screens().size(), 2u);
  EXPECT_EQ(console.screen(), "");
  EXPECT_EQ(context.catalog, SurveyCatalog{});
  EXPECT_TRUE(context.catalogRead);
}

TEST(LoadCatalogTest, HandWrittenLayoutsAreReadAndRewritten) {
  // Items but the last are padded with their comma to 14 characters: "A," takes 12 blanks, "m1,"
  // takes 11 and "kept," takes 9.
  const std::vector<std::string> kThree = {
      "A," + blanks(12) + "m1," + blanks(11) + "c1\r\n",
      "B," + blanks(12) + "m2," + blanks(11) + "c2\r\n",
      "C," + blanks(12) + "m3," + blanks(11) + "c3\r\n"};
  const std::string kKept = "kept," + blanks(9) + "m4," + blanks(11) + "c4\r\n";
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
      {"the written layout", kThree[0] + kThree[1] + kThree[2]},
  };
  for (const auto& c : kCases) {
    MemoryFileSystem fs;
    fs.addFile("SURVEY.DAT", c.content);
    ScriptedConsole console({});
    RunContext context(fs);
    // The contents above hold three records, so slot 4 has none to replace it: it must survive the
    // read and be written back as the fourth line. Its last member is not in the file's records
    // and must stay as it was.
    context.catalog.slot(4) = {"kept", "m4", "c4", "SURVEY04"};
    EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList);
    EXPECT_EQ(context.catalog.slot(2), (SurveySlot{"B", "m2", "c2", ""}))
        << c.name;
    EXPECT_EQ(context.catalog.slot(4),
              (SurveySlot{"kept", "m4", "c4", "SURVEY04"}))
        << c.name;
    std::string expected =
        catalogFile({kThree[0], kThree[1], kThree[2], kKept});
    EXPECT_EQ(fs.content("SURVEY.DAT"), expected) << c.name;
  }
}

// Reading stops at ten records and the write-back saves just those, so the other 1990 lines are
// gone from the file after the load.
TEST(LoadCatalogTest, RecordsAfterTheTenthAreNotRead) {
  MemoryFileSystem fs;
  std::string content;
  for (int i = 1; i <= 2000; ++i) {
    content += "d" + std::to_string(i) + ",m,c\r\n";
  }
  fs.addFile("SURVEY.DAT", content);
  ScriptedConsole console({});
  RunContext context(fs);
  runLoadCatalog(console, context);
  EXPECT_EQ(context.catalog.slot(10).description, "d10");
  std::string rewritten = fs.content("SURVEY.DAT").value();
  EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), '\n'), 10);
  // The last line is 31 bytes long: two padded items of 14, then "c" and the two line-end bytes.
  EXPECT_EQ(rewritten.substr(rewritten.size() - 31),
            "d10," + blanks(10) + "m," + blanks(12) + "c\r\n");
}

// A record that breaks off still replaces its whole slot: the missing third item becomes empty
// instead of keeping "old". Only a slot with no record at all keeps its values.
TEST(LoadCatalogTest, ShortRecordGivesEmptyItems) {
  MemoryFileSystem fs;
  fs.addFile("SURVEY.DAT", "A,m1,c1\r\nB,m2");
  ScriptedConsole console({});
  RunContext context(fs);
  context.catalog.slot(2) = {"old", "old", "old", ""};
  runLoadCatalog(console, context);
  EXPECT_EQ(context.catalog.slot(2), (SurveySlot{"B", "m2", "", ""}));
}

// The failure comes from the step that makes sure the file exists, hence "Cannot create". The
// slots keep what they held, and catalogRead turns false so that later screens can tell that the
// file was not read.
TEST(LoadCatalogTest, CatalogueThatIsAFolderIsReportedAndKept) {
  MemoryFileSystem fs;
  fs.addFolder("SURVEY.DAT");
  ScriptedConsole console({""});
  RunContext context(fs);
  context.catalog.slot(1).description = "held";
  EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList);
  EXPECT_EQ(
      console.screenLines(),
      (std::vector<std::string>{"Cannot create SURVEY.DAT: Is a directory",
                                "press enter to continue"}));
  EXPECT_EQ(context.catalog.slot(1).description, "held");
  EXPECT_FALSE(context.catalogRead);

  // The next load tries again.
  fs.remove("SURVEY.DAT");
  fs.addFile("SURVEY.DAT", "A,m1,c1\r\n");
  // The single scripted reply went to the first notice, so SurveyList here also shows that the
  // second load had nothing to report.
  EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList);
  EXPECT_TRUE(context.catalogRead);
  EXPECT_EQ(context.catalog.slot(1).description, "A");
}

// The read has succeeded by the time the write fails, so slot 1 holds "A" while the file keeps its
// old bytes. The list of names shows that no temporary file stays behind.
TEST(LoadCatalogTest, SaveCutOffKeepsTheOldFile) {
  MemoryFileSystem fs;
  std::string old = "A,m1,c1\r\n";
  fs.addFile("SURVEY.DAT", old);
  ScriptedConsole console({""});
  RunContext context(fs);
  fs.failStep(MemoryFileSystem::Step::kWrite, StatusCode::kOther,
              "File too large");
  EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList);
  EXPECT_EQ(console.screenLines()[0],
            "Cannot write SURVEY.DAT: File too large");
  EXPECT_EQ(fs.content("SURVEY.DAT"), old);
  EXPECT_EQ(fs.names(), std::vector<std::string>{"SURVEY.DAT"});
  EXPECT_EQ(context.catalog.slot(1).description, "A");
}

TEST(LoadCatalogTest, EndOfInputAtTheFailureNoticeEndsTheRun) {
  MemoryFileSystem fs;
  fs.addFolder("SURVEY.DAT");
  ScriptedConsole console({});
  RunContext context(fs);
  EXPECT_EQ(runLoadCatalog(console, context), ScreenState::Exit);
}

// Any one step of the load failing is shown as its line, the file keeps
// every byte, no temporary is left, and a failed read changes no slot.
TEST(LoadCatalogTest, EachFailingStepIsShownAndLosesNothing) {
  using Step = MemoryFileSystem::Step;
  const std::string kOld = "A,m1,c1\r\nB,m2,c2\r\n";
  // The rows follow the order of the load. A failure in the first three comes before the slots are
  // filled, so "held" remains; from kCreate on the read is complete and slot 1 holds "A", even
  // though the write-back fails.
  struct {
    Step step;
    const char* line;
    bool read;  // Whether the slots were read before the failure.
  } kCases[] = {
      {Step::kEnsure, "Cannot create SURVEY.DAT: Input/output error", false},
      {Step::kOpen, "Cannot read SURVEY.DAT: Input/output error", false},
      {Step::kRead, "Cannot read SURVEY.DAT: Input/output error", false},
      {Step::kCreate, "Cannot write SURVEY.DAT: Input/output error", true},
      {Step::kWrite, "Cannot write SURVEY.DAT: Input/output error", true},
      {Step::kSync, "Cannot write SURVEY.DAT: Input/output error", true},
      {Step::kClose, "Cannot write SURVEY.DAT: Input/output error", true},
      {Step::kRename, "Cannot write SURVEY.DAT: Input/output error", true},
  };
  for (const auto& c : kCases) {
    MemoryFileSystem fs;
    fs.addFile("SURVEY.DAT", kOld);
    fs.failStep(c.step, StatusCode::kOther, "Input/output error");
    ScriptedConsole console({""});
    RunContext context(fs);
    context.catalog.slot(1).description = "held";
    EXPECT_EQ(runLoadCatalog(console, context), ScreenState::SurveyList)
        << c.line;
    EXPECT_EQ(console.screenLines(),
              (std::vector<std::string>{c.line, "press enter to continue"}));
    // A count of one shows that the step was really reached, and that the load did not try it
    // again after the failure.
    EXPECT_EQ(fs.calls(c.step), 1) << c.line;
    EXPECT_EQ(fs.content("SURVEY.DAT"), kOld) << c.line;
    EXPECT_EQ(fs.names(), std::vector<std::string>{"SURVEY.DAT"}) << c.line;
    EXPECT_EQ(context.catalog.slot(1).description, c.read ? "A" : "held")
        << c.line;
  }
}

// Another program's write between the save's first look at SURVEY.DAT
// and the rename is kept: the last look, once the new content is on the
// disk, finds it, and the change is saved on top of it.
TEST(SaveSlotChangeTest, AWriteWhileTheReplacementIsUnderWayIsKept) {
  MemoryFileSystem fs;
  RunContext context(fs);
  ScriptedConsole loading({});
  ASSERT_EQ(runLoadCatalog(loading, context), ScreenState::SurveyList);
  context.catalog.slot(3) = {"Cars", "C.BBS", "C.CLR", "SURVEY03"};
  const std::string kOther =
      catalogFile({catalogLine("Written elsewhere", "W.BBS", "W.CLR")});
  int syncs = 0;
  // The hook is set after the load, so syncs made by the load are not counted. It replaces the
  // file during the first sync only: the save then finds a changed file, reads it again and starts
  // over, and the second attempt meets no further change. That gives the two syncs expected below.
  fs.onStep(MemoryFileSystem::Step::kSync, [&] {
    if (++syncs == 1) fs.addFile("SURVEY.DAT", kOther);
  });
  bool reread = false;
  EXPECT_TRUE(saveRunCatalog(context, 3, reread).ok());
  EXPECT_TRUE(reread);
  EXPECT_EQ(savedIntoNewVersionLine(3),
            "SURVEY.DAT was changed elsewhere: survey 3 is saved into the new "
            "version");
  EXPECT_EQ(syncs, 2);
  // Slot 1 comes from the other program and slot 3 from this run, so neither change overwrites the
  // other.
  EXPECT_EQ(fs.content("SURVEY.DAT"),
            catalogFile({catalogLine("Written elsewhere", "W.BBS", "W.CLR"),
                         catalogLine("", "", ""),
                         catalogLine("Cars", "C.BBS", "C.CLR")}));
  EXPECT_EQ(fs.names(), std::vector<std::string>{"SURVEY.DAT"});
}

}  // namespace
}  // namespace survey
