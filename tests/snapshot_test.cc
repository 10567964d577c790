// Snapshots over the screens that destroy and the commands that put back:
// a deletion and a new question set, then `restore`, give back every byte
// and the record; a snapshot that cannot be written empties nothing.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalog/survey_catalog.h"
#include "commands/command_line.h"
#include "gtest/gtest.h"
#include "screens/delete_survey.h"
#include "screens/load_catalog.h"
#include "screens/question_entry.h"
#include "screens/survey_list.h"
#include "screens/warning.h"
#include "test_support.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

using Step = MemoryFileSystem::Step;
using Files = std::map<std::string, std::string>;

// Every slot in use, so that no save completes a slot and SURVEY.DAT reads
// back byte for byte, but slot `slot`, which holds `line`; slot 2's files
// hold bytes of every kind.
std::string catalogText(int slot = 0, const std::string& line = "") {
  std::string text;
  for (int n = 1; n <= 10; ++n) {
    std::string number = std::to_string(n);
    text += n == slot
                ? line
                : catalogLine("Survey " + number, "bull\\M" + number + ".BBS",
                              "bull\\C" + number + ".CLR");
  }
  return text;
}

const Files kSlotTwo = {
    {"bull/M2.BBS", std::string("mono\r\n\x1b[1mbold\0nul", 18)},
    {"bull/C2.CLR", "colour, with a comma\r\n\xBF\xFF"},
    {"SURVEY02.QST", " 1 \r\nWhich\xBF one, 2\r\nThis,0\r\nOther ...,0\r\n"},
    {"SURVEY02.USR", "caller one,1\r\ncaller two,2\r\n"},
};

class SnapshotTest : public ::testing::Test {
 public:
  SnapshotTest() { init(); }

  // A fresh folder and run, for the next case of a table.
  void reset() {
    fs_ = MemoryFileSystem();
    clock_ = FixedClock();
    context_ = RunContext(fs_, clock_);
    init();
  }

  void init() {
    context_.fileSystem = &fs_;
    context_.clock = &clock_;
    fs_.addFolder("bull");
    fs_.addFile("SURVEY.DAT", catalogText());
    for (const auto& [name, bytes] : kSlotTwo) fs_.addFile(name, bytes);
    fs_.addFile("SURVEY01.QST", "survey one's questions\r\n");
  }

  // Every file outside SNAPSHOT, name to bytes.
  Files files() const {
    Files found;
    for (std::string folder : {"", "bull"}) {
      for (const std::string& name : fs_.names(folder)) {
        std::string path = folder.empty() ? name : folder + "/" + name;
        if (std::optional<std::string> bytes = fs_.content(path)) {
          found[path] = *bytes;
        }
      }
    }
    return found;
  }

  static Files withoutCatalog(Files found) {
    found.erase("SURVEY.DAT");
    return found;
  }

  // The catalogue that `found` holds, as a load reads it.
  static SurveyCatalog catalogOf(const Files& found) {
    MemoryFileSystem fs;
    fs.addFile("SURVEY.DAT", found.at("SURVEY.DAT"));
    SurveyCatalog catalog;
    EXPECT_TRUE(readCatalog(fs, catalog).ok());
    return catalog;
  }

  // A load, as the main menu's choice 1 makes it.
  void load() {
    ScriptedConsole console({});
    runLoadCatalog(console, context_);
  }

  // Deletes slot `slot` through the delete screen; returns what it showed.
  std::string deleteSlot(int slot, std::vector<std::string> replies = {}) {
    load();
    replies.insert(replies.begin(), std::to_string(slot));
    ScriptedConsole console(replies);
    runDeleteSurvey(console, context_);
    return console.transcript();
  }

  // Edits slot `slot`'s description, confirms, continues at the warning
  // and types one question; returns what question entry showed.
  // `beforeEntry`, when given, runs between the warning and question entry.
  std::string replaceQuestions(int slot,
                               const std::function<void()>& beforeEntry = {}) {
    load();
    ScriptedConsole list({});
    runSurveyList(list, context_);
    context_.selectedSlot = slot;
    context_.catalog.slot(slot).description = "Typed over";
    ScriptedConsole warning({"C"});
    EXPECT_EQ(runWarning(warning, context_), ScreenState::QuestionEntry);
    if (beforeEntry) beforeEntry();
    ScriptedConsole entry({"New question", "Yes", "", "", "", ""});
    runQuestionEntry(entry, context_);
    return entry.transcript();
  }

  struct Result {
    int status;
    std::string out, error;
  };
  Result command(std::vector<std::string_view> arguments,
                 RecordingOutput output = {}) {
    CommandContext context{fs_, output, clock_};
    int status = runCommandLine(arguments, context);
    return {status, output.out, output.error};
  }

  std::vector<unsigned> kept() {
    std::vector<unsigned> ids;
    EXPECT_TRUE(listSnapshots(fs_, ids).ok());
    return ids;
  }

  MemoryFileSystem fs_;
  FixedClock clock_;
  RunContext context_{fs_, clock_};
};

