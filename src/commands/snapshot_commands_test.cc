// The history of the snapshots as the command lists it, and the restore's
// lines as the command prints them.
#include "commands/snapshot_commands.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_line.h"
#include "gtest/gtest.h"
#include "test_support.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

void addSnapshot(MemoryFileSystem& fs, unsigned id, int slot,
                 const std::string& description, std::vector<KeptFile> files,
                 SnapshotKind kind = SnapshotKind::kDeleted) {
  Snapshot snapshot{kind,
                    {2026, 12, 24, 8, 0, static_cast<int>(id)},
                    slot,
                    {description, "M.USR", "C.BBS", ""},
                    "M.USR",
                    "C.BBS",
                    std::move(files)};
  fs.addFile(snapshotName(id), encodeSnapshot(snapshot));
}

struct CommandRun {
  int status = 0;
  RecordingOutput output;
};

// Runs `survey-maint ARGUMENTS` in `fs`, and checks that a history left
// every file as it was.
CommandRun run(MemoryFileSystem& fs, std::vector<std::string_view> arguments) {
  std::vector<std::string> before = fs.names();
  std::vector<std::string> contents;
  for (const std::string& name : before) {
    contents.push_back(fs.content(name).value_or("(none)"));
  }
  CommandRun result;
  FixedClock clock;
  CommandContext context{fs, result.output, clock};
  result.status = runCommandLine(arguments, context);
  if (arguments.front() == "history") {
    EXPECT_EQ(fs.names(), before);
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(fs.content(before[i]).value_or("(none)"), contents[i])
          << before[i];
    }
  }
  return result;
}

// Newest first under a header, in aligned columns, the description last as
// it is stored; the user file's size is that of the slot's own user file,
// though a bulletin kept before it has a name ending in .USR: "missing"
// where it was, "-" where it was not kept.
TEST(HistoryTest, NewestFirstInAlignedColumns) {
  MemoryFileSystem fs;
  fs.addFolder("SNAPSHOT");
  addSnapshot(fs, 1, 3, "Oldest",
              {{"M.USR", false, "mono bulletin\r\n"},
               {"SURVEY03.USR", false, "one,1\r\n"}},
              SnapshotKind::kQuestionsReplaced);
  addSnapshot(
      fs, 2, 3, "Middle ",
      {{"M.USR", false, "mono bulletin\r\n"}, {"SURVEY03.USR", true, ""}});
  addSnapshot(fs, 10, 10, "Newest", {{"M.USR", false, "mono\r\n"}});
  CommandRun r = run(fs, {"history"});
  EXPECT_EQ(r.status, kCommandDone);
  EXPECT_EQ(r.output.error, "");
  EXPECT_EQ(r.output.out,
            "ID  Time                 Survey  Kind                User bytes  "
            "Size  Description\n"
            "10  2026-12-24 08:00:10      10  deleted                      -  "
            " 216  Newest\n"
            " 2  2026-12-24 08:00:02       3  deleted                missing  "
            " 258  Middle \n"
            " 1  2026-12-24 08:00:01       3  questions replaced           7  "
            " 276  Oldest\n"
            "SNAPSHOT holds 750 bytes in 3 snapshots\n");

  // A snapshot that cannot be read has its line on standard error; the
  // others keep their rows, and its bytes count in what SNAPSHOT holds.
  fs.addFile(snapshotName(2), "SURVEY-MAINT SNAPSHOT\r\n");
  r = run(fs, {"history"});
  EXPECT_EQ(r.status, kCommandFailed);
  EXPECT_EQ(r.output.out,
            "ID  Time                 Survey  Kind                User bytes  "
            "Size  Description\n"
            "10  2026-12-24 08:00:10      10  deleted                      -  "
            " 216  Newest\n"
            " 1  2026-12-24 08:00:01       3  questions replaced           7  "
            " 276  Oldest\n"
            "SNAPSHOT holds 515 bytes in 3 snapshots\n");
  EXPECT_EQ(r.output.error.substr(0, 35),
            "Cannot read SNAPSHOT/00000002.SNP: ");
}

