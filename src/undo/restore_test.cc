// The restore of a snapshot over the in-memory file system: checked
// whole before a byte is written, files that already hold the snapshot's
// bytes left alone, and what another program writes meanwhile kept in the
// restore's own snapshot.
#include "undo/restore.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

using Step = MemoryFileSystem::Step;
using Files = std::map<std::string, std::string>;
using Action = RestoredFile::Action;

// SURVEY.DAT with slot 2 holding `line`, every other slot in use.
std::string catalogWith(const std::string& line) {
  std::string text;
  for (int n = 1; n <= 10; ++n) {
    std::string number = std::to_string(n);
    text += n == 2 ? line
                   : catalogLine("Survey " + number, "M" + number + ".BBS",
                                 "C" + number + ".CLR");
  }
  return text;
}

const SurveySlot kRecord{"Survey 2", "bull\\M2.BBS", "bull\\C2.CLR", ""};

// What the deletion of survey 2 destroyed, in the order it kept them.
const std::vector<KeptFile> kKept = {
    {"bull\\M2.BBS", false, std::string("mono\r\n\0nul", 11)},
    {"bull\\C2.CLR", false, "colour\r\n"},
    {"SURVEY02.QST", false, " 1 \r\nWhich, 1\r\nThis,0\r\n"},
    {"SURVEY02.USR", false, "caller one,1\r\n"},
};

// Survey 2 as its deletion left it, with the deletion's snapshot 1.
class RestoreTest : public ::testing::Test {
 public:
  RestoreTest() { init(); }

  // A fresh folder, for the next case of a table.
  void reset() {
    fs_ = MemoryFileSystem();
    clock_ = FixedClock();
    init();
  }

  void init() {
    fs_.addFolder("bull");
    fs_.addFolder("SNAPSHOT");
    fs_.addFile("SURVEY.DAT", catalogWith(catalogLine("None", "", "")));
    for (const char* name :
         {"bull/M2.BBS", "bull/C2.CLR", "SURVEY02.QST", "SURVEY02.USR"}) {
      fs_.addFile(name, "");
    }
    addSnapshot(1, kRecord);
  }

  void addSnapshot(unsigned id, const SurveySlot& record,
                   std::vector<KeptFile> kept = kKept) {
    Snapshot snapshot{SnapshotKind::kDeleted,
                      {2026, 12, 24, 8, 0, 0},
                      2,
                      record,
                      record.monoPath,
                      record.colorPath,
                      std::move(kept)};
    fs_.addFile(snapshotName(id), encodeSnapshot(snapshot));
  }

  // Every file outside SNAPSHOT, temporaries included, name to bytes.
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

  // The files as a restore of snapshot 1 leaves them.
  Files restored() const {
    Files found = files();
    found["SURVEY.DAT"] = catalogWith(
        catalogLine(kRecord.description, kRecord.monoPath, kRecord.colorPath));
    for (const KeptFile& file : kKept) {
      std::string path = file.name;
      if (path.starts_with("bull\\")) path[4] = '/';
      found[path] = file.bytes;
    }
    return found;
  }

  Snapshot snapshot(unsigned id) {
    Snapshot read;
    EXPECT_TRUE(readWholeSnapshot(fs_, id, read).ok());
    return read;
  }

  RestoreOutcome restore(std::optional<unsigned> id = std::nullopt) {
    return restoreSnapshot(fs_, clock_, id);
  }

  MemoryFileSystem fs_;
  FixedClock clock_;
};

// A file that already holds the snapshot's bytes is not replaced: one that
// may not be written stops nothing, and keeps its own entry.
TEST_F(RestoreTest, AFileThatHoldsTheSnapshotsBytesIsLeftAlone) {
  fs_.addFile("SURVEY02.QST", kKept[2].bytes);
  fs_.setWritable("SURVEY02.QST", false);
  RestoreOutcome outcome = restore();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
  EXPECT_EQ(files(), restored());
  ASSERT_EQ(outcome.files.size(), 4u);
  EXPECT_EQ(outcome.files[2].action, Action::kUnchanged);
  EXPECT_EQ(outcome.files[2].bytes, kKept[2].bytes.size());
  EXPECT_EQ(outcome.files[3].action, Action::kWritten);
  EXPECT_EQ(outcome.undoId, 2u);
}

