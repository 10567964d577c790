// A snapshot is trusted only as far as its writer: restore refuses a
// folder SNAPSHOT or a snapshot that another user owns or may write, or of
// two names, a SNAPSHOT that is a link, and root in another user's survey
// folder; the owner's own run closes the folder an earlier version left
// open, but no snapshot; reading commands are never refused. A file
// that restore makes anew gets the bits it had.
#include "undo/snapshot_trust.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "gtest/gtest.h"
#include "screens/delete_survey.h"
#include "screens/load_catalog.h"
#include "test_support.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

using Step = MemoryFileSystem::Step;

// A catalogue whose slot 2 names bulletins that do not exist, so that a
// deletion keeps the question and user file alone.
std::string catalogText() {
  std::string text;
  for (int n = 1; n <= 10; ++n) {
    std::string number = std::to_string(n);
    text += catalogLine("Survey " + number, "bull\\M" + number + ".BBS",
                        "bull\\C" + number + ".CLR");
  }
  return text;
}

class SnapshotTrustTest : public ::testing::Test {
 protected:
  SnapshotTrustTest() { init(); }

  // A fresh folder and run, for the next case of a table.
  void reset() {
    fs_ = MemoryFileSystem();
    clock_ = FixedClock();
    context_ = RunContext(fs_, clock_);
    init();
  }

  void init() {
    fs_.addFolder("bull");
    fs_.addFile("SURVEY.DAT", catalogText());
    fs_.addFile("SURVEY02.QST", " 1 \r\nQ, 1\r\nYes,0\r\nOther ...,0\r\n");
    fs_.addFile("SURVEY02.USR", "caller,1\r\n");
    fs_.setMode("SURVEY02.USR", 0640);
  }

  // Deletes survey 2 through the delete screen: snapshot 1.
  void deleteSurveyTwo() {
    ScriptedConsole load({});
    runLoadCatalog(load, context_);
    ScriptedConsole console({"2"});
    runDeleteSurvey(console, context_);
    ASSERT_TRUE(fs_.exists("SNAPSHOT/00000001.SNP"));
  }

  struct Result {
    int status;
    std::string out, error;
  };
  Result command(std::vector<std::string_view> arguments) {
    RecordingOutput output;
    CommandContext context{fs_, output, clock_};
    int status = runCommandLine(arguments, context);
    return {status, output.out, output.error};
  }

  Ownership ownershipOf(std::string_view name) {
    Ownership ownership;
    EXPECT_TRUE(fs_.ownershipOf(name, ownership).ok());
    return ownership;
  }

  MemoryFileSystem fs_;
  FixedClock clock_;
  RunContext context_{fs_, clock_};
};

