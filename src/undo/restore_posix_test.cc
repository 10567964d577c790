// A restore on a real disk while the door writes: what it appends to a
// file between the restore's own copy and the replacement is kept.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"
#include "undo/restore.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

// The door appends an answer to the user file with one write(2) right
// after the restore's own snapshot is in place, at the next call the
// restore makes: that snapshot is written again with it before the file is
// replaced, and restoring it gives the answer back.
TEST(RestoreOnDiskTest, WhatTheDoorWritesMeanwhileIsKept) {
  const std::string kKept = "caller one,1\r\n";
  const std::string kNow = "caller two,2\r\n";
  const std::string kLate = "caller three,1\r\n";
  TempDir dir;
  FixedClock clock;
  const SurveySlot record{"Survey 2", "bull\\M2.BBS", "bull\\C2.CLR", ""};
  writeFile("SURVEY.DAT",
            catalogFile({catalogLine("Survey 1", "bull\\M1.BBS", "x"),
                         catalogLine(record.description, record.monoPath,
                                     record.colorPath)}));
  writeFile("SURVEY02.USR", kKept);
  const std::string names[] = {"SURVEY02.USR"};
  StepOutcome first = keepOnly(systemFileSystem(), clock,
                               SnapshotKind::kDeleted, 2, record, names);
  ASSERT_TRUE(first.status.ok()) << first.status.message();
  ASSERT_EQ(first.snapshot, 1u);
  writeFile("SURVEY02.USR", kNow);

  PassThroughFileSystem fs(systemFileSystem());
  bool appended = false;
  fs.beforeCall = [&] {
    if (!appended && fileExists("SNAPSHOT/00000002.SNP")) {
      appended = true;
      int fd = ::open("SURVEY02.USR", O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::write(fd, kLate.data(), kLate.size()),
                static_cast<ssize_t>(kLate.size()));
      EXPECT_EQ(::close(fd), 0);
    }
  };
  RestoreOutcome outcome = restoreSnapshot(fs, clock, 1);
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
  ASSERT_TRUE(appended);
  EXPECT_EQ(outcome.undoId, 2u);
  EXPECT_EQ(readFile("SURVEY02.USR"), kKept);
  EXPECT_EQ(listFolder("SNAPSHOT"),
            (std::vector<std::string>{"00000001.SNP", "00000002.SNP"}));
  Snapshot own;
  ASSERT_TRUE(readWholeSnapshot(systemFileSystem(), 2, own).ok());
  ASSERT_EQ(own.files.size(), 1u);
  EXPECT_EQ(own.files[0].bytes, kNow + kLate);

  RestoreOutcome undone = restoreSnapshot(systemFileSystem(), clock, 2);
  ASSERT_TRUE(undone.status.ok()) << undone.status.message();
  EXPECT_EQ(readFile("SURVEY02.USR"), kNow + kLate);
}

}  // namespace
}  // namespace survey
