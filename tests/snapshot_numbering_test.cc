// The numbers of the snapshots and what keeps them: two writers never take
// one number, numbers never wrap round, a prune follows a step that
// succeeded and removes only its own entries, a snapshot is never emptied
// through another name, and a snapshot file is read only when every field
// is what the program writes.
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalog/protected_files.h"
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

// As many snapshots as a prune keeps.
constexpr unsigned kKept = kSnapshotsKept;

using Step = MemoryFileSystem::Step;
using Ids = std::vector<unsigned>;

const SurveySlot kRecord{"Survey 2", "bull\\M2.BBS", "bull\\C2.CLR", ""};
const std::string kUserFile[] = {"SURVEY02.USR"};

// Keeps a snapshot of slot 2's user file as it stands; `id` is its number.
Status keepAnswers(FileSystem& fs, Clock& clock, unsigned& id) {
  StepOutcome kept =
      keepOnly(fs, clock, SnapshotKind::kDeleted, 2, kRecord, kUserFile);
  id = kept.snapshot;
  EXPECT_EQ(kept.status.message(), "");
  return kept.status;
}

// The user file that snapshot `id` holds, or the failure to read it.
std::string keptAnswers(FileSystem& fs, unsigned id) {
  Snapshot snapshot;
  if (Status status = readWholeSnapshot(fs, id, snapshot); !status.ok()) {
    return status.message();
  }
  return snapshot.files.at(0).bytes;
}

class SnapshotNumberingTest : public ::testing::Test {
 public:
  SnapshotNumberingTest() { init(); }

  // A fresh folder and run, for the next case of a table.
  void reset() {
    fs_ = MemoryFileSystem();
    clock_ = FixedClock();
    context_ = RunContext(fs_, clock_);
    init();
  }

  void init() {
    fs_.addFolder("bull");
    fs_.addFile(
        "SURVEY.DAT",
        catalogFile({catalogLine("Survey 1", "bull\\M1.BBS", "x"),
                     catalogLine("Survey 2", "bull\\M2.BBS", "bull\\C2.CLR")}));
    fs_.addFile("bull/M2.BBS", "mono\r\n");
    fs_.addFile("SURVEY02.QST", " 1 \r\nWhich?\r\nThis,0\r\n");
    fs_.addFile("SURVEY02.USR", "answers\r\n");
  }

  unsigned keep() {
    unsigned id = 0;
    EXPECT_TRUE(keepAnswers(fs_, clock_, id).ok());
    return id;
  }

  Ids kept() {
    Ids ids;
    EXPECT_TRUE(listSnapshots(fs_, ids).ok());
    return ids;
  }

  void keepAsManyAsKept() {
    for (int n = 1; n <= kSnapshotsKept; ++n) keep();
  }

  // Makes the first replacement put in place once snapshot `id` exists
  // fail: the step's own write after its snapshot.
  void failFirstWriteAfter(unsigned id) {
    fs_.onStep(Step::kRename, [this, id, armed = false]() mutable {
      if (!armed && fs_.exists(snapshotName(id))) {
        armed = true;
        fs_.failStep(Step::kRename, StatusCode::kNoSpace,
                     "No space left on device");
      }
    });
  }

  void load() {
    ScriptedConsole console({});
    runLoadCatalog(console, context_);
  }

  void deleteSlotTwo() {
    load();
    ScriptedConsole console({"2", "", "", "", "", ""});
    runDeleteSurvey(console, context_);
  }

  void replaceQuestions() {
    load();
    ScriptedConsole list({});
    runSurveyList(list, context_);
    context_.selectedSlot = 2;
    ScriptedConsole warning({"C"});
    ASSERT_EQ(runWarning(warning, context_), ScreenState::QuestionEntry);
    ScriptedConsole entry({"New question", "Yes", "", "", "", "", "", ""});
    runQuestionEntry(entry, context_);
  }

  int command(std::vector<std::string_view> arguments) {
    RecordingOutput output;
    CommandContext context{fs_, output, clock_};
    return runCommandLine(arguments, context);
  }

  MemoryFileSystem fs_;
  FixedClock clock_;
  RunContext context_{fs_, clock_};
};