// Each destructive step, then restore: every file and the record as they
// were; then a restore of that restore gives back what the step left.
TEST_F(SnapshotTest, EachStepThenRestoreGivesBackEveryByte) {
  struct {
    const char* name;
    std::function<void(SnapshotTest&)> step;
    std::string_view kind;
    std::string size;  // Of the snapshot file.
  } kCases[] = {
      {"deletion", [](SnapshotTest& t) { t.deleteSlot(2); }, "deleted", "459"},
      {"question entry", [](SnapshotTest& t) { t.replaceQuestions(2); },
       "questions replaced", "362"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    reset();
    const Files before = files();
    c.step(*this);
    const Files after = files();
    ASSERT_NE(after, before);
    EXPECT_EQ(after.at("SURVEY01.QST"), before.at("SURVEY01.QST"));

    Result history = command({"history"});
    EXPECT_EQ(history.status, kCommandDone);
    const std::string kind(c.kind);
    EXPECT_EQ(history.out,
              "ID  Time                 Survey  " +
                  leftAligned("Kind", kind.size(), Charset::kUtf8) +
                  "  User bytes  Size  Description\n"
                  " 1  2026-12-25 09:30:00       2  " +
                  kind + "          28   " + c.size +
                  "  Survey 2\n"
                  "SNAPSHOT holds " +
                  c.size + " bytes in 1 snapshot\n");
    // Its preview sets the answers kept beside the file the step emptied.
    Result preview = command({"history", "1"});
    EXPECT_EQ(preview.status, kCommandDone) << preview.error;
    EXPECT_NE(preview.out.find("\nSURVEY02.USR  28 bytes         0 bytes\n"),
              std::string::npos)
        << preview.out;

    Result restored = command({"restore"});
    EXPECT_EQ(restored.status, kCommandDone) << restored.error;
    EXPECT_EQ(restored.error, "");
    EXPECT_EQ(files(), before);
    EXPECT_NE(restored.out.find("Restored SURVEY02.USR (28 bytes)\n"),
              std::string::npos)
        << restored.out;

    // The restore's own snapshot holds the record as SURVEY.DAT reads,
    // where the blank path of a deleted slot reads as empty text.
    EXPECT_EQ(command({"restore", "2"}).status, kCommandDone);
    EXPECT_EQ(withoutCatalog(files()), withoutCatalog(after));
    EXPECT_EQ(catalogOf(files()), catalogOf(after));
    EXPECT_EQ(command({"restore", "1"}).status, kCommandDone);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(kept(), (std::vector<unsigned>{1, 2, 3, 4}));
  }
}

TEST_F(SnapshotTest, TheRecordComesBackAsTheLoadReadIt) {
  // A slot with no description and the default-path marker: the survey
  // list completes it in memory, the snapshot keeps what the file held.
  fs_.addFile("SURVEY.DAT", catalogText(1, catalogLine("", "None", "")));
  for (const char* folder :
       {"e:", "e:/qx", "e:/qx/doors", "e:/qx/doors/test5"}) {
    fs_.addFolder(folder);
  }
  fs_.addFile("e:/qx/doors/test5/MONO01.BBS", "default mono");
  deleteSlot(1);
  Snapshot snapshot;
  ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
  EXPECT_EQ(snapshot.record, (SurveySlot{"", "None", "", ""}));
  EXPECT_EQ(
      snapshot.files.front(),
      (KeptFile{"e:\\qx\\doors\\test5\\MONO01.BBS", false, "default mono"}));
  EXPECT_EQ(command({"restore"}).status, kCommandDone);
  EXPECT_EQ(fs_.content("e:/qx/doors/test5/MONO01.BBS"), "default mono");
  std::string catalog = fs_.content("SURVEY.DAT").value();
  EXPECT_EQ(catalog.substr(0, catalog.find('\n') + 1),
            catalogLine("", "None", ""));
}

TEST_F(SnapshotTest, AFileThatWasMissingIsRemovedOnlyWhenStillEmpty) {
  fs_.remove("SURVEY02.USR");
  deleteSlot(2);
  EXPECT_EQ(fs_.content("SURVEY02.USR"), "");
  Result restored = command({"restore"});
  EXPECT_EQ(restored.status, kCommandDone);
  EXPECT_FALSE(fs_.exists("SURVEY02.USR"));
  EXPECT_NE(restored.out.find("Removed SURVEY02.USR: it was missing\n"),
            std::string::npos);

  fs_.remove("SURVEY02.USR");
  deleteSlot(2);
  fs_.addFile("SURVEY02.USR", "a caller answered meanwhile\r\n");
  restored = command({"restore"});
  EXPECT_EQ(restored.status, kCommandDone);
  EXPECT_EQ(fs_.content("SURVEY02.USR"), "a caller answered meanwhile\r\n");
}

// A bulletin path that names another slot's file is spared by the
// deletion: it is not kept, and a restore does not write over it.
TEST_F(SnapshotTest, ASparedBulletinIsNeitherKeptNorRestored) {
  // The MONO path names another survey's question file, the COLOR path
  // the program's standard output.
  fs_.addFile(
      "SURVEY.DAT",
      catalogText(1, catalogLine("Survey 1", "SURVEY02.QST", "bull\\LOG")));
  fs_.addFile("bull/LOG", "the log\r\n");
  fs_.setStandardStream(1, "bull/LOG");
  deleteSlot(1, {"", ""});
  Snapshot snapshot;
  ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
  std::vector<std::string> kept;
  for (const KeptFile& file : snapshot.files) kept.push_back(file.name);
  EXPECT_EQ(kept, (std::vector<std::string>{"SURVEY01.QST", "SURVEY01.USR"}));
  EXPECT_EQ(fs_.content("SURVEY02.QST"), kSlotTwo.at("SURVEY02.QST"));
  EXPECT_EQ(fs_.content("bull/LOG"), "the log\r\n");
  fs_.addFile("SURVEY02.QST", "changed since\r\n");
  EXPECT_EQ(command({"restore"}).status, kCommandDone);
  EXPECT_EQ(fs_.content("SURVEY02.QST"), "changed since\r\n");
  EXPECT_EQ(fs_.content("SURVEY01.QST"), "survey one's questions\r\n");
}

// A bulletin path that is the slot's own question file is spared by the
// deletion, which empties the question file at its own turn: the
// snapshot keeps it once, and the restore puts it back.
TEST_F(SnapshotTest, ABulletinNamingTheSlotsOwnFileIsRestoredAsThatFile) {
  fs_.addFile("SURVEY.DAT",
              catalogText(1, catalogLine("Survey 1", "SURVEY01.QST", " ")));
  deleteSlot(1, {"", ""});
  EXPECT_EQ(fs_.content("SURVEY01.QST"), "");
  Result restored = command({"restore"});
  EXPECT_EQ(restored.status, kCommandDone) << restored.error;
  EXPECT_EQ(fs_.content("SURVEY01.QST"), "survey one's questions\r\n");
}

// A snapshot names only the files its record and slot name, and none that
// stands for the catalogue or another slot's file: anything else is
// refused before a byte is written.
TEST_F(SnapshotTest, RestoreWritesOnlyWhereTheRecordPoints) {
  struct {
    const char* name;
    SurveySlot record;
    std::string fileName;
    std::string line;
  } kCases[] = {
      {"a name the record does not give",
       {"Two", "bull\\M2.BBS", "x", ""},
       "bull/OTHER",
       "it names bull/OTHER, which is no file of survey 2; nothing restored"},
      {"another slot's user file",
       {"Two", "SURVEY01.USR", "x", ""},
       "SURVEY01.USR",
       "SURVEY01.USR is the user file of survey 1: not restored; nothing "
       "restored"},
      {"the catalogue",
       {"Two", "SURVEY.DAT", "x", ""},
       "SURVEY.DAT",
       "SURVEY.DAT is the survey catalogue: not restored; nothing restored"},
      {"the program's standard output",
       {"Two", "bull\\LOG", "x", ""},
       "bull\\LOG",
       "bull\\LOG is the program's standard output: not restored; nothing "
       "restored"},
      {"another name of its own user file",
       {"Two", "x", "x", ""},
       "SURVEY02.QST",
       "SURVEY02.QST is the user file of survey 2: not restored; nothing "
       "restored"},
  };
  fs_.addFile("bull/LOG", "the log\r\n");
  fs_.setStandardStream(1, "bull/LOG");
  for (const auto& c : kCases) {
    if (std::string_view(c.name) == "another name of its own user file") {
      fs_.addLink("SURVEY02.QST", "SURVEY02.USR");
    }
    const Files before = files();
    fs_.addFolder("SNAPSHOT");
    Snapshot forged{SnapshotKind::kDeleted,
                    {},
                    2,
                    c.record,
                    c.record.monoPath,
                    c.record.colorPath,
                    {{c.fileName, false, "forged"}}};
    fs_.addFile("SNAPSHOT/00000007.SNP", encodeSnapshot(forged));
    Result restored = command({"restore", "7"});
    EXPECT_EQ(restored.status, kCommandFailed) << c.name;
    EXPECT_EQ(restored.error,
              "Cannot restore SNAPSHOT/00000007.SNP: " + c.line + "\n")
        << c.name;
    EXPECT_EQ(restored.out, "");
    EXPECT_EQ(files(), before) << c.name;
    EXPECT_EQ(kept(), std::vector<unsigned>{7}) << c.name;
  }
}

TEST_F(SnapshotTest, UnknownBrokenAndAbsentSnapshotsFailWithOneLine) {
  const Files before = files();
  Result none = command({"restore"});
  EXPECT_EQ(none.status, kCommandFailed);
  EXPECT_EQ(none.error, "No snapshot is kept in SNAPSHOT: nothing restored\n");
  EXPECT_EQ(command({"history"}).out, "No snapshots are kept in SNAPSHOT.\n");

  deleteSlot(2);
  const Files deleted = files();
  Result unknown = command({"restore", "9"});
  EXPECT_EQ(unknown.status, kCommandUsage);
  EXPECT_EQ(unknown.error,
            "survey-maint: there is no snapshot 9: survey-maint history lists "
            "them\n");
  for (std::string_view bad : {"0", "x", "-1", "123456789"}) {
    EXPECT_EQ(command({"restore", bad}).status, kCommandUsage) << bad;
  }
  EXPECT_EQ(command({"restore", "1", "2"}).status, kCommandUsage);
  EXPECT_EQ(files(), deleted);

  std::string whole = fs_.content("SNAPSHOT/00000001.SNP").value();
  for (std::size_t cut : {whole.size() - 1, whole.size() - 7, whole.size() / 2,
                          std::size_t{40}}) {
    fs_.addFile("SNAPSHOT/00000001.SNP", whole.substr(0, cut));
    Result broken = command({"restore"});
    EXPECT_EQ(broken.status, kCommandFailed) << cut;
    EXPECT_EQ(broken.error,
              "Cannot read SNAPSHOT/00000001.SNP: it does not match its own "
              "record of sizes: nothing restored\n")
        << cut;
    EXPECT_EQ(command({"history"}).status, kCommandFailed);
    EXPECT_EQ(command({"history", "1"}).status, kCommandFailed);
  }
  fs_.addFile("SNAPSHOT/00000001.SNP", whole + "x");
  EXPECT_EQ(command({"restore"}).status, kCommandFailed);
  fs_.addFile("SNAPSHOT/00000001.SNP", whole);
  fs_.failStep(Step::kRead, StatusCode::kOther, "Input/output error");
  EXPECT_EQ(command({"restore"}).error,
            "Cannot read SNAPSHOT/00000001.SNP: Input/output error: nothing "
            "restored\n");
  EXPECT_EQ(files(), deleted);
  EXPECT_EQ(command({"restore"}).status, kCommandDone);
  EXPECT_EQ(files(), before);
}

// The record goes into SURVEY.DAT as a save after an edit does: what
// another program wrote into the other slots meanwhile is kept.
TEST_F(SnapshotTest, RestoreKeepsAChangeMadeElsewhere) {
  deleteSlot(2);
  std::string changed = catalogText(2, catalogLine("None", " ", " "));
  changed.replace(
      0, catalogLine("Survey 1", "bull\\M1.BBS", "bull\\C1.CLR").size(),
      catalogLine("Edited elsewhere", "E.BBS", "E.CLR"));
  // Written while the restore's save is on its way to the disk.
  bool written = false;
  fs_.onStep(Step::kSync, [&] {
    if (!written && fs_.names("SNAPSHOT").size() == 2) {
      fs_.addFile("SURVEY.DAT", changed);
      written = true;
    }
  });
  Result restored = command({"restore"});
  EXPECT_EQ(restored.status, kCommandDone) << restored.error;
  EXPECT_TRUE(written);
  EXPECT_NE(restored.out.find("SURVEY.DAT was changed elsewhere: survey 2 is "
                              "saved into the new version\n"),
            std::string::npos)
      << restored.out;
  SurveyCatalog catalog = catalogOf(files());
  EXPECT_EQ(catalog.slot(1),
            (SurveySlot{"Edited elsewhere", "E.BBS", "E.CLR", ""}));
  EXPECT_EQ(catalog.slot(2),
            (SurveySlot{"Survey 2", "bull\\M2.BBS", "bull\\C2.CLR", ""}));
  EXPECT_EQ(fs_.content("SURVEY02.USR"), kSlotTwo.at("SURVEY02.USR"));
}

// A file that cannot be written ends the restore with its line, and the
// files put back before it are put back as they stood: nothing is
// restored. Where that fails too, the line names what was written and the
// snapshot taken first, which puts it back.
TEST_F(SnapshotTest, AFailedWritePutsBackWhatWasRestored) {
  deleteSlot(2);
  const Files deleted = files();
  fs_.failStepOf("SURVEY02.QST", Step::kRename, StatusCode::kNoSpace,
                 "No space left on device");
  Result restored = command({"restore"});
  EXPECT_EQ(restored.status, kCommandFailed);
  EXPECT_EQ(restored.error,
            "Cannot write SURVEY02.QST: No space left on device: nothing "
            "restored\n");
  EXPECT_EQ(restored.out, "");
  EXPECT_EQ(files(), deleted);
  EXPECT_EQ(kept(), std::vector<unsigned>{1});

  fs_.failStepOf("SURVEY02.QST", Step::kRename, StatusCode::kNoSpace,
                 "No space left on device");
  fs_.failStepOf("bull/M2.BBS", Step::kEmpty, StatusCode::kOther,
                 "Input/output error");
  restored = command({"restore"});
  EXPECT_EQ(restored.status, kCommandFailed);
  EXPECT_EQ(restored.error,
            "Cannot write SURVEY02.QST: No space left on device; "
            "bull\\M2.BBS, bull\\C2.CLR are written; survey-maint restore 2 "
            "puts back what was there\n");
  EXPECT_EQ(command({"restore", "2"}).status, kCommandDone);
  EXPECT_EQ(withoutCatalog(files()), withoutCatalog(deleted));
  EXPECT_EQ(catalogOf(files()), catalogOf(deleted));
}

// A restore whose report cannot be written is still done, and says so;
// one that failed says both what failed and that its report is not whole.
// A closed pipe changes nothing of either.
TEST_F(SnapshotTest, ARestoreWhoseReportCannotBeWritten) {
  deleteSlot(2);
  const Files deleted = files();
  RecordingOutput full;
  full.room = 10;
  Result restored = command({"restore"}, full);
  EXPECT_EQ(restored.status, kCommandFailed);
  EXPECT_EQ(restored.error,
            "survey-maint: the restore is done; its report could not be "
            "written: No space left on device\n");
  EXPECT_EQ(restored.out, "Restored s");
  const Files before = files();
  EXPECT_EQ(before.at("SURVEY02.USR"), kSlotTwo.at("SURVEY02.USR"));

  fs_.failStepOf("SURVEY02.QST", Step::kRename, StatusCode::kNoSpace,
                 "No space left on device");
  restored = command({"restore", "2"}, full);
  EXPECT_EQ(restored.status, kCommandFailed);
  EXPECT_EQ(restored.error,
            "Cannot write SURVEY02.QST: No space left on device: nothing "
            "restored\n");
  EXPECT_EQ(files(), before);

  RecordingOutput closed;
  closed.room = 0;
  closed.full = Status::failure(StatusCode::kClosedPipe, "Broken pipe");
  restored = command({"restore", "1"}, closed);
  EXPECT_EQ(restored.status, kCommandDone);
  EXPECT_EQ(restored.error, "");
  EXPECT_EQ(files(), before);
}

// A refusal naming a forged file shows its control bytes on a terminal
// that standard error is, whatever standard output is.
TEST_F(SnapshotTest, ARefusalOnATerminalShowsItsControlBytes) {
  fs_.addFolder("SNAPSHOT");
  const SurveySlot record{"Two", "bull\\M2.BBS", "x", ""};
  Snapshot forged{SnapshotKind::kDeleted,
                  {},
                  2,
                  record,
                  record.monoPath,
                  record.colorPath,
                  {{"bull/\x1b]2;owned\x07", false, "forged"}}};
  fs_.addFile("SNAPSHOT/00000007.SNP", encodeSnapshot(forged));
  for (bool outputTerminal : {false, true}) {
    RecordingOutput output;
    output.terminal = outputTerminal;
    Result piped = command({"restore", "7"}, output);
    EXPECT_EQ(piped.error,
              "Cannot restore SNAPSHOT/00000007.SNP: it names "
              "bull/\x1b]2;owned\x07, which is no file of survey 2; nothing "
              "restored\n");
    output.errorTerminal = true;
    Result shown = command({"restore", "7"}, output);
    EXPECT_EQ(shown.status, kCommandFailed);
    EXPECT_EQ(shown.error,
              "Cannot restore SNAPSHOT/00000007.SNP: it names "
              "bull/^[]2;owned^G, which is no file of survey 2; nothing "
              "restored\n");
  }
}

// Any step of writing the snapshot failing: its line, ENTER awaited,
// nothing emptied or replaced, SURVEY.DAT as the load left it, and no
// temporary left. At question entry (the warning screen found that a
// snapshot could be written) the typed set is kept all the same, in a
// snapshot of its own.
TEST_F(SnapshotTest, ASnapshotThatCannotBeWrittenTouchesNothing) {
  struct {
    Step step;
    std::string line;
  } kCases[] = {
      {Step::kFolder, "Cannot make the folder SNAPSHOT: Input/output error"},
      {Step::kList, "Cannot read SNAPSHOT: Input/output error"},
      {Step::kCreate, "Cannot write SNAPSHOT/00000001.SNP: Input/output error"},
      {Step::kWrite, "Cannot write SNAPSHOT/00000001.SNP: Input/output error"},
      {Step::kSync, "Cannot write SNAPSHOT/00000001.SNP: Input/output error"},
      {Step::kClose, "Cannot write SNAPSHOT/00000001.SNP: Input/output error"},
      {Step::kRename, "Cannot write SNAPSHOT/00000001.SNP: Input/output error"},
  };
  for (bool questions : {false, true}) {
    for (const auto& c : kCases) {
      reset();
      load();
      const Files before = files();
      std::string shown;
      // The listing right after the folder is made, once: the looks for a
      // path that is a snapshot list the folder before.
      bool listFailed = false;
      // The look whether a snapshot could be written begins a copy beside
      // the folder, which is not there yet.
      auto failTheSnapshot = [&](Step step) {
        fs_.failStepOf("SNAPSHOT/00000001.SNP", step, StatusCode::kOther,
                       "Input/output error");
      };
      auto failTheListing = [&] {
        fs_.onStep(Step::kFolder, [&] {
          if (listFailed) return;
          listFailed = true;
          fs_.failStep(Step::kList, StatusCode::kOther, "Input/output error");
        });
      };
      if (questions) {
        shown = replaceQuestions(2, [&] {
          if (c.step == Step::kList) {
            failTheListing();
          } else if (c.step == Step::kFolder) {
            fs_.failStep(c.step, StatusCode::kOther, "Input/output error");
          } else {
            failTheSnapshot(c.step);
          }
        });
      } else if (c.step == Step::kList) {
        failTheListing();
        shown = deleteSlot(2, {""});
      } else if (c.step == Step::kFolder) {
        fs_.failStep(c.step, StatusCode::kOther, "Input/output error");
        shown = deleteSlot(2, {""});
      } else {
        failTheSnapshot(c.step);
        shown = deleteSlot(2, {""});
      }
      std::string outcome = questions
                                ? "the questions typed are kept in snapshot 1"
                                : "nothing is emptied";
      EXPECT_NE(
          shown.find(c.line + ": " + outcome + "\npress enter to continue\n"),
          std::string::npos)
          << shown;
      Files after = files();
      if (questions) {
        // The warning saved the edited description before.
        EXPECT_NE(after["SURVEY.DAT"], before.at("SURVEY.DAT"));
        after["SURVEY.DAT"] = before.at("SURVEY.DAT");
      }
      EXPECT_EQ(after, before) << c.line;
      EXPECT_EQ(kept(),
                questions ? std::vector<unsigned>{1} : std::vector<unsigned>{})
          << c.line;
      for (const std::string& name : fs_.names("SNAPSHOT")) {
        if (questions && name == "00000001.SNP") continue;
        ADD_FAILURE() << "left in SNAPSHOT: " << name;
      }
    }
  }
}

// A file that cannot be read for the copy stops the deletion before
// anything is emptied, its line naming it. At question entry the warning
// screen finds it first; found only once the set is typed, it stops the
// writing, and the typed set is kept.
TEST_F(SnapshotTest, AFileThatCannotBeReadIsNotEmptied) {
  fs_.setReadable("bull/C2.CLR", false);
  const Files before = files();
  std::string shown = deleteSlot(2, {""});
  EXPECT_NE(shown.find("Cannot read bull\\C2.CLR: Permission denied: "
                       "nothing is emptied\npress enter to continue\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(files(), before);
  EXPECT_EQ(kept(), std::vector<unsigned>{});

  reset();
  shown = replaceQuestions(2, [&] { fs_.setReadable("SURVEY02.USR", false); });
  EXPECT_NE(shown.find("Cannot read SURVEY02.USR: Permission denied: the "
                       "questions typed are kept in snapshot 1\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(fs_.content("SURVEY02.QST"), kSlotTwo.at("SURVEY02.QST"));
}

// Only a file that is not there is kept as missing: a file where a folder
// should be is a failure to read, of the snapshot folder as of a file kept.
TEST_F(SnapshotTest, AFileWhereAFolderShouldBeIsNotMissing) {
  SurveySlot record{"Two", "SURVEY02.QST\\M2.BBS", "NONE\\C2.CLR", ""};
  const std::string names[] = {"SURVEY02.QST\\M2.BBS", "NONE\\C2.CLR"};
  GuardedStep step(fs_, clock_, SnapshotKind::kDeleted, 2, record,
                   "nothing is emptied");
  step.emptiesWhatItCan();
  for (const std::string& name : names) step.empty(name, {});
  StepOutcome outcome = step.run();
  EXPECT_EQ(outcome.refusals,
            std::vector<std::string>{"Cannot read SURVEY02.QST\\M2.BBS: Not a "
                                     "directory: nothing is emptied"});
  EXPECT_EQ(fs_.names("SNAPSHOT"), std::vector<std::string>{});
  StepOutcome kept = keepOnly(fs_, clock_, SnapshotKind::kDeleted, 2, record,
                              std::span(names).subspan(1));
  ASSERT_TRUE(kept.status.ok()) << kept.status.message();
  Snapshot snapshot;
  ASSERT_TRUE(readWholeSnapshot(fs_, kept.snapshot, snapshot).ok());
  EXPECT_EQ(snapshot.files,
            (std::vector<KeptFile>{{"NONE\\C2.CLR", true, ""}}));

  fs_.remove("SNAPSHOT/00000001.SNP");
  fs_.remove("SNAPSHOT");
  fs_.addFile("SNAPSHOT", "");
  Result history = command({"history"});
  EXPECT_EQ(history.status, kCommandFailed);
  EXPECT_EQ(history.error, "Cannot read SNAPSHOT: Not a directory\n");
}

// The record a snapshot keeps is the one the load read, also when the
// load could not write it back.
TEST_F(SnapshotTest, TheRecordIsKeptWhenTheLoadsSaveFailed) {
  const Files before = files();
  // The load's save, the first of SURVEY.DAT's.
  fs_.failStepOf(kCatalogFileName, Step::kRename, StatusCode::kOther,
                 "Input/output error");
  deleteSlot(2, {""});
  EXPECT_NE(fs_.content(kCatalogFileName), before.at("SURVEY.DAT"));
  Snapshot snapshot;
  ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
  EXPECT_EQ(snapshot.record,
            (SurveySlot{"Survey 2", "bull\\M2.BBS", "bull\\C2.CLR", ""}));
  Result restored = command({"restore"});
  EXPECT_EQ(restored.status, kCommandDone) << restored.error;
  EXPECT_EQ(files(), before);
}

// A question set that cannot be written is kept, the one snapshot in the
// history, of its own kind; a restore then writes it, and empties the
// user file, as question entry would have.
TEST_F(SnapshotTest, AQuestionSetNotWrittenIsKeptAndRestored) {
  // Made read-only once the warning screen has looked at it.
  std::string shown =
      replaceQuestions(2, [&] { fs_.setWritable("SURVEY02.QST", false); });
  EXPECT_NE(shown.find("Cannot write SURVEY02.QST: Permission denied: the "
                       "questions typed are kept in snapshot 1\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(fs_.content("SURVEY02.QST"), kSlotTwo.at("SURVEY02.QST"));
  EXPECT_EQ(fs_.content("SURVEY02.USR"), kSlotTwo.at("SURVEY02.USR"));
  Result history = command({"history"});
  EXPECT_EQ(history.out,
            "ID  Time                 Survey  Kind         User bytes  "
            "Size  Description\n"
            " 1  2026-12-25 09:30:00       2  not written           0   330  "
            "Typed over\n"
            "SNAPSHOT holds 330 bytes in 1 snapshot\n");

  fs_.setWritable("SURVEY02.QST", true);
  Result restored = command({"restore"});
  EXPECT_EQ(restored.status, kCommandDone) << restored.error;
  EXPECT_EQ(fs_.content("SURVEY02.QST"),
            " 1 \r\nNew question, 2\r\nYes,0\r\nOther ...,0\r\n");
  EXPECT_EQ(fs_.content("SURVEY02.USR"), "");
  EXPECT_EQ(catalogOf(files()).slot(2).description, "Typed over");
}

// What the door writes into a kept file between the copy and the step is
// kept too: the snapshot is written again before the file goes.
TEST_F(SnapshotTest, WhatTheDoorWritesMeanwhileIsKept) {
  const std::string kLate = "a caller answered meanwhile\r\n";
  const std::string kAnswers = kSlotTwo.at("SURVEY02.USR") + kLate;
  struct {
    const char* name;
    Step step;  // Taken first after the copy, before the user file goes.
    std::function<void(SnapshotTest&)> run;
  } kCases[] = {
      {"deletion", Step::kEmpty, [](SnapshotTest& t) { t.deleteSlot(2); }},
      {"question entry", Step::kRename,
       [](SnapshotTest& t) { t.replaceQuestions(2); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    reset();
    bool appended = false;
    fs_.onStep(c.step, [&] {
      if (!appended && !fs_.names("SNAPSHOT").empty()) {
        fs_.addFile("SURVEY02.USR", kAnswers);
        appended = true;
      }
    });
    c.run(*this);
    ASSERT_TRUE(appended);
    EXPECT_EQ(fs_.content("SURVEY02.USR"), "");
    EXPECT_EQ(kept(), std::vector<unsigned>{1});
    Snapshot snapshot;
    ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
    EXPECT_EQ(snapshot.files.back(),
              (KeptFile{"SURVEY02.USR", false, kAnswers}));
    fs_.onStep(c.step, [] {});
    EXPECT_EQ(command({"restore"}).status, kCommandDone);
    EXPECT_EQ(fs_.content("SURVEY02.USR"), kAnswers);
  }
}

// A step that would destroy nothing (its files missing or empty, the
// record empty or "None" with the default paths) keeps no snapshot.
TEST_F(SnapshotTest, AStepThatDestroysNothingKeepsNone) {
  struct {
    const char* what;
    std::string line;  // Slot 3's record.
    bool kept;
  } kCases[] = {
      {"an empty record", catalogLine("", "", ""), false},
      {"None and blank paths", catalogLine("None", " ", " "), false},
      {"None and the default paths",
       catalogLine("None", "e:\\qx\\doors\\test5\\MONO03.BBS",
                   "e:\\qx\\doors\\test5\\COLOR03.CLR"),
       false},
      {"the default-path marker", catalogLine("", "None", ""), false},
      {"a description", catalogLine("Kept", "", ""), true},
      {"a path", catalogLine("None", "X.BBS", ""), true},
  };
  for (const auto& c : kCases) {
    for (bool questions : {false, true}) {
      SCOPED_TRACE(std::string(c.what) +
                   (questions ? ", question entry" : ", deletion"));
      reset();
      fs_.addFile("SURVEY.DAT", catalogText(3, c.line));
      fs_.addFile("SURVEY03.USR", "");
      if (questions) {
        replaceQuestions(3);
      } else {
        deleteSlot(3, {""});
      }
      EXPECT_EQ(kept().size(), c.kept ? 1u : 0u);
    }
  }
  // A file with a byte in it is kept, whatever the record.
  reset();
  fs_.addFile("SURVEY.DAT", catalogText(3, catalogLine("", "", "")));
  fs_.addFile("SURVEY03.USR", "x");
  deleteSlot(3);
  EXPECT_EQ(kept(), std::vector<unsigned>{1});
}

// The newest kSnapshotsKept are kept: the prune after one more removes the
// oldest, a failed snapshot and a prune that cannot remove stop nothing.
TEST_F(SnapshotTest, TheOneMoreThanKeptRemovesTheOldest) {
  SurveySlot record{"Two", "bull\\M2.BBS", "bull\\C2.CLR", ""};
  const std::string names[] = {"SURVEY02.USR"};
  auto keep = [&] {
    return keepOnly(fs_, clock_, SnapshotKind::kDeleted, 2, record, names);
  };
  for (int n = 1; n <= kSnapshotsKept; ++n) ASSERT_TRUE(keep().status.ok());
  EXPECT_EQ(kept().size(), std::size_t{kSnapshotsKept});
  EXPECT_EQ(kept().front(), 1u);
  fs_.failStep(Step::kWrite, StatusCode::kNoSpace, "No space left on device");
  EXPECT_FALSE(keep().status.ok());
  EXPECT_EQ(kept().size(), std::size_t{kSnapshotsKept});  // None removed.
  // A step that fails puts back what it changed, and removes its own
  // snapshot and no other.
  GuardedStep failing(fs_, clock_, SnapshotKind::kDeleted, 2, record, "");
  failing.empty("SURVEY02.USR", {{ProtectedFile::Kind::kUserFile, 2}});
  failing.saveRecord([](bool&) {
    return Status::failure(StatusCode::kNoSpace, "No space left on device");
  });
  StepOutcome failed = failing.run();
  EXPECT_EQ(failed.snapshot, 0u) << failed.status.message();
  EXPECT_EQ(kept().size(), std::size_t{kSnapshotsKept});
  EXPECT_EQ(keep().snapshot, unsigned{kSnapshotsKept} + 1);
  EXPECT_EQ(kept().front(), 2u);
  EXPECT_EQ(kept().size(), std::size_t{kSnapshotsKept});
  fs_.failStep(Step::kRemove, StatusCode::kPermission, "Permission denied");
  ASSERT_TRUE(keep().status.ok());
  EXPECT_EQ(kept().size(), std::size_t{kSnapshotsKept} + 1);
  ASSERT_TRUE(keep().status.ok());
  EXPECT_EQ(kept().size(), std::size_t{kSnapshotsKept});
  EXPECT_EQ(kept().front(), 4u);
}

TEST(SnapshotFormatTest, EveryFieldReadsBackAndEveryCutIsRefused) {
  Snapshot snapshot{SnapshotKind::kRestoredOver,
                    {2027, 1, 2, 3, 4, 5},
                    10,
                    {std::string("a\r\nb,\0c", 7), "", " ", ""},
                    "X.BBS",
                    "",
                    {{"X.BBS", false, "END\r\n"},
                     {"SURVEY10.USR", true, ""},
                     {"SURVEY10.QST", false, ""}}};
  std::string bytes = encodeSnapshot(snapshot);
  Snapshot read;
  EXPECT_TRUE(decodeSnapshot(bytes, read).ok());
  EXPECT_EQ(read, snapshot);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(decodeSnapshot(bytes.substr(0, cut), read).ok()) << cut;
  }
}

// A field whose length runs past the longest a field may hold, or whose
// bytes do not end in CR LF where its length says, is no snapshot's, even
// where the lines after it would read as the rest of one.
TEST(SnapshotFormatTest, AFieldThatIsNotWhatItsLengthSaysIsRefused) {
  Snapshot snapshot{SnapshotKind::kDeleted,
                    {2027, 1, 2, 3, 4, 5},
                    2,
                    {"", "M.BBS", "", ""},
                    "M.BBS",
                    "",
                    {}};
  const std::string bytes = encodeSnapshot(snapshot);
  const std::string field = "DESCRIPTION 0\r\n\r\n";
  ASSERT_NE(bytes.find(field), std::string::npos);
  Snapshot read;
  ASSERT_TRUE(decodeSnapshot(bytes, read).ok());
  for (const char* damaged :
       {"DESCRIPTION 99999999\r\n", "DESCRIPTION 1\r\n"}) {
    std::string changed = bytes;
    changed.replace(changed.find(field), field.size(), damaged);
    EXPECT_FALSE(decodeSnapshot(changed, read).ok()) << damaged;
  }
}

// `size` bytes of every value in turn, so that a piece out of place shows.
std::string pattern(std::size_t size, unsigned step) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * step + i / 4099) & 0xFF);
  }
  return bytes;
}

// Files larger than the buffer they are copied through, and than the size
// up to which the last look compares bytes, are kept and put back byte for
// byte: a bulletin of two buffers and a few bytes, one just past the size
// compared byte for byte.
TEST_F(SnapshotTest, FilesLargerThanTheBufferComeBackWhole) {
  const Files kLarge = {
      {"bull/M2.BBS", pattern((std::size_t{5} << 19) + 3, 7)},
      {"bull/C2.CLR", pattern(kComparedByteForByte + 1, 13)},
  };
  for (const auto& [name, bytes] : kLarge) fs_.addFile(name, bytes);
  Files before = files();
  deleteSlot(2);
  EXPECT_TRUE(fs_.content("bull/M2.BBS") == "");
  EXPECT_TRUE(fs_.content("bull/C2.CLR") == "");
  Snapshot snapshot;
  ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
  ASSERT_EQ(snapshot.files.size(), 4u);
  EXPECT_TRUE(snapshot.files[0].bytes == kLarge.at("bull/M2.BBS"));
  EXPECT_TRUE(snapshot.files[1].bytes == kLarge.at("bull/C2.CLR"));
  Result restored = command({"restore", "1"});
  ASSERT_EQ(restored.status, kCommandDone) << restored.error;
  EXPECT_TRUE(files() == before);
}

// The last look at a file larger than kComparedByteForByte goes by what
// the file is (its identity), not by its bytes: one left as it was is not
// read again, so that it is emptied even where it may no longer be read,
// and one written since, as many bytes as before, is kept again first.
TEST_F(SnapshotTest, ALargeFileIsLookedAtByItsIdentity) {
  const std::string kBulletin = pattern(kComparedByteForByte + 10, 3);
  const std::string kRewritten = pattern(kComparedByteForByte + 10, 5);
  struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> meanwhile;
    const std::string& kept;
  } kCases[] = {
      {"left as it was, made unreadable",
       [](MemoryFileSystem& fs) { fs.setReadable("bull/M2.BBS", false); },
       kBulletin},
      {"rewritten at its size",
       [&](MemoryFileSystem& fs) { fs.addFile("bull/M2.BBS", kRewritten); },
       kRewritten},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    reset();
    fs_.addFile("bull/M2.BBS", kBulletin);
    bool done = false;
    // Between the snapshot and the last look at the bulletin, the first
    // file the deletion empties.
    fs_.onStep(Step::kIdentity, [&] {
      if (!done && fs_.exists("SNAPSHOT/00000001.SNP")) {
        c.meanwhile(fs_);
        done = true;
      }
    });
    std::string shown = deleteSlot(2);
    ASSERT_TRUE(done);
    EXPECT_EQ(shown.find("Cannot"), std::string::npos) << shown;
    EXPECT_TRUE(fs_.content("bull/M2.BBS") == "");
    fs_.setReadable("bull/M2.BBS", true);
    fs_.onStep(Step::kIdentity, [] {});
    Snapshot snapshot;
    ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
    EXPECT_TRUE(snapshot.files.at(0).bytes == c.kept);
  }
}

// A file that turns out shorter than its size while it is copied (cut or
// replaced by the door) starts the snapshot over; one that does so each
// time keeps no snapshot, and the step empties nothing.
TEST(SnapshotCopyTest, AFileCutWhileCopiedStartsTheSnapshotOver) {
  // Its files report five bytes more than they give, `lies` times.
  class CuttingFileSystem : public MemoryFileSystem {
   public:
    int lies = 0;
    Status openForReading(std::string_view name,
                          std::unique_ptr<ReadableFile>& file) override {
      Status status = MemoryFileSystem::openForReading(name, file);
      if (!status.ok() || name != "M2.BBS" || lies == 0) return status;
      --lies;
      file = std::make_unique<Cut>(std::move(file));
      return status;
    }

   private:
    class Cut : public ReadableFile {
     public:
      explicit Cut(std::unique_ptr<ReadableFile> file)
          : file_(std::move(file)) {}
      std::uint64_t size() const override { return file_->size() + 5; }
      Status read(char* dest, std::size_t count, std::size_t& got) override {
        return file_->read(dest, count, got);
      }
      Status seek(std::uint64_t offset) override { return file_->seek(offset); }

     private:
      std::unique_ptr<ReadableFile> file_;
    };
  };
  struct {
    int lies;  // The first three opens look, each one after them copies.
    bool kept;
  } kCases[] = {{4, true}, {6, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lies);
    CuttingFileSystem fs;
    FixedClock clock;
    fs.addFile("SURVEY.DAT", "");
    fs.addFile("M2.BBS", "the bulletin\r\n");
    fs.lies = c.lies;
    const std::string names[] = {"M2.BBS", "SURVEY02.USR"};
    GuardedStep step(fs, clock, SnapshotKind::kDeleted, 2,
                     SurveySlot{"Two", "M2.BBS", " ", ""},
                     "nothing is emptied");
    for (const std::string& name : names) step.leaveAlone(name, 0);
    StepOutcome copy = step.run();
    if (!c.kept) {
      EXPECT_EQ(copy.status.message(),
                "Cannot read M2.BBS: it was changed meanwhile: nothing is "
                "emptied");
      EXPECT_EQ(fs.names("SNAPSHOT"), std::vector<std::string>{});
      continue;
    }
    ASSERT_TRUE(copy.status.ok()) << copy.status.message();
    Snapshot snapshot;
    ASSERT_TRUE(readWholeSnapshot(fs, copy.snapshot, snapshot).ok());
    EXPECT_EQ(snapshot.files,
              (std::vector<KeptFile>{{"M2.BBS", false, "the bulletin\r\n"},
                                     {"SURVEY02.USR", true, ""}}));
    EXPECT_EQ(fs.names("SNAPSHOT"), std::vector<std::string>{"00000001.SNP"});
  }
}

// A plain restore, run again, never undoes the restore it just did: it
// names the snapshot that undoes it and the newest that is no restore's,
// and writes nothing. `restore ID` still takes either.
TEST_F(SnapshotTest, APlainRestoreNeverUndoesARestoreUnasked) {
  const Files before = files();
  deleteSlot(2);
  EXPECT_EQ(command({"restore"}).status, kCommandDone);
  EXPECT_EQ(files(), before);
  Result again = command({"restore"});
  EXPECT_EQ(again.status, kCommandFailed);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.error,
            "The newest snapshot, 2, is one a restore kept: survey-maint "
            "restore 2 undoes that restore, and survey-maint restore 1 puts "
            "back the newest snapshot that is no restore's; nothing "
            "restored\n");
  EXPECT_EQ(files(), before);
  EXPECT_EQ(kept(), (std::vector<unsigned>{1, 2}));
  // Only restores kept: the line names the one way back.
  fs_.remove("SNAPSHOT/00000001.SNP");
  EXPECT_EQ(command({"restore"}).error,
            "The newest snapshot, 2, is one a restore kept: survey-maint "
            "restore 2 undoes that restore; nothing restored\n");
  EXPECT_EQ(command({"restore", "2"}).status, kCommandDone);
  EXPECT_EQ(fs_.content("SURVEY02.USR"), "");
}

// A restore that finds every file and the record as the snapshot keeps
// them writes nothing, no snapshot either, says so, and is done.
TEST_F(SnapshotTest, ARestoreThatChangesNothingKeepsNoSnapshot) {
  const Files before = files();
  deleteSlot(2);
  EXPECT_EQ(command({"restore", "1"}).status, kCommandDone);
  Result again = command({"restore", "1"});
  EXPECT_EQ(again.status, kCommandDone) << again.error;
  EXPECT_EQ(again.out,
            "Nothing to restore: survey 2 already holds what snapshot 1 "
            "keeps\n");
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(files(), before);
  EXPECT_EQ(kept(), (std::vector<unsigned>{1, 2}));
}

// A file that grew since the snapshot (answers to the question set typed
// since) is named, with the bytes the restore drops and the snapshot that
// keeps them: before, by `history ID`, and in the restore's line.
TEST_F(SnapshotTest, ARestoreSaysWhatItDrops) {
  replaceQuestions(2);
  const std::string answers = "answers to the question set typed since\r\n";
  fs_.addFile("SURVEY02.USR", answers);
  Result preview = command({"history", "1"});
  EXPECT_NE(preview.out.find("A restore drops the 41 bytes that SURVEY02.USR "
                             "holds now, more than the 28 bytes kept: the "
                             "restore's own snapshot keeps them.\n"),
            std::string::npos)
      << preview.out;
  fs_.addFile("SURVEY02.USR", answers + answers);
  Result restored = command({"restore", "1"});
  EXPECT_EQ(restored.status, kCommandDone) << restored.error;
  EXPECT_NE(restored.out.find("Restored SURVEY02.USR (28 bytes), dropping the "
                              "82 bytes it held: snapshot 2 keeps them\n"),
            std::string::npos)
      << restored.out;
  // The question set typed since is larger than the one kept, too.
  EXPECT_NE(restored.out.find("Restored SURVEY02.QST (41 bytes), dropping the "
                              "42 bytes it held: snapshot 2 keeps them\n"),
            std::string::npos)
      << restored.out;
  Snapshot own;
  ASSERT_TRUE(readWholeSnapshot(fs_, 2, own).ok());
  EXPECT_EQ(own.files.back().bytes, answers + answers);
}

// Survey 2 of three questions, the first two answered, and the door's user
// file, edited and undone through the commands.
class EditUndoTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kQuestions =
      " 3 \r\n"
      "Best pet\xbf cat or dog?, 3\r\n"
      "Cat,10\r\n"
      "Dog,4\r\n"
      "Other ...,0\r\n"
      "Any comments, 1\r\n"
      "Other ...,2\r\n"
      "Colour?, 3\r\n"
      "Red,0\r\n"
      "Blue,0\r\n"
      "Other ...,0\r\n";
  static constexpr std::string_view kUsers = "7,1,2\r\n9,2,1\r\n";

  EditUndoTest() { init(kQuestions, kUsers); }

  void init(std::string_view questions, std::string_view users) {
    fs_ = MemoryFileSystem();
    editor_.reset();
    fs_.addFile("SURVEY.DAT",
                catalogFile({catalogLine("One", "a", "b"),
                             catalogLine("Favorite food", "e:\\M02.BBS",
                                         "e:\\C02.CLR")}));
    fs_.addFile("SURVEY02.QST", questions);
    fs_.addFile("SURVEY02.USR", users);
  }

  struct Result {
    int status;
    std::string out, error;
  };
  Result command(std::vector<std::string_view> arguments) {
    RecordingOutput output;
    CommandContext context{fs_, output, clock_, editor_};
    int status = runCommandLine(arguments, context);
    return {status, output.out, output.error};
  }

  // Edits survey 2 with its form changed by `change`, through standard
  // input.
  void edit(const std::function<void(std::string&)>& change) {
    std::string form = command({"edit", "2", "--print"}).out;
    change(form);
    editor_.input = form;
    Result done = command({"edit", "2", "-"});
    ASSERT_EQ(done.status, kCommandDone) << done.error;
  }

  static void swap(std::string& text, std::string_view from,
                   std::string_view to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }

  // The door counts a vote, or the survey's file changes otherwise.
  void door(std::string_view from, std::string_view to) {
    std::string questions = fs_.content("SURVEY02.QST").value();
    swap(questions, from, to);
    fs_.addFile("SURVEY02.QST", questions);
  }

  std::vector<unsigned> kept() {
    std::vector<unsigned> ids;
    EXPECT_TRUE(listSnapshots(fs_, ids).ok());
    return ids;
  }

  std::string description() {
    SurveyCatalog catalog;
    EXPECT_TRUE(readCatalog(fs_, catalog).ok());
    return catalog.slot(2).description;
  }

  MemoryFileSystem fs_;
  FixedClock clock_;
  FakeEditor editor_{fs_};
};

// The undo of an edit puts its texts and record back over the tallies the
// door counted since, and keeps the user file with the answers since; its
// own snapshot is an edit's, whose restore changes the texts alone again.
TEST_F(EditUndoTest, AnUndoKeepsTheAnswersCountedSince) {
  edit([](std::string& form) {
    swap(form, "Response: Dog\n", "Response: Dogs\n");
    swap(form, "Description: Favorite food", "Description: Favourite food");
  });
  ASSERT_EQ(kept(), std::vector<unsigned>{1});
  door("Cat,10", "Cat,11");
  const std::string users = std::string(kUsers) + "5,1,1\r\n";
  fs_.addFile("SURVEY02.USR", users);

  Result undone = command({"restore", "1"});
  EXPECT_EQ(undone.status, kCommandDone) << undone.error;
  std::string expected(kQuestions);
  swap(expected, "Cat,10", "Cat,11");
  EXPECT_EQ(fs_.content("SURVEY02.QST"), expected);
  EXPECT_EQ(fs_.content("SURVEY02.USR"), users);
  EXPECT_EQ(description(), "Favorite food");
  EXPECT_EQ(undone.out,
            "Restored survey 2 in SURVEY.DAT: Favorite food\n"
            "Restored SURVEY02.QST (129 bytes: the snapshot's texts over the "
            "tallies counted since)\n"
            "Kept SURVEY02.USR as it is (21 bytes): the answers given since "
            "the edit stay\n"
            "Snapshot 1 is restored; survey-maint restore 2 puts back what "
            "was there\n");
  Snapshot own;
  ASSERT_TRUE(readSnapshot(fs_, 2, own).ok());
  EXPECT_EQ(own.kind, SnapshotKind::kEdited);

  // The edit again, over the vote counted since the undo.
  door("Dog,4", "Dog,5");
  EXPECT_EQ(command({"restore", "2"}).status, kCommandDone);
  swap(expected, "Dog,4", "Dogs,5");
  EXPECT_EQ(fs_.content("SURVEY02.QST"), expected);
  EXPECT_EQ(fs_.content("SURVEY02.USR"), users);
  EXPECT_EQ(description(), "Favourite food");
}

// A vote the door counts while the undo's question file is on its way to
// the disk is kept: the file is read again, and the texts go over the new
// tally.
TEST_F(EditUndoTest, AVoteCountedDuringTheUndoIsKept) {
  edit([](std::string& form) {
    swap(form, "Response: Dog\n", "Response: Dogs\n");
  });
  bool once = false;
  fs_.onStep(Step::kSync, [this, &once] {
    for (const std::string& name : fs_.names()) {
      if (!once && name.starts_with(".SURVEY02.QST.")) {
        door("Cat,10", "Cat,13");
        once = true;
      }
    }
  });
  Result undone = command({"restore", "1"});
  EXPECT_EQ(undone.status, kCommandDone) << undone.error;
  EXPECT_TRUE(once);
  std::string expected(kQuestions);
  swap(expected, "Cat,10", "Cat,13");
  EXPECT_EQ(fs_.content("SURVEY02.QST"), expected);
  // The restore's own snapshot holds the vote too.
  Snapshot own;
  ASSERT_TRUE(readWholeSnapshot(fs_, 2, own).ok());
  EXPECT_NE(own.files.at(0).bytes.find("Cat,13"), std::string::npos);
}

// An undo that would put answers given since under a text they were not
// given to is refused, naming the question, and writes nothing.
TEST_F(EditUndoTest, AnUndoThatWouldMoveAnswersIsRefused) {
  struct Case {
    std::string name;
    std::function<void(std::string&)> change;
    std::pair<std::string, std::string> vote;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"a text changed",
       [](std::string& form) {
         swap(form, "Question: Any comments", "Question: Anything else");
       },
       {"Other ...,2", "Other ...,3"},
       "question 2 (Anything else) has 3 answers now, and the snapshot keeps "
       "another text in its place"},
      {"a question added",
       [](std::string& form) { form += "Question: New one?\nResponse: Yes\n"; },
       {"Yes,0", "Yes,1"},
       "question 4 (New one?) has 1 answer now, and the snapshot keeps no "
       "question in its place"},
      {"responses swapped",
       [](std::string& form) {
         swap(form, "Response: Red\n", "Response: Green\n");
         swap(form, "Response: Blue\n", "Response: Red\n");
         swap(form, "Response: Green\n", "Response: Blue\n");
       },
       {"Blue,0", "Blue,3"},
       "question 3 (Colour?) has 3 answers now, and the snapshot keeps its "
       "response 1 at another place"},
      {"a response added",
       [](std::string& form) {
         swap(form, "Response: Blue\n", "Response: Blue\nResponse: Green\n");
       },
       {"Green,0", "Green,1"},
       "question 3 (Colour?) has 1 answer now, and the snapshot gives it 3 "
       "responses, not 4"},
  };
  for (const Case& c : cases) {
    init(kQuestions, kUsers);
    edit(c.change);
    door(c.vote.first, c.vote.second);
    const std::string questions = fs_.content("SURVEY02.QST").value();
    Result refused = command({"restore", "1"});
    EXPECT_EQ(refused.status, kCommandFailed) << c.name;
    EXPECT_EQ(refused.error, "Cannot restore SNAPSHOT/00000001.SNP: " + c.why +
                                 ": they would count for a text they were "
                                 "not given to; nothing restored\n")
        << c.name;
    EXPECT_EQ(fs_.content("SURVEY02.QST"), questions) << c.name;
    EXPECT_EQ(kept(), std::vector<unsigned>{1}) << c.name;
  }
  // Unanswered, the added question goes again.
  init(kQuestions, kUsers);
  edit(
      [](std::string& form) { form += "Question: New one?\nResponse: Yes\n"; });
  EXPECT_EQ(command({"restore", "1"}).status, kCommandDone);
  EXPECT_EQ(fs_.content("SURVEY02.QST"), kQuestions);
}