// history ID sets the snapshot's record beside SURVEY.DAT's and each kept
// file's size beside its size now, and changes nothing.
TEST(HistoryTest, APreviewSetsWhatIsKeptBesideWhatStands) {
  MemoryFileSystem fs;
  fs.addFolder("SNAPSHOT");
  fs.addFile("SURVEY.DAT", catalogFile({catalogLine("One", "", ""),
                                        catalogLine("None", "None", "")}));
  fs.addFile("M.USR", "mono\r\n");
  fs.addFile("SURVEY02.USR", "caller,1\r\n");
  addSnapshot(fs, 7, 2, "Favorite food",
              {{"M.USR", false, "mono bulletin\r\n"},
               {"C.BBS", false, "c"},
               {"SURVEY02.QST", false, " 1 \r\nWhich?, 0\r\n"},
               {"SURVEY02.USR", true, ""}});
  addSnapshot(fs, 8, 2, "Later", {});
  CommandRun r = run(fs, {"history", "7"});
  EXPECT_EQ(r.status, kCommandDone);
  EXPECT_EQ(r.output.error, "");
  EXPECT_EQ(r.output.out,
            "Snapshot 7: survey 2, deleted, 2026-12-24 08:00:07\n"
            "\n"
            "Record        In the snapshot  In SURVEY.DAT\n"
            "Description   Favorite food    None\n"
            "MONO path     M.USR            None\n"
            "COLOR path    C.BBS\n"
            "\n"
            "File          In the snapshot  Now\n"
            "M.USR         15 bytes         6 bytes\n"
            "C.BBS         1 byte           missing\n"
            "SURVEY02.QST  16 bytes         missing\n"
            "SURVEY02.USR  missing          10 bytes\n"
            "\n"
            "Texts that differ:\n"
            "Description\n"
            "  was: Favorite food\n"
            "  now: None\n"
            "MONO path\n"
            "  was: M.USR\n"
            "  now: None\n"
            "COLOR path\n"
            "  was: C.BBS\n"
            "  now:\n"
            "Question 1\n"
            "  was: Which?\n"
            "  now: (no such question)\n");

  // The leading zeros of its file's name may be typed; a snapshot without
  // files says so.
  r = run(fs, {"history", "00000008"});
  EXPECT_EQ(r.status, kCommandDone);
  EXPECT_EQ(r.output.out,
            "Snapshot 8: survey 2, deleted, 2026-12-24 08:00:08\n"
            "\n"
            "Record       In the snapshot  In SURVEY.DAT\n"
            "Description  Later            None\n"
            "MONO path    M.USR            None\n"
            "COLOR path   C.BBS\n"
            "\n"
            "It keeps no file.\n"
            "\n"
            "Texts that differ:\n"
            "Description\n"
            "  was: Later\n"
            "  now: None\n"
            "MONO path\n"
            "  was: M.USR\n"
            "  now: None\n"
            "COLOR path\n"
            "  was: C.BBS\n"
            "  now:\n");
}

// What cannot be read now is said in its cell, with its line on standard
// error and status 1; a missing SURVEY.DAT, which a restore makes, is no
// failure. On a terminal a stored text shows its control bytes.
TEST(HistoryTest, APreviewOfFilesThatCannotBeRead) {
  const struct {
    const char* name;
    std::function<void(MemoryFileSystem&)> setUp;
    std::string recordHeader, userFile, error;
    bool recordCompared = true;
  } kCases[] = {
      {"catalogue missing", [](MemoryFileSystem&) {}, "SURVEY.DAT is missing",
       "missing", ""},
      {"catalogue unreadable",
       [](MemoryFileSystem& fs) {
         fs.addFile("SURVEY.DAT", emptyCatalogFile());
         fs.setReadable("SURVEY.DAT", false);
       },
       "SURVEY.DAT cannot be read", "missing",
       "Cannot read SURVEY.DAT: Permission denied\n", false},
      {"user file unreadable",
       [](MemoryFileSystem& fs) {
         fs.addFile("SURVEY.DAT", emptyCatalogFile());
         fs.addFile("SURVEY02.USR", "x");
         fs.setReadable("SURVEY02.USR", false);
       },
       "In SURVEY.DAT", "cannot be read",
       "Cannot read SURVEY02.USR: Permission denied\n"},
      {"user file a folder",
       [](MemoryFileSystem& fs) {
         fs.addFile("SURVEY.DAT", emptyCatalogFile());
         fs.addFolder("SURVEY02.USR");
       },
       "In SURVEY.DAT", "cannot be read",
       "Cannot read SURVEY02.USR: Is a directory\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.addFolder("SNAPSHOT");
    addSnapshot(fs, 1, 2, "Red\x1b[31m", {{"SURVEY02.USR", false, "a,1\r\n"}});
    c.setUp(fs);
    CommandRun r = run(fs, {"history", "1"});
    EXPECT_EQ(r.status, c.error.empty() ? kCommandDone : kCommandFailed);
    EXPECT_EQ(r.output.error, c.error);
    auto row = [](std::string line) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      return line + "\n";
    };
    EXPECT_EQ(r.output.out,
              "Snapshot 1: survey 2, deleted, 2026-12-24 08:00:01\n\n" +
                  row("Record        In the snapshot  " + c.recordHeader) +
                  "Description   Red\x1b[31m\n"
                  "MONO path     M.USR\n"
                  "COLOR path    C.BBS\n\n"
                  "File          In the snapshot  Now\n" +
                  row("SURVEY02.USR  5 bytes          " + c.userFile) +
                  // An unread SURVEY.DAT leaves the record uncompared.
                  (c.recordCompared ? "\nTexts that differ:\n"
                                      "Description\n"
                                      "  was: Red\x1b[31m\n"
                                      "  now:\n"
                                      "MONO path\n"
                                      "  was: M.USR\n"
                                      "  now:\n"
                                      "COLOR path\n"
                                      "  was: C.BBS\n"
                                      "  now:\n"
                                    : ""));
  }
  MemoryFileSystem fs;
  fs.addFolder("SNAPSHOT");
  addSnapshot(fs, 1, 2, "Red\x1b[31m", {{"M\x1b]2;x\x07", true, ""}});
  std::vector<std::string_view> arguments = {"history", "1"};
  RecordingOutput output;
  output.terminal = true;
  CommandContext context{fs, output};
  EXPECT_EQ(runCommandLine(arguments, context), kCommandDone);
  EXPECT_NE(output.out.find("\nDescription  Red^[[31m\n"), std::string::npos)
      << output.out;
  EXPECT_NE(output.out.find("\nM^[]2;x^G    missing          missing\n"),
            std::string::npos)
      << output.out;
}