TEST_F(SnapshotTrustTest, RestoreRefusesWhatAnotherUserCouldHaveWritten) {
  const std::string kFile = "SNAPSHOT/00000001.SNP";
  struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> setUp;
    std::string line;  // Empty: restored.
  } kCases[] = {
      {"trusted", [](MemoryFileSystem&) {}, ""},
      {"root's",
       [&](MemoryFileSystem& fs) {
         fs.setOwner("SNAPSHOT", "root");
         fs.setOwner(kFile, "root");
       },
       ""},
      {"folder of another",
       [](MemoryFileSystem& fs) { fs.setOwner("SNAPSHOT", "daemon"); },
       "Cannot trust SNAPSHOT, of daemon: it belongs to neither root nor "
       "operator, who runs survey-maint; nothing restored"},
      {"file of another",
       [&](MemoryFileSystem& fs) { fs.setOwner(kFile, "daemon"); },
       "Cannot trust " + kFile +
           ", of daemon: it belongs to neither "
           "root nor operator, who runs survey-maint; nothing restored"},
      {"root's folder open to its group",
       [](MemoryFileSystem& fs) {
         fs.setOwner("SNAPSHOT", "root", "its group");
       },
       "Cannot trust SNAPSHOT, of root: its group may write it; nothing "
       "restored"},
      // In a folder closed to others a file open to them is no earlier
      // version's: it is refused, not closed.
      {"own file open to everyone",
       [&](MemoryFileSystem& fs) {
         fs.setOwner(kFile, "operator", "everyone");
       },
       "Cannot trust " + kFile +
           ", of operator: everyone may write it; survey-maint history 1 "
           "shows what it holds, then chmod go-w " +
           kFile + " trusts it; nothing restored"},
      // A second name may be a file of the door's, which it may write.
      {"own file of two names",
       [&](MemoryFileSystem& fs) { fs.setLinks(kFile, 2); },
       "Cannot trust " + kFile +
           ", of operator: it has 2 names, and another may be a file that "
           "others may write (copy it to a file of its own, or remove the "
           "other name); nothing restored"},
      {"folder that is a link",
       [](MemoryFileSystem& fs) {
         fs.addFolder("elsewhere");
         fs.addFile("elsewhere/00000001.SNP",
                    *fs.content("SNAPSHOT/00000001.SNP"));
         fs.remove("SNAPSHOT/00000001.SNP");
         fs.remove("SNAPSHOT");
         fs.addLink("SNAPSHOT", "elsewhere");
       },
       "Cannot keep snapshots in SNAPSHOT: it is a symbolic link; nothing "
       "restored"},
      {"root's file open by an ACL entry",
       [&](MemoryFileSystem& fs) {
         fs.setOwner(kFile, "root", "the group bbsdoor");
       },
       "Cannot trust " + kFile +
           ", of root: the group bbsdoor may write it; "
           "nothing restored"},
      {"own open folder that cannot be closed",
       [](MemoryFileSystem& fs) {
         fs.setOwner("SNAPSHOT", "operator", "the user daemon");
         fs.failStep(Step::kTighten, StatusCode::kPermission,
                     "Operation not permitted");
       },
       "Cannot trust SNAPSHOT, of operator: the user daemon may write it; "
       "nothing restored"},
      {"root in another's folder",
       [](MemoryFileSystem& fs) {
         fs.setRunner("root");
         fs.setOwner(".", "door");
         fs.setOwner("SNAPSHOT", "root");
         fs.setOwner("SNAPSHOT/00000001.SNP", "root");
       },
       "Cannot restore as root in /survey, which belongs to door: run it as "
       "door, with scripts/run /survey restore 1 from a clone; nothing "
       "restored"},
      {"root in another's folder, the program where its owner may run it",
       [](MemoryFileSystem& fs) {
         fs.setRunner("root");
         fs.setOwner(".", "door");
         fs.setProgramForOwner("/usr/local/bin/survey-maint");
       },
       "Cannot restore as root in /survey, which belongs to door: run it as "
       "door, with runuser -u door -- /usr/local/bin/survey-maint restore 1, "
       "or scripts/run /survey restore 1 from a clone; nothing restored"},
      {"root on an operator's snapshot in root's folder",
       [](MemoryFileSystem& fs) {
         fs.setRunner("root");
         fs.setOwner(".", "root");
         fs.setOwner("SNAPSHOT", "operator");
       },
       "Cannot trust SNAPSHOT, of operator: it does not belong to root, who "
       "runs survey-maint; nothing restored"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    reset();
    deleteSurveyTwo();
    c.setUp(fs_);
    std::optional<std::string> catalog = fs_.content("SURVEY.DAT");
    Result result = command({"restore"});
    if (c.line.empty()) {
      EXPECT_EQ(result.status, kCommandDone) << result.error;
      EXPECT_EQ(fs_.content("SURVEY02.USR"), "caller,1\r\n");
      continue;
    }
    EXPECT_EQ(result.status, kCommandFailed);
    EXPECT_EQ(result.error, c.line + "\n");
    EXPECT_EQ(result.out, "");
    // Nothing written: no snapshot of its own, the files as they were.
    // Where SNAPSHOT is a link, in the folder it names.
    std::string kept = fs_.exists("elsewhere") ? "elsewhere" : "SNAPSHOT";
    EXPECT_EQ(fs_.names(kept), std::vector<std::string>{"00000001.SNP"});
    EXPECT_EQ(fs_.content("SURVEY.DAT"), catalog);
    EXPECT_EQ(fs_.content("SURVEY02.USR"), "");
    // Reading commands are not refused.
    if (kept == "SNAPSHOT") {
      EXPECT_EQ(command({"history"}).status, kCommandDone);
    }
  }
}

// A folder SNAPSHOT that an earlier version left open to its group is
// closed by the owner's next restore or step; the snapshots in it are not:
// the operator's own, open to the group, is refused with the way to trust
// it, and trusted once closed by hand.
TEST_F(SnapshotTrustTest, TheOwnersNextRunClosesTheFolderAndNoSnapshot) {
  deleteSurveyTwo();
  fs_.setOwner("SNAPSHOT", "operator", "its group");
  fs_.setOwner("SNAPSHOT/00000001.SNP", "operator", "its group");
  EXPECT_EQ(command({"restore", "1"}).error,
            "Cannot trust SNAPSHOT/00000001.SNP, of operator: its group may "
            "write it; survey-maint history 1 shows what it holds, then chmod "
            "go-w SNAPSHOT/00000001.SNP trusts it; nothing restored\n");
  EXPECT_EQ(ownershipOf("SNAPSHOT").otherWriter, "");
  EXPECT_EQ(ownershipOf("SNAPSHOT/00000001.SNP").otherWriter, "its group");
  EXPECT_EQ(fs_.content("SURVEY02.USR"), "");
  fs_.setOwner("SNAPSHOT/00000001.SNP", "operator");
  Result restored = command({"restore", "1"});
  EXPECT_EQ(restored.status, kCommandDone) << restored.error;

  // A step closes the folder too, before it writes its snapshot there, and
  // leaves the snapshots in it as they are.
  fs_.setOwner("SNAPSHOT", "operator", "the user daemon");
  fs_.setOwner("SNAPSHOT/00000001.SNP", "operator", "the user daemon");
  fs_.addFile("SURVEY02.USR", "caller,2\r\n");  // Something to keep.
  ScriptedConsole load({});
  runLoadCatalog(load, context_);
  ScriptedConsole console({"2"});
  runDeleteSurvey(console, context_);
  EXPECT_EQ(ownershipOf("SNAPSHOT").otherWriter, "");
  EXPECT_EQ(ownershipOf("SNAPSHOT/00000001.SNP").otherWriter,
            "the user daemon");
}