// Another writer takes the number while the snapshot is written: neither
// replaces the other, and the later one takes the next number.
TEST_F(SnapshotNumberingTest, TwoWritersNeverTakeOneNumber) {
  keep();
  unsigned other = 0;
  bool done = false;
  fs_.onStep(Step::kWrite, [&] {
    if (done) return;
    done = true;
    fs_.addFile("SURVEY02.USR", "the other writer's\r\n");
    EXPECT_TRUE(keepAnswers(fs_, clock_, other).ok());
    fs_.addFile("SURVEY02.USR", "answers\r\n");
  });
  // The user file was read before the other writer came.
  unsigned id = keep();
  EXPECT_EQ(other, 2u);
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(kept(), (Ids{1, 2, 3}));
  EXPECT_EQ(keptAnswers(fs_, 2), "the other writer's\r\n");
  EXPECT_EQ(keptAnswers(fs_, 3), "answers\r\n");
  for (const std::string& name : fs_.names("SNAPSHOT")) {
    EXPECT_NE(name.front(), '.') << "temporary left: " << name;
  }
}

// The same on the system's file system: the other writer's snapshot is
// written on the disk between this one's look at the folder and its
// claim.
class OtherWriterFirst : public PassThroughFileSystem {
 public:
  explicit OtherWriterFirst(FileSystem& disk, Clock& clock)
      : PassThroughFileSystem(disk), clock_(clock) {}

  unsigned other = 0;

  Status beginCopyIn(OpenFolder& folder, std::string_view entry,
                     std::span<const std::string> originals,
                     std::unique_ptr<Replacement>& replacement) override {
    if (other == 0) {
      EXPECT_TRUE(keepAnswers(disk(), clock_, other).ok());
    }
    return folder.beginCopy(entry, originals, replacement);
  }

 private:
  Clock& clock_;
};

TEST(SnapshotNumberingOnDiskTest, TwoWritersNeverTakeOneNumber) {
  TempDir dir;
  FixedClock clock;
  writeFile("SURVEY.DAT", "");
  writeFile("SURVEY02.USR", "answers\r\n");
  OtherWriterFirst fs(systemFileSystem(), clock);
  unsigned id = 0;
  ASSERT_TRUE(keepAnswers(fs, clock, id).ok());
  EXPECT_EQ(fs.other, 1u);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(listFolder("SNAPSHOT"),
            (std::vector<std::string>{"00000001.SNP", "00000002.SNP"}));
  EXPECT_EQ(keptAnswers(systemFileSystem(), 1), "answers\r\n");
  EXPECT_EQ(keptAnswers(systemFileSystem(), 2), "answers\r\n");
}

// "00000002.snp" is snapshot 2 where the file system does not count case:
// listed, and never written over. Where it counts case it is another
// name, passed over, and still never written over.
TEST(SnapshotNumberingOnDiskTest, NamesIgnoreCaseWhereTheFileSystemDoes) {
  TempDir dir;
  FixedClock clock;
  writeFile("SURVEY.DAT", "");
  writeFile("SURVEY02.USR", "answers\r\n");
  unsigned id = 0;
  ASSERT_TRUE(keepAnswers(systemFileSystem(), clock, id).ok());
  const std::string lower = readFile("SNAPSHOT/00000001.SNP").value();
  writeFile("SNAPSHOT/00000002.snp", lower);
  const bool ignoresCase = fileExists("SNAPSHOT/00000002.SNP");
  Ids ids;
  ASSERT_TRUE(listSnapshots(systemFileSystem(), ids).ok());
  EXPECT_EQ(ids, ignoresCase ? (Ids{1, 2}) : (Ids{1}));
  writeFile("SURVEY02.USR", "later answers\r\n");
  ASSERT_TRUE(keepAnswers(systemFileSystem(), clock, id).ok());
  EXPECT_EQ(id, ignoresCase ? 3u : 2u);
  EXPECT_EQ(keptAnswers(systemFileSystem(), id), "later answers\r\n");
  EXPECT_EQ(readFile("SNAPSHOT/00000002.snp"), lower);
}