// An edit of a survey that had no question emptied the user file, and its
// snapshot kept it: the undo puts both files back while the questions it
// added have no answers, and is refused once one has.
TEST_F(EditUndoTest, AnUndoPutsBackTheUserFileAnEditEmptied) {
  for (bool answered : {false, true}) {
    init(" 0 \r\n", "left from an old set\r\n");
    edit([](std::string& form) { form += "Question: New?\nResponse: Yes\n"; });
    ASSERT_EQ(fs_.content("SURVEY02.USR"), "") << answered;
    if (answered) {
      door("Yes,0", "Yes,1");
      fs_.addFile("SURVEY02.USR", "3,1,1\r\n");
    }
    const std::string questions = fs_.content("SURVEY02.QST").value();
    const std::string preview = command({"history", "1"}).out;
    Result undone = command({"restore", "1"});
    if (answered) {
      // What it would be refused for, and no bytes it would drop.
      EXPECT_NE(preview.find("\nA restore is refused: question 1 (New?) has "
                             "1 answer now"),
                std::string::npos)
          << preview;
      EXPECT_EQ(preview.find("drops"), std::string::npos) << preview;
      EXPECT_EQ(undone.status, kCommandFailed);
      EXPECT_EQ(undone.error,
                "Cannot restore SNAPSHOT/00000001.SNP: question 1 (New?) has "
                "1 answer now, and the snapshot keeps no question in its "
                "place: they would count for a text they were not given to; "
                "nothing restored\n");
      EXPECT_EQ(fs_.content("SURVEY02.QST"), questions);
      EXPECT_EQ(fs_.content("SURVEY02.USR"), "3,1,1\r\n");
    } else {
      EXPECT_EQ(undone.status, kCommandDone) << undone.error;
      EXPECT_EQ(fs_.content("SURVEY02.QST"), " 0 \r\n");
      EXPECT_EQ(fs_.content("SURVEY02.USR"), "left from an old set\r\n");
      Snapshot own;
      ASSERT_TRUE(readSnapshot(fs_, 2, own).ok());
      EXPECT_EQ(own.kind, SnapshotKind::kEdited);
    }
  }
}