// A SNAPSHOT that is a link or not a folder, or that restore would not
// trust, is refused by a step before anything is emptied, with one line,
// and nothing is written through it.
TEST_F(SnapshotTrustTest, AStepRefusesASnapshotFolderRestoreWouldNotTrust) {
  struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> setUp;
    std::string line;
  } kCases[] = {
      {"link to the bulletins' folder",
       [](MemoryFileSystem& fs) { fs.addLink("SNAPSHOT", "bull"); },
       "Cannot keep snapshots in SNAPSHOT: it is a symbolic link: nothing is "
       "emptied"},
      {"file", [](MemoryFileSystem& fs) { fs.addFile("SNAPSHOT", "mine"); },
       "Cannot keep snapshots in SNAPSHOT: it is not a folder (rename it): "
       "nothing is emptied"},
      // A folder restore would not trust: a deletion whose undo could never
      // be used is not whole.
      {"folder of another",
       [](MemoryFileSystem& fs) {
         fs.addFolder("SNAPSHOT");
         fs.setOwner("SNAPSHOT", "daemon");
       },
       "Cannot trust SNAPSHOT, of daemon: it belongs to neither root nor "
       "operator, who runs survey-maint: nothing is emptied"},
      {"own folder open to others that cannot be closed",
       [](MemoryFileSystem& fs) {
         fs.addFolder("SNAPSHOT");
         fs.setOwner("SNAPSHOT", "operator", "its group");
         fs.failStep(Step::kTighten, StatusCode::kPermission,
                     "Operation not permitted");
       },
       "Cannot make the folder SNAPSHOT: Operation not permitted: nothing is "
       "emptied"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    reset();
    c.setUp(fs_);
    ScriptedConsole load({});
    runLoadCatalog(load, context_);
    ScriptedConsole console({"2"});
    runDeleteSurvey(console, context_);
    EXPECT_NE(console.transcript().find(c.line), std::string::npos)
        << console.transcript();
    EXPECT_EQ(fs_.content("SURVEY02.USR"), "caller,1\r\n");
    EXPECT_EQ(fs_.names("bull"), std::vector<std::string>{});
  }
}

// The door's user swaps SNAPSHOT with a folder of its own, which holds a
// snapshot 1 of its making, at any one call of a restore or a deletion,
// and back again at the next call of the same step or not at all.
// Neither ever writes the door's bytes, nor puts a copy or a temporary of
// the operator's in the door's folder: each reads and writes in the
// SNAPSHOT it opened and judged, or refuses it before anything changes.
TEST_F(SnapshotTrustTest, ASwapOfSnapshotDeliversNoCopyAndNoDoorsBytes) {
  const Step kSteps[] = {Step::kFolder, Step::kList,   Step::kOpen,
                         Step::kRead,   Step::kCreate, Step::kWrite,
                         Step::kRename, Step::kRemove};
  for (bool restore : {true, false}) {
    for (Step step : kSteps) {
      for (int nth = 1; nth <= 6; ++nth) {
        const bool back = nth > 3;
        const int at = back ? nth - 3 : nth;
        SCOPED_TRACE(std::string(restore ? "restore" : "deletion") + ", call " +
                     std::to_string(at) + " of step " +
                     std::to_string(static_cast<int>(step)) +
                     (back ? ", swapped back at the next" : ""));
        reset();
        deleteSurveyTwo();
        std::string crafted = *fs_.content("SNAPSHOT/00000001.SNP");
        crafted.replace(crafted.find("caller,1"), 8, "door!!!!");
        fs_.addFolder("door");
        fs_.setOwner("door", "door");
        fs_.addFile("door/00000001.SNP", crafted);
        fs_.setOwner("door/00000001.SNP", "door");
        if (!restore) {
          // Survey 2 as it was, to be deleted again.
          ASSERT_EQ(command({"restore", "1"}).status, kCommandDone);
          fs_.addFile("SURVEY02.USR", "caller,2\r\n");
        }
        int calls = 0;
        fs_.onStep(step, [&] {
          ++calls;
          if (calls == at || (back && calls == at + 1)) {
            fs_.exchange("SNAPSHOT", "door");
          }
        });
        if (restore) {
          command({"restore", "1"});
        } else {
          ScriptedConsole load({});
          runLoadCatalog(load, context_);
          ScriptedConsole console({"2"});
          runDeleteSurvey(console, context_);
        }
        fs_.onStep(step, nullptr);
        EXPECT_NE(fs_.content("SURVEY02.USR"), "door!!!!\r\n");
        const std::string doors =
            ownershipOf("door").owner == "door" ? "door" : "SNAPSHOT";
        EXPECT_EQ(fs_.names(doors), std::vector<std::string>{"00000001.SNP"});
        EXPECT_EQ(fs_.content(doors + "/00000001.SNP"), crafted);
      }
    }
  }
}