// At the last number nothing is written and nothing destroyed: the line
// names the file that holds it, whether it was there before or another
// writer took it meanwhile.
TEST_F(SnapshotNumberingTest, NumbersDoNotWrapRound) {
  fs_.addFolder("SNAPSHOT");
  fs_.addFile("SNAPSHOT/99999998.SNP", "");
  load();
  fs_.onStep(Step::kRename, [this] {
    if (fs_.exists("SNAPSHOT/99999998.SNP")) {
      fs_.addFile("SNAPSHOT/99999999.SNP", "another writer's");
    }
  });
  const auto before = fs_.content("SURVEY.DAT");
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "there before" : "taken meanwhile");
    if (earlier) fs_.remove("SNAPSHOT/99999998.SNP");
    ScriptedConsole console({"2", ""});
    runDeleteSurvey(console, context_);
    EXPECT_NE(console.transcript().find(
                  "Cannot write a new snapshot: SNAPSHOT/99999999.SNP has the "
                  "last number: nothing is emptied\npress enter to continue\n"),
              std::string::npos)
        << console.transcript();
    EXPECT_EQ(fs_.content("SURVEY02.USR"), "answers\r\n");
    EXPECT_EQ(fs_.content("bull/M2.BBS"), "mono\r\n");
    EXPECT_EQ(fs_.content("SURVEY.DAT"), before);
    EXPECT_EQ(fs_.content("SNAPSHOT/99999999.SNP"), "another writer's");
    EXPECT_EQ(fs_.names("SNAPSHOT"),
              earlier
                  ? (std::vector<std::string>{"99999999.SNP"})
                  : (std::vector<std::string>{"99999998.SNP", "99999999.SNP"}));
  }
}

