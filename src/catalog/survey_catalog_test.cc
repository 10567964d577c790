#include "catalog/survey_catalog.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "app/run_context.h"
#include "catalog/delete_survey.h"
#include "catalog/survey_list.h"
#include "gtest/gtest.h"
#include "questions/question_entry.h"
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

// A save after another program changed SURVEY.DAT -----------------------

using Record = std::array<std::string, 3>;

std::string zoned(std::string text) {
  return text + blanks(kZoneWidth - text.size() % kZoneWidth);
}

// The bytes saveCatalog writes for `records`, one line each.
std::string fileOf(const std::vector<Record>& records) {
  std::string file;
  for (const Record& r : records) {
    file += zoned(zoned(r[0] + ",") + r[1] + ",") + r[2] + "\r\n";
  }
  return file;
}

std::vector<Record> withRecord(std::vector<Record> records, std::size_t slot,
                               Record record) {
  if (records.size() < slot) records.resize(slot);
  records[slot - 1] = std::move(record);
  return records;
}

// Slots 1 to 3 in use, and seven slots that are all `unused`.
std::vector<Record> threeSurveys(const Record& unused) {
  std::vector<Record> records = {{"Pets", "P.BBS", "P.CLR"},
                                 {"Food", "F.BBS", "F.CLR"},
                                 {"Cars", "C.BBS", "C.CLR"}};
  records.resize(10, unused);
  return records;
}

// SURVEY.DAT as the load of the run leaves it, and the same once the survey
// list has been shown, as the run then holds it.
const std::vector<Record> kLoaded = threeSurveys({"", "", ""});
const std::vector<Record> kShown = threeSurveys({"None", "", ""});

// Slot 3 as the operator leaves it: edited, or deleted.
const Record kEdited = {"Trucks", "T.BBS", "T.CLR"};
const Record kDeleted = {"None", " ", " "};

const char* const kChangedLine =
    "SURVEY.DAT was changed elsewhere: survey 3 is saved into the new version";

enum class Road { kWarning, kDeletion };

// Loads the catalogue, shows the list, lets `edit` change the file as
// another program would, then edits slot 3 and confirms (the warning
// screen) or deletes slot 3, answering `replies`. Returns the console of
// the save.
ScriptedConsole changeSlot3(Road road, const std::function<void()>& edit,
                            std::vector<std::string> replies,
                            ScreenState& next) {
  RunContext context;
  ScriptedConsole loading({});
  runLoadCatalog(loading, context);
  showSurveyList(loading, context.catalog);
  edit();
  ScriptedConsole console(std::move(replies));
  if (road == Road::kWarning) {
    SurveySlot& slot = context.catalog.slot(3);
    slot.description = kEdited[0];
    slot.monoPath = kEdited[1];
    slot.colorPath = kEdited[2];
    context.selectedSlot = 3;
    next = runWarning(console, context);
  } else {
    next = runDeleteSurvey(console, context);
  }
  return console;
}

// Runs `test` in a child that has dropped to the user nobody, in a folder
// it may write; returns what the child reported as wrong ("" for nothing).
std::string asNobody(const std::function<std::string()>& test) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    const struct passwd* nobody = ::getpwnam("nobody");
    std::string failures = nobody != nullptr && ::setgroups(0, nullptr) == 0 &&
                                   ::setgid(nobody->pw_gid) == 0 &&
                                   ::setuid(nobody->pw_uid) == 0
                               ? test()
                               : "cannot become nobody";
    ssize_t written = ::write(pipeFds[1], failures.data(), failures.size());
    ::_exit(written == static_cast<ssize_t>(failures.size()) ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string failures;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    failures.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failures += " (child)";
  return failures;
}