// A file that was missing when it was kept, and whose name is now a
// symbolic link, is left as it is by a restore: neither the link nor the
// empty file it names in another folder is removed. An empty file of its
// own is.
TEST_F(SnapshotTrustTest, ARestoreRemovesNoFileThroughALink) {
  deleteSurveyTwo();
  fs_.addFolder("/elsewhere");
  fs_.addFile("/elsewhere/precious", "");
  fs_.addLink("bull/M2.BBS", "/elsewhere/precious");
  fs_.addFile("bull/C2.CLR", "");
  Result result = command({"restore", "1"});
  EXPECT_EQ(result.status, kCommandDone) << result.error;
  EXPECT_NE(result.out.find("Left bull\\M2.BBS as it is: it is now a link\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Removed bull\\C2.CLR: it was missing\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(fs_.content("/elsewhere/precious"), "");
  EXPECT_TRUE(fs_.exists("bull/M2.BBS"));
  EXPECT_FALSE(fs_.exists("bull/C2.CLR"));
}

// A file that restore makes anew gets the bits it had when it was kept; a
// file that exists keeps its own; a snapshot of an earlier version, which
// holds none, makes it as any new file.
TEST_F(SnapshotTrustTest, AFileMadeAnewGetsTheBitsItHad) {
  deleteSurveyTwo();
  Snapshot snapshot;
  ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
  for (const KeptFile& file : snapshot.files) {
    EXPECT_EQ(file.mode, file.name == "SURVEY02.USR"
                             ? std::optional<unsigned>(0640)
                             : std::nullopt)
        << file.name;
  }
  fs_.remove("SURVEY02.USR");
  fs_.setMode("SURVEY02.QST", 0604);
  ASSERT_EQ(command({"restore", "1"}).status, kCommandDone);
  EXPECT_EQ(fs_.content("SURVEY02.USR"), "caller,1\r\n");
  EXPECT_EQ(fs_.mode("SURVEY02.USR"), 0640u);
  EXPECT_EQ(fs_.mode("SURVEY02.QST"), 0604u);

  for (KeptFile& file : snapshot.files) file.mode.reset();
  fs_.addFile("SNAPSHOT/00000001.SNP", encodeSnapshot(snapshot));
  fs_.remove("SURVEY02.USR");
  ASSERT_EQ(command({"restore", "1"}).status, kCommandDone);
  EXPECT_EQ(fs_.mode("SURVEY02.USR"), std::nullopt);
}

// The bits are a line "MODE 0640" between a file's name and its size, four
// octal digits; a snapshot without it reads as before, a malformed one is
// refused.
TEST(SnapshotModeFormatTest, ModeLineReadsBackAndIsOptional) {
  Snapshot snapshot;
  snapshot.slot = 3;
  snapshot.files = {{"SURVEY03.QST", false, "q", 0640},
                    {"SURVEY03.USR", false, "u", std::nullopt},
                    {"X.BBS", true, "", std::nullopt}};
  std::string bytes = encodeSnapshot(snapshot);
  EXPECT_NE(bytes.find("FILE 12\r\nSURVEY03.QST\r\nMODE 0640\r\nSIZE 1\r\n"),
            std::string::npos);
  Snapshot read;
  ASSERT_TRUE(decodeSnapshot(bytes, read).ok());
  EXPECT_EQ(read, snapshot);
  for (std::string bad :
       {"MODE 640", "MODE 0648", "MODE 1640", "MODE 00640", "MODE"}) {
    std::string changed = bytes;
    changed.replace(changed.find("MODE 0640"), 9, bad);
    EXPECT_FALSE(decodeSnapshot(changed, read).ok()) << bad;
  }
}

}  // namespace
}  // namespace survey
