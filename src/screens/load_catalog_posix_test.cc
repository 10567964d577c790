// A save after another program changed SURVEY.DAT, on a real disk and as
// an ordinary user.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "catalog/survey_catalog.h"
#include "gtest/gtest.h"
#include "screens/delete_survey.h"
#include "screens/load_catalog.h"
#include "screens/question_entry.h"
#include "screens/run_context.h"
#include "screens/survey_list.h"
#include "screens/warning.h"
#include "test_support.h"

namespace survey {
namespace {

std::string blanks(std::size_t n) { return std::string(n, ' '); }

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
  RunContext context(systemFileSystem());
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
        // A deletion finds a catalogue that it could not save before it
        // empties anything, and stops there.
        const bool stopped = road == Road::kDeletion && c.saved.empty();
        std::string line = c.line == nullptr ? "" : c.line;
        if (stopped) line += ": nothing is emptied";
        if (c.line != nullptr &&
            shown.find(line + "\npress enter to continue\n") ==
                std::string::npos) {
          failures << "no line \"" << line << "\"; ";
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
        if (road == Road::kDeletion && !stopped) {
          files = {"C.BBS", "C.CLR", "SURVEY.DAT", "SURVEY03.QST",
                   "SURVEY03.USR"};
        }
        std::vector<std::string> found = listFolder(".");
        // A deletion keeps its snapshot first.
        if (road == Road::kDeletion) std::erase(found, "SNAPSHOT");
        if (found != files) failures << "files in the folder; ";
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