// On an eight-bit terminal the two bytes of a UTF-8 sequence are two
// letters, and the preview's columns make room for both.
TEST(HistoryTest, ThePreviewCountsColumnsInTheTerminalsCharacterSet) {
  MemoryFileSystem fs;
  fs.addFolder("SNAPSHOT");
  addSnapshot(fs, 1, 2, "Caf\xc3\xa9 du coin, au lait",
              {{"SURVEY02.USR", false, "a,1\r\n"}});
  std::vector<std::string_view> arguments = {"history", "1"};
  RecordingOutput output;
  output.terminal = true;
  output.characterSet = Charset::kEightBit;
  CommandContext context{fs, output};
  EXPECT_EQ(runCommandLine(arguments, context), kCommandDone);
  EXPECT_NE(output.out.find("\nRecord        In the snapshot         "
                            "SURVEY.DAT is missing\n"),
            std::string::npos)
      << output.out;
}

// An ID that names no snapshot kept is told in one line, for history and
// restore alike, and a restore then writes nothing; an option in its
// place, or more arguments, are the usage.
TEST(HistoryTest, AnIdThatNamesNoSnapshot) {
  const struct {
    std::string_view argument;
    bool usage;
  } kCases[] = {
      {"0", false},         {"x", false}, {"9", false}, {"1.0", false},
      {"123456789", false}, {"", false},  {"-1", true}, {"--all", true},
  };
  for (std::string_view command : {"history", "restore"}) {
    for (const auto& c : kCases) {
      for (bool kept : {false, true}) {
        MemoryFileSystem fs;
        if (kept) {
          fs.addFolder("SNAPSHOT");
          fs.addFile("SURVEY.DAT", emptyCatalogFile());
          addSnapshot(fs, 1, 2, "Two", {{"SURVEY02.USR", false, "a,1\r\n"}});
        }
        std::vector<std::string> before = fs.names();
        CommandRun r = run(fs, {command, c.argument});
        SCOPED_TRACE(std::string(command) + " " + std::string(c.argument));
        EXPECT_EQ(r.status, kCommandUsage);
        EXPECT_EQ(r.output.out, "");
        EXPECT_EQ(r.output.error,
                  c.usage ? usageText()
                          : "survey-maint: there is no snapshot " +
                                std::string(c.argument) +
                                ": survey-maint history lists them\n");
        EXPECT_EQ(fs.names(), before);
      }
    }
    MemoryFileSystem fs;
    EXPECT_EQ(run(fs, {command, "1", "2"}).output.error, usageText());
  }
  EXPECT_NE(usageText().find("survey-maint history [ID] "), std::string::npos);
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

// A file that was missing when it was kept is left missing, removed again
// when the step left it empty, and left as it is when it now holds bytes;
// each gets its line.
TEST(RestoreCommandTest, AFileThatWasMissingHasItsLine) {
  MemoryFileSystem fs;
  FixedClock clock;
  fs.addFolder("SNAPSHOT");
  fs.addFile("SURVEY.DAT", emptyCatalogFile());
  fs.addFile("SURVEY03.QST", "");
  fs.addFile("SURVEY03.USR", "a caller,1\r\n");
  addSnapshot(fs, 1, 3, "Three",
              {{"M.USR", true, ""},
               {"SURVEY03.QST", true, ""},
               {"SURVEY03.USR", true, ""}});
  RecordingOutput output;
  CommandContext context{fs, output, clock};
  EXPECT_EQ(runRestore({}, context), kCommandDone);
  EXPECT_EQ(output.error, "");
  EXPECT_EQ(output.out,
            "Restored survey 3 in SURVEY.DAT: Three\n"
            "Left M.USR missing, as it was\n"
            "Removed SURVEY03.QST: it was missing\n"
            "Left SURVEY03.USR as it is: it was missing, and now holds 12 "
            "bytes\n"
            "Snapshot 1 is restored; survey-maint restore 2 puts back what "
            "was there\n");
  EXPECT_FALSE(fs.exists("M.USR"));
  EXPECT_FALSE(fs.exists("SURVEY03.QST"));
  EXPECT_EQ(fs.content("SURVEY03.USR"), "a caller,1\r\n");
}

}  // namespace
}  // namespace survey
