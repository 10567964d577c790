#include "undo/step.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

using Kind = ProtectedFile::Kind;
using Step = MemoryFileSystem::Step;

class GuardedStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.addFile("SURVEY.DAT", "");
    fs_.addFile("M3.BBS", "the bulletin\r\n");
    fs_.addFile("SURVEY03.QST", " 0 \r\n");
    fs_.addFile("SURVEY03.USR", "answers\r\n");
  }

  std::vector<unsigned> kept() {
    std::vector<unsigned> ids;
    EXPECT_TRUE(listSnapshots(fs_, ids).ok());
    return ids;
  }

  MemoryFileSystem fs_;
  FixedClock clock_;
  const SurveySlot record_{"Three", "M3.BBS", "./M3.BBS", ""};
};

// A file named twice, by the same name or another spelling, is kept once
// and emptied once: the step's own emptying is no change made meanwhile,
// and the snapshot is written once.
TEST_F(GuardedStepTest, AFileNamedTwiceIsKeptAndEmptiedOnce) {
  for (const char* second : {"M3.BBS", "./M3.BBS"}) {
    SCOPED_TRACE(second);
    SetUp();
    GuardedStep step(fs_, clock_, SnapshotKind::kDeleted, 3, record_,
                     "nothing is emptied");
    step.emptiesWhatItCan();
    step.empty("M3.BBS", {});
    step.empty(second, {});
    step.empty("SURVEY03.USR",
               {{Kind::kQuestionFile, 3}, {Kind::kUserFile, 3}});
    int copies = 0;
    fs_.onStep(Step::kRename, [&] { ++copies; });
    StepOutcome outcome = step.run();
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
    EXPECT_EQ(outcome.notices, std::vector<std::string>{});
    EXPECT_EQ(copies, 1);  // The snapshot's, never written again.
    Snapshot snapshot;
    ASSERT_TRUE(readWholeSnapshot(fs_, outcome.snapshot, snapshot).ok());
    EXPECT_EQ(snapshot.files,
              (std::vector<KeptFile>{{"M3.BBS", false, "the bulletin\r\n"},
                                     {"SURVEY03.USR", false, "answers\r\n"}}));
    EXPECT_EQ(fs_.content("M3.BBS"), "");
    EXPECT_EQ(fs_.content("SURVEY03.USR"), "");
    fs_.remove(snapshotName(outcome.snapshot));
  }
}

// Every refusal comes at once, each with the step's outcome, before
// anything is written.
TEST_F(GuardedStepTest, EveryRefusalComesAtOnce) {
  fs_.setReadable("M3.BBS", false);
  fs_.setWritable("SURVEY03.USR", false);
  GuardedStep step(fs_, clock_, SnapshotKind::kDeleted, 3, record_,
                   "nothing is emptied");
  step.empty("M3.BBS", {});
  step.empty("SURVEY.DAT", {});
  step.empty("SURVEY03.USR", {{Kind::kUserFile, 3}});
  EXPECT_EQ(step.check(),
            (std::vector<std::string>{
                "Cannot read M3.BBS: Permission denied: nothing is emptied",
                "SURVEY.DAT is the survey catalogue: not emptied: nothing is "
                "emptied",
                "Cannot empty SURVEY03.USR: Permission denied: nothing is "
                "emptied"}));
  StepOutcome outcome = step.run();
  EXPECT_EQ(outcome.refusals.size(), 3u);
  EXPECT_FALSE(outcome.changed);
  EXPECT_FALSE(fs_.exists("SNAPSHOT"));
  EXPECT_EQ(fs_.content("SURVEY03.USR"), "answers\r\n");
}

