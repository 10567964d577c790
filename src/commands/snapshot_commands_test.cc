// The history of the snapshots as the command lists it, and the restore's
// lines as the command prints them.
#include "commands/snapshot_commands.h"

#include <string>
#include <vector>

#include "catalog/snapshot.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

void addSnapshot(MemoryFileSystem& fs, unsigned id, int slot,
                 const std::string& description, std::vector<KeptFile> files) {
  Snapshot snapshot{SnapshotKind::kDeleted,
                    {2026, 12, 24, 8, 0, static_cast<int>(id)},
                    slot,
                    {description, "M.USR", "C.BBS", ""},
                    "M.USR",
                    "C.BBS",
                    std::move(files)};
  fs.addFile(snapshotName(id), encodeSnapshot(snapshot));
}

// Newest first; the user file's size is that of the slot's own user file,
// though a bulletin kept before it has a name ending in .USR, and 0 where
// it was missing or not kept.
TEST(HistoryTest, NewestFirstWithTheSlotsOwnUserFile) {
  MemoryFileSystem fs;
  fs.addFolder("SNAPSHOT");
  addSnapshot(fs, 1, 3, "Oldest",
              {{"M.USR", false, "mono bulletin\r\n"},
               {"SURVEY03.USR", false, "one,1\r\n"}});
  addSnapshot(
      fs, 2, 3, "Middle",
      {{"M.USR", false, "mono bulletin\r\n"}, {"SURVEY03.USR", true, ""}});
  addSnapshot(fs, 10, 4, "Newest", {{"M.USR", false, "mono\r\n"}});
  RecordingOutput output;
  CommandContext context{fs, output};
  EXPECT_EQ(runHistory({}, context), kCommandDone);
  EXPECT_EQ(output.error, "");
  EXPECT_EQ(output.out,
            "10  2026-12-24 08:00:10  survey 4  deleted  Newest  user file 0 "
            "bytes\n"
            "2  2026-12-24 08:00:02  survey 3  deleted  Middle  user file 0 "
            "bytes\n"
            "1  2026-12-24 08:00:01  survey 3  deleted  Oldest  user file 7 "
            "bytes\n");
}

// The lines of a restore as the command prints them: one on standard error
// for each file that refused, and nothing written; then, once it may, one
// on standard output for each file, a file already as kept left alone.
TEST(RestoreCommandTest, EachRefusalHasItsLineAndEachFileItsOwn) {
  MemoryFileSystem fs;
  FixedClock clock;
  fs.addFolder("SNAPSHOT");
  fs.addFile("SURVEY.DAT", emptyCatalogFile());
  fs.addFile("M.USR", "as kept\r\n");
  fs.addFile("SURVEY03.USR", "");
  fs.addFile("SURVEY03.QST", "");
  addSnapshot(fs, 1, 3, "Three",
              {{"M.USR", false, "as kept\r\n"},
               {"SURVEY03.QST", false, "questions\r\n"},
               {"SURVEY03.USR", false, "one,1\r\n"}});
  fs.setWritable("SURVEY03.QST", false);
  fs.setWritable("SURVEY03.USR", false);
  RecordingOutput refused;
  CommandContext context{fs, refused, clock};
  EXPECT_EQ(runRestore({}, context), kCommandFailed);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.error,
            "Cannot write SURVEY03.QST: Permission denied: nothing restored\n"
            "Cannot write SURVEY03.USR: Permission denied: nothing restored\n");
  EXPECT_EQ(fs.names("SNAPSHOT"), std::vector<std::string>{"00000001.SNP"});

  fs.setWritable("SURVEY03.QST", true);
  fs.setWritable("SURVEY03.USR", true);
  RecordingOutput restored;
  CommandContext again{fs, restored, clock};
  EXPECT_EQ(runRestore({}, again), kCommandDone);
  EXPECT_EQ(restored.error, "");
  EXPECT_EQ(restored.out,
            "Restored survey 3 in SURVEY.DAT: Three\n"
            "Left M.USR as it is: it holds the 9 bytes kept already\n"
            "Restored SURVEY03.QST (11 bytes)\n"
            "Restored SURVEY03.USR (7 bytes)\n"
            "Snapshot 1 is restored; survey-maint restore 2 puts back what "
            "was there\n");
}

}  // namespace
}  // namespace survey