TEST(SaveSlotChangeTest, AChangeMadeElsewhereIsKept) {
  // `edit` changes SURVEY.DAT as another program would, between the load
  // and the save; `saved` is what the save must write, slot 3 excepted (the
  // operator's), and `line` the notice shown. An empty `saved`: the save is
  // refused, the file stays as `edit` left it, and `line` tells why.
  struct {
    const char* name;
    std::function<void()> edit;
    std::vector<Record> saved;
    const char* line;
    bool asNobody;
  } kCases[] = {
      {"unchanged", [] {}, kShown, nullptr, false},
      {"another slot changed",
       [] {
         writeFile("SURVEY.DAT",
                   fileOf(withRecord(kLoaded, 5, {"Music", "M.BBS", "M.CLR"})));
       },
       withRecord(kLoaded, 5, {"Music", "M.BBS", "M.CLR"}), kChangedLine,
       false},
      {"the same slot changed",
       [] {
         writeFile("SURVEY.DAT",
                   fileOf(withRecord(kLoaded, 3, {"Boats", "B.BBS", "B.CLR"})));
       },
       kLoaded, kChangedLine, false},
      {"records added by hand",
       [] {
         writeFile("SURVEY.DAT",
                   fileOf(withRecord(kLoaded, 8, {"Added", "A.BBS", "A.CLR"})) +
                       "Eleventh,E.BBS,E.CLR\r\nTwelfth,,\r\n");
       },
       withRecord(kLoaded, 8, {"Added", "A.BBS", "A.CLR"}), kChangedLine,
       false},
      {"records removed by hand",
       [] {
         writeFile("SURVEY.DAT", "Pets,P.BBS,P.CLR\r\nBirds,W.BBS,W.CLR\r\n");
       },
       withRecord(kShown, 2, {"Birds", "W.BBS", "W.CLR"}), kChangedLine, false},
      {"emptied", [] { writeFile("SURVEY.DAT", ""); }, kShown, kChangedLine,
       false},
      {"replaced by a folder",
       [] {
         ASSERT_EQ(::unlink("SURVEY.DAT"), 0);
         ASSERT_EQ(::mkdir("SURVEY.DAT", 0755), 0);
       },
       {},
       "Cannot read SURVEY.DAT: Is a directory",
       false},
      {"made unreadable",
       [] { ::chmod("SURVEY.DAT", 0); },
       {},
       "Cannot read SURVEY.DAT: Permission denied",
       true},
  };
  for (const auto& c : kCases) {
    for (Road road : {Road::kWarning, Road::kDeletion}) {
      const char* roadName = road == Road::kWarning ? "warning" : "deletion";
      auto test = [&]() -> std::string {
        std::ostringstream failures;
        TempDir dir;
        writeFile("SURVEY.DAT", fileOf(kLoaded));
        std::vector<std::string> replies;
        if (road == Road::kDeletion) replies.push_back("3");
        if (c.line != nullptr) replies.push_back("");  // The notice.
        if (road == Road::kWarning && !c.saved.empty()) replies.push_back("A");
        ScreenState next;
        ScriptedConsole console = changeSlot3(road, c.edit, replies, next);
        const std::string& shown = console.transcript();
        if (next != ScreenState::MainMenu) failures << "next state; ";
        if (console.repliesLeft() != 0) failures << "replies left; ";
        if (c.line != nullptr &&
            shown.find(std::string(c.line) + "\npress enter to continue\n") ==
                std::string::npos) {
          failures << "no line \"" << c.line << "\"; ";
        }
        if (c.line == nullptr &&
            shown.find("press enter") != std::string::npos) {
          failures << "a notice was shown; ";
        }
        bool warningShown = shown.find("<<< WARNING >>>") != std::string::npos;
        if (road == Road::kWarning && warningShown != !c.saved.empty()) {
          failures << "warning screen shown: " << warningShown << "; ";
        }
        if (!c.saved.empty()) {
          std::vector<Record> expected = withRecord(
              c.saved, 3, road == Road::kWarning ? kEdited : kDeleted);
          if (readFile("SURVEY.DAT") != fileOf(expected)) {
            failures << "SURVEY.DAT: " << readFile("SURVEY.DAT").value_or("?")
                     << "; ";
          }
        } else {
          struct stat st;
          bool kept =
              ::stat("SURVEY.DAT", &st) == 0 &&
              (S_ISDIR(st.st_mode) ||
               ((st.st_mode & 07777) == 0 && ::chmod("SURVEY.DAT", 0600) == 0 &&
                readFile("SURVEY.DAT") == fileOf(kLoaded)));
          if (!kept) failures << "SURVEY.DAT not left as it was; ";
        }
        std::vector<std::string> files = {"SURVEY.DAT"};
        if (road == Road::kDeletion) {
          files = {"C.BBS", "C.CLR", "SURVEY.DAT", "SURVEY03.QST",
                   "SURVEY03.USR"};
        }
        if (listFolder(".") != files) failures << "files in the folder; ";
        return failures.str();
      };
      if (c.asNobody && ::geteuid() == 0) {
        EXPECT_EQ(asNobody(test), "") << c.name << ", " << roadName;
      } else {
        EXPECT_EQ(test(), "") << c.name << ", " << roadName;
      }
    }
  }
}

}  // namespace
}  // namespace survey