// A step that fails before it changed anything, or puts back what it
// changed, removes its own snapshot and keeps what it would have written
// where it is told to; one that cannot put a file back keeps its snapshot
// for the undo, and says so.
TEST_F(GuardedStepTest, ASnapshotUndoesOnlyWhatWasChanged) {
  auto questionEntry = [&] {
    GuardedStep step(fs_, clock_, SnapshotKind::kQuestionsReplaced, 3, record_,
                     "");
    step.keepIntended(record_);
    step.replace(
        "SURVEY03.QST", {{Kind::kQuestionFile, 3}},
        [&] { return replaceWithLine(fs_, "SURVEY03.QST"); }, " 1 \r\n");
    step.empty("SURVEY03.USR", {{Kind::kUserFile, 3}});
    return step.run();
  };
  fs_.failStepOf("SURVEY03.QST", Step::kWrite, StatusCode::kNoSpace,
                 "No space left on device");
  StepOutcome failed = questionEntry();
  EXPECT_EQ(failed.status.message(),
            "Cannot write SURVEY03.QST: No space left on device");
  EXPECT_EQ(failed.snapshot, 0u);
  EXPECT_EQ(kept(), std::vector<unsigned>{2});  // The set typed alone.
  EXPECT_EQ(fs_.content("SURVEY03.USR"), "answers\r\n");

  // The user file not emptied: the question file is put back as it was.
  fs_.failStepOf("SURVEY03.USR", Step::kEmpty, StatusCode::kOther,
                 "Input/output error");
  StepOutcome back = questionEntry();
  EXPECT_EQ(back.status.message(),
            "Cannot empty SURVEY03.USR: Input/output error");
  EXPECT_FALSE(back.changed);
  EXPECT_EQ(fs_.content("SURVEY03.QST"), " 0 \r\n");
  EXPECT_EQ(kept(), (std::vector<unsigned>{2, 4}));

  // Neither: the line names what was written, and the snapshot stays.
  fs_.failStepOf("SURVEY03.USR", Step::kEmpty, StatusCode::kOther,
                 "Input/output error");
  fs_.failStepOf("SURVEY03.QST", Step::kRename, StatusCode::kOther,
                 "Input/output error", 2);
  StepOutcome half = questionEntry();
  EXPECT_EQ(half.status.message(),
            "Cannot empty SURVEY03.USR: Input/output error; SURVEY03.QST is "
            "written; survey-maint restore 5 puts back what was there");
  EXPECT_TRUE(half.changed);
  EXPECT_EQ(half.snapshot, 5u);
  EXPECT_EQ(half.intended, 0u);
  EXPECT_EQ(kept(), (std::vector<unsigned>{2, 4, 5}));
}

// What the door appends while the snapshot is written again is kept too:
// the file is looked at after every rewrite, and changed only once it is
// as the snapshot holds it; one that keeps changing stops the step after
// the third rewrite, nothing changed.
TEST_F(GuardedStepTest, TheLastLookIsTheLast) {
  for (int appends : {2, 4}) {
    SCOPED_TRACE(appends);
    SetUp();
    int appended = 0;
    // Each snapshot put in place, the door writes a line.
    fs_.onStep(Step::kRename, [&] {
      if (appended < appends) {
        fs_.addFile("M3.BBS", *fs_.content("M3.BBS") + "vote " +
                                  std::to_string(++appended) + "\r\n");
      }
    });
    GuardedStep step(fs_, clock_, SnapshotKind::kDeleted, 3, record_,
                     "nothing is emptied");
    step.empty("M3.BBS", {});
    StepOutcome outcome = step.run();
    fs_.onStep(Step::kRename, nullptr);
    if (appends == 4) {
      EXPECT_EQ(outcome.status.message(),
                "Cannot read M3.BBS: it was changed meanwhile: nothing is "
                "emptied");
      EXPECT_NE(fs_.content("M3.BBS"), "");
      EXPECT_EQ(kept(), std::vector<unsigned>{});
      continue;
    }
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
    EXPECT_EQ(fs_.content("M3.BBS"), "");
    Snapshot snapshot;
    ASSERT_TRUE(readWholeSnapshot(fs_, outcome.snapshot, snapshot).ok());
    EXPECT_EQ(snapshot.files.at(0).bytes,
              "the bulletin\r\nvote 1\r\nvote 2\r\n");
    fs_.remove(snapshotName(outcome.snapshot));
  }
}

}  // namespace
}  // namespace survey