// An undo run again finds the texts and the record as its snapshot keeps
// them: the tallies counted since do not count, and nothing is written.
TEST_F(EditUndoTest, AnUndoRunAgainChangesNothing) {
  edit([](std::string& form) {
    swap(form, "Response: Dog\n", "Response: Dogs\n");
  });
  ASSERT_EQ(command({"restore", "1"}).status, kCommandDone);
  door("Cat,10", "Cat,12");
  const std::string questions = fs_.content("SURVEY02.QST").value();
  Result again = command({"restore", "1"});
  EXPECT_EQ(again.status, kCommandDone) << again.error;
  EXPECT_EQ(again.out,
            "Nothing to restore: survey 2 already holds what snapshot 1 keeps "
            "(its record and every text)\n");
  EXPECT_EQ(fs_.content("SURVEY02.QST"), questions);
  EXPECT_EQ(kept(), (std::vector<unsigned>{1, 2}));
}

// `history ID` shows each text that differs on a "was:" and a "now:"
// line, the tallies not compared, and what an undo of the edit keeps.
TEST_F(EditUndoTest, HistoryShowsTheTextsThatDiffer) {
  edit([](std::string& form) {
    swap(form, "Response: Dog\n", "Response: Dogs\n");
    swap(form, "Description: Favorite food", "Description: Favourite food");
    form += "Question: New?\nResponse: Yes\n";
  });
  door("Cat,10", "Cat,11");
  Result preview = command({"history", "1"});
  EXPECT_EQ(preview.status, kCommandDone) << preview.error;
  const std::string texts =
      "\nTexts that differ:\n"
      "Description\n"
      "  was: Favorite food\n"
      "  now: Favourite food\n"
      "Question 1, response 2\n"
      "  was: Dog\n"
      "  now: Dogs\n"
      "Question 4\n"
      "  was: (no such question)\n"
      "  now: New?\n"
      "Question 4, response 1\n"
      "  was: (no such response)\n"
      "  now: Yes\n"
      "Question 4, response 2\n"
      "  was: (no such response)\n"
      "  now: Other ...\n"
      "\n"
      "A restore puts back the snapshot's record and texts over the tallies "
      "SURVEY02.QST holds now, and keeps SURVEY02.USR as it is.\n";
  ASSERT_GE(preview.out.size(), texts.size());
  EXPECT_EQ(preview.out.substr(preview.out.size() - texts.size()), texts)
      << preview.out;
}

}  // namespace
}  // namespace survey