// The oldest goes only once a step succeeded, and a restore keeps the
// snapshot it put back.
TEST_F(SnapshotNumberingTest, APruneFollowsOnlyAStepThatSucceeded) {
  struct {
    const char* name;
    std::function<void(SnapshotNumberingTest&)> step;
  } kCases[] = {
      {"deletion", [](SnapshotNumberingTest& t) { t.deleteSlotTwo(); }},
      {"question entry",
       [](SnapshotNumberingTest& t) { t.replaceQuestions(); }},
      {"restore of the oldest",
       [](SnapshotNumberingTest& t) {
         t.command({"restore", "1"});
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    reset();
    keepAsManyAsKept();
    failFirstWriteAfter(kKept + 1);
    c.step(*this);
    Ids ids = kept();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 1u);  // Whatever the failed step left.

    // Its snapshot is gone or kept (a question set not written is kept in
    // a snapshot of its own, in place of the one of the old files); the
    // next one that succeeds prunes down to the newest kSnapshotsKept.
    const Ids earlier = ids;
    fs_.onStep(Step::kRename, nullptr);
    c.step(*this);
    ids = kept();
    EXPECT_EQ(ids.size(), kKept);
    bool restore = std::string_view(c.name).starts_with("restore");
    std::set<unsigned> all(earlier.begin(), earlier.end());
    all.insert(ids.begin(), ids.end());
    const Ids newest(std::prev(all.end(), kKept), all.end());
    if (restore) {
      EXPECT_EQ(ids.front(), 1u);
    } else {
      EXPECT_EQ(ids, newest);
    }
    if (restore) {
      EXPECT_EQ(ids[1], ids.back() - (kKept - 2));
    }
  }
}

// A prune removes its own entry: a link in the folder goes, the file it
// names stays.
TEST_F(SnapshotNumberingTest, APruneRemovesALinkNotWhatItNames) {
  fs_.addFolder("/elsewhere");
  fs_.addFile("/elsewhere/FILE", "not a snapshot");
  fs_.addFolder("SNAPSHOT");
  fs_.addLink("SNAPSHOT/00000001.SNP", "/elsewhere/FILE");
  keepAsManyAsKept();
  pruneSnapshots(fs_);
  EXPECT_FALSE(fs_.exists("SNAPSHOT/00000001.SNP"));
  EXPECT_EQ(fs_.content("/elsewhere/FILE"), "not a snapshot");
  EXPECT_EQ(kept().size(), kKept);
}

// A bulletin path that is a link to a snapshot, from any folder, is a
// snapshot: not emptied, and not restored over.
TEST_F(SnapshotNumberingTest, ALinkToASnapshotIsASnapshot) {
  const SurveySlot record{"Survey 2", "M2.BBS", "bull\\C2.CLR", ""};
  fs_.addFile("SURVEY.DAT",
              catalogFile({catalogLine("Survey 1", "bull\\M1.BBS", "x"),
                           catalogLine(record.description, record.monoPath,
                                       record.colorPath)}));
  keep();
  const std::string snapshot = fs_.content("SNAPSHOT/00000001.SNP").value();
  fs_.addLink("M2.BBS", "SNAPSHOT/00000001.SNP");
  EXPECT_EQ(protectedFileNamed(fs_, "M2.BBS"),
            ProtectedFile{ProtectedFile::Kind::kSnapshot});
  deleteSlotTwo();
  EXPECT_EQ(fs_.content("SNAPSHOT/00000001.SNP"), snapshot);
  EXPECT_EQ(fs_.content("SURVEY02.USR"), "");

  Snapshot forged{SnapshotKind::kDeleted,
                  {},
                  2,
                  record,
                  record.monoPath,
                  record.colorPath,
                  {{"M2.BBS", false, "forged"}}};
  fs_.addFile("SNAPSHOT/00000007.SNP", encodeSnapshot(forged));
  RecordingOutput output;
  CommandContext context{fs_, output, clock_};
  const std::string_view restore7[] = {"restore", "7"};
  EXPECT_EQ(runCommandLine(restore7, context), kCommandFailed);
  EXPECT_EQ(output.error,
            "Cannot restore SNAPSHOT/00000007.SNP: M2.BBS is a snapshot: not "
            "restored; nothing restored\n");
  EXPECT_EQ(fs_.content("SNAPSHOT/00000001.SNP"), snapshot);
}

// Only the names the program writes are snapshots: 00000000.SNP is none.
TEST_F(SnapshotNumberingTest, ListingPassesOverOtherNames) {
  fs_.addFolder("SNAPSHOT");
  for (const char* name :
       {"00000000.SNP", "00000003.SNP", "0000004.SNP", "00000005.SNPX",
        "0000006a.SNP", ".00000009.SNP.x", "00000007.snp"}) {
    fs_.addFile(std::string("SNAPSHOT/") + name, "");
  }
  EXPECT_EQ(kept(), Ids{3});
  EXPECT_EQ(keep(), 4u);
}

// A snapshot is read only when its TIME and SURVEY are what the program
// writes: digits where digits go, its marks between them, a slot from 1
// to 10.
TEST(SnapshotFieldsTest, OnlyTheTimeAndSlotWrittenAreRead) {
  Snapshot snapshot{SnapshotKind::kDeleted,
                    {2026, 12, 25, 9, 30, 0},
                    1,
                    {"One", "M.BBS", "C.CLR", ""},
                    "M.BBS",
                    "C.CLR",
                    {}};
  const std::string good = encodeSnapshot(snapshot);
  auto with = [&good](std::string_view from, std::string_view to) {
    std::string bytes = good;
    std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return bytes.replace(at, from.size(), to);
  };
  struct {
    std::string_view from, to;
    bool read;
  } kCases[] = {
      {"SURVEY 1\r\n", "SURVEY 10\r\n", true},
      {"SURVEY 1\r\n", "SURVEY 0\r\n", false},
      {"SURVEY 1\r\n", "SURVEY 11\r\n", false},
      {"TIME 2026-12-25 09:30:00", "TIME 2026-12-25 09:30:00", true},
      {"TIME 2026-12-25 09:30:00", "TIME 2O26-12-25 09:30:00", false},
      {"TIME 2026-12-25 09:30:00", "TIME 2026-1x-25 09:30:00", false},
      {"TIME 2026-12-25 09:30:00", "TIME 2026-12-2/ 09:30:00", false},
      {"TIME 2026-12-25 09:30:00", "TIME 2026-12-25 :9:30:00", false},
      {"TIME 2026-12-25 09:30:00", "TIME 2026-12-25 09:3 :00", false},
      {"TIME 2026-12-25 09:30:00", "TIME 2026-12-25 09:30:0-", false},
      {"TIME 2026-12-25 09:30:00", "TIME 2026/12/25 09.30.00", false},
      {"TIME 2026-12-25 09:30:00", "TIME 2026-12-25T09:30:00", false},
  };
  for (const auto& c : kCases) {
    Snapshot read;
    EXPECT_EQ(decodeSnapshot(with(c.from, c.to), read).ok(), c.read) << c.to;
  }
}

}  // namespace
}  // namespace survey