// Whatever refuses, it refuses before anything is written: SURVEY.DAT,
// every file and SNAPSHOT stay as they were, and each file that refused
// has its line.
TEST_F(RestoreTest, ARefusalWritesNothingAndNamesEachFile) {
  struct Case {
    const char* name;
    std::function<void(RestoreTest&)> setUp;
    std::vector<std::string> lines;
  };
  auto withRecord = [](SurveySlot record) {
    return [record](RestoreTest& t) { t.addSnapshot(1, record); };
  };
  const Case kCases[] = {
      {"a file that may not be written",
       [](RestoreTest& t) { t.fs_.setWritable("SURVEY02.USR", false); },
       {"Cannot write SURVEY02.USR: Permission denied: nothing restored"}},
      {"a folder that may not be written",
       [](RestoreTest& t) { t.fs_.setWritable("bull", false); },
       {"Cannot write bull\\M2.BBS in the folder bull: Permission denied: "
        "nothing restored",
        "Cannot write bull\\C2.CLR in the folder bull: Permission denied: "
        "nothing restored"}},
      {"a file that cannot be read for the restore's own snapshot",
       [](RestoreTest& t) { t.fs_.setReadable("SURVEY02.USR", false); },
       {"Cannot read SURVEY02.USR: Permission denied: nothing restored"}},
      {"one of each",
       [](RestoreTest& t) {
         t.fs_.setReadable("bull/C2.CLR", false);
         t.fs_.setWritable("SURVEY02.QST", false);
       },
       {"Cannot read bull\\C2.CLR: Permission denied: nothing restored",
        "Cannot write SURVEY02.QST: Permission denied: nothing restored"}},
      {"a description with a comma",
       withRecord({"Two, three", "bull\\M2.BBS", "bull\\C2.CLR", ""}),
       {"Cannot restore SNAPSHOT/00000001.SNP: its description holds a "
        "comma; nothing restored"}},
      {"a MONO path with a CR",
       withRecord({"Two", "bull\\M2.BBS\r", "bull\\C2.CLR", ""}),
       {"Cannot restore SNAPSHOT/00000001.SNP: its MONO path holds a "
        "carriage return; nothing restored"}},
      {"a COLOR path with an LF",
       withRecord({"Two", "bull\\M2.BBS", "bull\\C2.CLR\nX", ""}),
       {"Cannot restore SNAPSHOT/00000001.SNP: its COLOR path holds a line "
        "feed; nothing restored"}},
      {"a description with a NUL",
       withRecord({std::string("T\0o", 3), "bull\\M2.BBS", "bull\\C2.CLR", ""}),
       {"Cannot restore SNAPSHOT/00000001.SNP: its description holds a NUL "
        "byte; nothing restored"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    reset();
    c.setUp(*this);
    const Files before = files();
    const std::string snapshotBefore = fs_.content(snapshotName(1)).value();
    RestoreOutcome outcome = restore();
    EXPECT_FALSE(outcome.status.ok());
    EXPECT_EQ(outcome.errorLines, c.lines);
    EXPECT_FALSE(outcome.recordRestored);
    EXPECT_TRUE(outcome.files.empty());
    EXPECT_EQ(files(), before);
    EXPECT_EQ(fs_.names("SNAPSHOT"), std::vector<std::string>{"00000001.SNP"});
    EXPECT_EQ(fs_.content(snapshotName(1)), snapshotBefore);
  }
}

// A file that passed the checks but can no longer be read when the
// restore's own snapshot copies it (another program narrowed it
// meanwhile) stops the restore there: nothing is written that the own
// snapshot does not hold.
TEST_F(RestoreTest, AFileUnreadableAtTheOwnSnapshotStopsTheRestore) {
  fs_.addFile("SURVEY02.USR", "caller two,2\r\n");
  const Files before = files();
  // SURVEY.DAT is made sure of after the checks, before the own snapshot.
  fs_.onStep(Step::kEnsure, [this] { fs_.setReadable("SURVEY02.USR", false); });
  RestoreOutcome outcome = restore();
  EXPECT_EQ(outcome.errorLines,
            std::vector<std::string>{
                "Cannot read SURVEY02.USR: Permission denied: nothing "
                "restored"});
  EXPECT_FALSE(outcome.recordRestored);
  fs_.setReadable("SURVEY02.USR", true);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(fs_.names("SNAPSHOT"), std::vector<std::string>{"00000001.SNP"});
}

// The disk fills after the checks: what was put back before is put back
// as it stood, and nothing is restored. Where that fails too, the line
// names what was written and the restore's own snapshot, which puts back
// what was there.
TEST_F(RestoreTest, AFailedWriteAfterTheChecksRestoresNothing) {
  const Files before = files();
  fs_.failStepOf("bull\\C2.CLR", Step::kRename, StatusCode::kNoSpace,
                 "No space left on device");
  RestoreOutcome outcome = restore();
  EXPECT_EQ(outcome.status.code(), StatusCode::kNoSpace);
  EXPECT_EQ(outcome.errorLines,
            std::vector<std::string>{"Cannot write bull\\C2.CLR: No space "
                                     "left on device: nothing restored"});
  EXPECT_FALSE(outcome.recordRestored);
  EXPECT_EQ(outcome.files.size(), 0u);
  EXPECT_EQ(files(), before);

  fs_.failStepOf("bull\\C2.CLR", Step::kRename, StatusCode::kNoSpace,
                 "No space left on device");
  fs_.failStepOf("bull\\M2.BBS", Step::kEmpty, StatusCode::kOther,
                 "Input/output error");
  outcome = restore();
  EXPECT_EQ(outcome.errorLines,
            std::vector<std::string>{
                "Cannot write bull\\C2.CLR: No space left on device; "
                "bull\\M2.BBS is written; survey-maint restore 2 puts back "
                "what was there"});
  EXPECT_FALSE(outcome.recordRestored);
  EXPECT_NE(files(), before);
  ASSERT_TRUE(restore(2).status.ok());
  EXPECT_EQ(files(), before);
}

// The door appends to the user file after the restore copied it into its
// own snapshot: the snapshot is written again with those lines before the
// file is replaced, so that restoring it gives them back.
TEST_F(RestoreTest, WhatTheDoorWritesMeanwhileIsKept) {
  fs_.addFile("SURVEY02.USR", "caller two,2\r\n");
  const std::string late = "caller two,2\r\ncaller three,1\r\n";
  bool appended = false;
  // The first flush after the own snapshot is in place: SURVEY.DAT's.
  fs_.onStep(Step::kSync, [&] {
    if (!appended && fs_.names("SNAPSHOT").size() == 2) {
      fs_.addFile("SURVEY02.USR", late);
      appended = true;
    }
  });
  RestoreOutcome outcome = restore();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
  ASSERT_TRUE(appended);
  EXPECT_EQ(files(), restored());
  EXPECT_EQ(fs_.names("SNAPSHOT"),
            (std::vector<std::string>{"00000001.SNP", "00000002.SNP"}));
  EXPECT_EQ(snapshot(2).files.back(), (KeptFile{"SURVEY02.USR", false, late}));
  ASSERT_TRUE(restore(2).status.ok());
  EXPECT_EQ(fs_.content("SURVEY02.USR"), late);
}

// Without an id the newest snapshot is restored.
TEST_F(RestoreTest, WithoutAnIdTheNewestIsRestored) {
  addSnapshot(3, {"Newest", "bull\\M2.BBS", "bull\\C2.CLR", ""},
              {{"SURVEY02.USR", false, "newest\r\n"}});
  RestoreOutcome outcome = restore();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
  EXPECT_EQ(outcome.id, 3u);
  EXPECT_EQ(outcome.description, "Newest");
  EXPECT_EQ(fs_.content("SURVEY02.USR"), "newest\r\n");
  EXPECT_EQ(fs_.content("SURVEY02.QST"), "");
  EXPECT_EQ(outcome.undoId, 4u);

  // An id that no snapshot kept has (one removed since it was listed)
  // restores nothing.
  const Files before = files();
  RestoreOutcome unknown = restore(9);
  EXPECT_EQ(unknown.status.code(), StatusCode::kNotFound);
  EXPECT_EQ(unknown.errorLines,
            std::vector<std::string>{"No snapshot 9 is kept in SNAPSHOT: "
                                     "nothing restored"});
  EXPECT_EQ(files(), before);
}

}  // namespace
}  // namespace survey
