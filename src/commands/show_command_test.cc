/*
 * Runs the show command end to end on in-memory folders and compares its status, its output and
 * its error text with expected values, often character for character. A test builds a catalogue
 * and question and user files, passes them with the arguments and terminal settings to a helper
 * that starts the command line, and examines the recorded result. That helper also checks that the
 * run left the folder alone. Tests that need folders, special files, unreadable files or a count
 * of read sizes set up the file system themselves and call the command line directly. Widths and
 * figures are worked out by hand, so a change of layout has to be carried into the expected texts.
 */
#include "commands/show_command.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_line.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

using Files = std::map<std::string, std::string>;

// The worked example of the Doc file, its tallies given by hand.
constexpr std::string_view kTallied =
    " 2 \r\n"
    "Best pet\xbf cat or dog?, 3\r\n"
    "Cat,6\r\n"
    "Dog,4\r\n"
    "Other ...,0\r\n"
    "Any comments, 1\r\n"
    "Other ...,0\r\n";

// Outlives the file system of its run, which is gone when run() returns, so a test can hold
// several results side by side and compare them.
struct ShowRun {
  int status = 0;
  RecordingOutput output;
};

// Runs `survey-maint ARGUMENTS` on an in-memory folder holding `files` and
// checks that it left every file as it was and created none.
ShowRun run(const Files& files, std::vector<std::string_view> arguments = {},
            int columns = 80, bool terminal = false) {
  // A new folder for each call, so two runs in one test share no state.
  MemoryFileSystem fs;
  for (const auto& [name, content] : files) fs.addFile(name, content);
  // Taken once the files are in place, so the comparison after the run shows only what the command
  // itself added or removed.
  std::vector<std::string> before = fs.names();
  ShowRun result;
  result.output.columns = columns;
  result.output.terminal = terminal;
  // Colour follows the terminal flag here, so a run with terminal false expects plain text without
  // escape sequences.
  result.output.colour = terminal;
  CommandContext context{fs, result.output};
  // Callers pass only what follows "show". The vector is a copy, so inserting here leaves a
  // caller's table of cases unchanged.
  arguments.insert(arguments.begin(), "show");
  result.status = runCommandLine(arguments, context);
  // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot be used
  // in a function that returns a ShowRun.
  EXPECT_EQ(fs.names(), before);
  for (const auto& [name, content] : files) {
    EXPECT_EQ(fs.content(name), content) << name;
  }
  // Comparing names and contents would miss a file rewritten with the same bytes, or one created
  // and removed again; counting the calls catches both.
  for (auto step :
       {MemoryFileSystem::Step::kCreate, MemoryFileSystem::Step::kEmpty,
        MemoryFileSystem::Step::kEnsure}) {
    EXPECT_EQ(fs.calls(step), 0);
  }
  return result;
}

// Slots without a line of their own are expected to show as "None". An entry for SURVEY.DAT in
// `more` would be replaced by the catalogue built here.
Files catalogWith(std::vector<std::string> lines, Files more = {}) {
  more["SURVEY.DAT"] = catalogFile(lines);
  return more;
}

// The overview: a header and one line a slot, whatever the slots hold.
TEST(ShowTest, OneLineASlot) {
  ShowRun r = run(
      catalogWith({catalogLine("Pets", "BULL\\PET.BBS", "BULL\\PET.CLR"),
                   catalogLine("Food", "None", "")},
                  {{"SURVEY01.QST", std::string(kTallied)},
                   {"SURVEY01.USR", "caller one\r\ncaller two\r\nno line end"},
                   {"SURVEY02.QST", ""},
                   {"SURVEY02.USR", ""},
                   {"SURVEY03.QST", " 1 \r\nQ, 2\r\nA,3\r\nB,x\r\n"},
                   {"SURVEY10.QST", " 0 \r\n"}}));
  EXPECT_EQ(r.status, kCommandFailed);  // Survey 3's file is damaged.
  // 79 columns: the last is left free.
  EXPECT_EQ(r.output.out,
            " N  Description                         "
            "         Questions  Answers  User lines\n"
            " 1  Pets                                "
            "                 2       10           3\n"
            " 2  Food                                "
            "             empty        -           0\n"
            " 3  None                                "
            "           damaged        -     no file\n"
            " 4  None                                "
            "           no file        -     no file\n"
            " 5  None                                "
            "           no file        -     no file\n"
            " 6  None                                "
            "           no file        -     no file\n"
            " 7  None                                "
            "           no file        -     no file\n"
            " 8  None                                "
            "           no file        -     no file\n"
            " 9  None                                "
            "           no file        -     no file\n"
            "10  None                                "
            "                 0        0     no file\n");
  // The damage is reported once, with its line, while the table still has all its rows: one bad
  // slot does not stop the slots after it.
  EXPECT_EQ(r.output.error,
            "SURVEY03.QST departs from its format at line 4: the tally is not "
            "a whole number from 0 to 18446744073709551615\n");

  // Missing question and user files are a normal state, not a failure. The 11 lines are the header
  // and the ten slots.
  ShowRun clean = run(catalogWith({}));
  EXPECT_EQ(clean.status, kCommandDone);
  EXPECT_EQ(clean.output.error, "");
  EXPECT_EQ(splitLines(clean.output.out).size(), 11u);
}

// A description too long for its column is cut with a mark, by the
// columns its characters take, so that no line passes 79 columns; a
// narrower terminal narrows the column, down to twelve.
TEST(ShowTest, LongDescriptionsAreCutToFit) {
  // Each letter takes three bytes and two columns, so bytes and columns differ and the layout has
  // to count columns.
  const std::string kWide = "\xe5\x95\x8f\xe5\x8d\xb7";  // Two wide letters.
  // The 20-digit tally in slot 1 widens the Answers column for the whole table, so it is what
  // shortens the descriptions of the other slots too.
  const Files files = catalogWith(
      {catalogLine(std::string(60, 'a'), "", ""),
       catalogLine(std::string(39, 'b') + kWide, "", ""),
       catalogLine("Caf\xc3\xa9\tau lait " + std::string(40, 'c'), "", ""),
       catalogLine(std::string(42, 'd'), "", "")},
      {{"SURVEY01.QST", " 1 \r\nQ, 1\r\nA,18446744073709551615\r\n"}});
  ShowRun r = run(files);
  std::vector<std::string> lines = splitLines(r.output.out);
  ASSERT_EQ(lines.size(), 11u);
  // The answers take 20 columns: 79 less 2 + 2 + 9 + 2 + 20 + 2 + 10 + 2
  // leave 30 for the descriptions.
  EXPECT_EQ(lines[1].substr(0, 36), " 1  " + std::string(27, 'a') + "...  ");
  // The cut falls among the b's: 27 letters and the three dots fill the 30 columns, and the wide
  // letters after the 39 b's are not reached.
  EXPECT_EQ(lines[2].substr(0, 4 + 27 + 3),
            " 2  " + std::string(27, 'b') + "...");
  // The tab in the stored description is expected as one space. The 16 bytes after the number are
  // "Café au lait " with 14 and the first two c's.
  EXPECT_EQ(lines[3].substr(0, 4 + 16), " 3  Caf\xc3\xa9 au lait cc");
  // Line 3's é is two bytes in one column.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), 79u + (i == 3 ? 1 : 0)) << lines[i];
  }

  // Without the 20-digit answers the column is 43 wide: 43 letters fit,
  // 44 do not.
  ShowRun fits = run(catalogWith({catalogLine(std::string(43, 'e'), "", ""),
                                  catalogLine(std::string(44, 'e'), "", ""),
                                  catalogLine("f" + kWide + "g", "", "")}));
  // The width of 43 is 79 less 2 + 2 + 9 + 2 + 7 + 2 + 10 + 2, with Answers now only as wide as
  // its heading.
  lines = splitLines(fits.output.out);
  EXPECT_EQ(lines[1],
            " 1  " + std::string(43, 'e') + "    no file        -     no file");
  // One letter too many costs four: 40 letters and the three dots make up the 43 columns.
  EXPECT_EQ(lines[2], " 2  " + std::string(40, 'e') +
                          "...    no file        -     no file");
  // The text is 1 + 4 + 1 = 6 columns in 8 bytes. It takes 37 spaces to fill 43 columns, and the
  // 38th belongs to the gap before the next column.
  EXPECT_EQ(lines[3].substr(0, 4 + 1 + 6 + 1 + 38),
            " 3  f" + kWide + "g" + std::string(38, ' '));
}

// On a narrower terminal every line still fits, its last column free: the
// figures' columns go from the right (the user file's lines, then the
// answers) before the description gets fewer than twelve columns.
TEST(ShowTest, NarrowTerminalsDropFiguresBeforeTheDescription) {
  // Its figures are short, so columns are dropped because of the terminal's width alone. In `huge`
  // the 20-digit answer forces a drop sooner.
  const Files small = catalogWith(
      {catalogLine(std::string(60, 'a'), "", "")},
      {{"SURVEY01.QST", std::string(kTallied)}, {"SURVEY01.USR", "one\r\n"}});
  const Files huge = catalogWith(
      {catalogLine(std::string(60, 'a'), "", "")},
      {{"SURVEY01.QST", " 1 \r\nQ, 1\r\nA,18446744073709551615\r\n"}});
  // Points to the two file sets above, which live as long as the table, so the cases share them
  // without copies.
  struct Case {
    const Files* files;
    int columns;
    std::string header, first;
  };
  // The description gets what the figures leave. At 50 columns that is 49 - 36 = 13, enough to
  // keep all three. At 40 it would be 3, so User lines goes and 39 - 24 = 15 remain. With the huge
  // tally at 40, Answers goes as well and 39 - 15 = 24 remain. At 30, two figures would leave 29 -
  // 24 = 5, so only Questions stays and the description has 14.
  const Case kCases[] = {
      {&small, 80,
       " N  Description" + std::string(34, ' ') +
           "Questions  Answers  User lines",
       " 1  " + std::string(40, 'a') + "...          2       10           1"},
      {&small, 50, " N  Description    Questions  Answers  User lines",
       " 1  " + std::string(10, 'a') + "...          2       10           1"},
      {&small, 40, " N  Description      Questions  Answers",
       " 1  " + std::string(12, 'a') + "...          2       10"},
      {&huge, 40, " N  Description" + std::string(15, ' ') + "Questions",
       " 1  " + std::string(21, 'a') + "...          1"},
      {&small, 30, " N  Description     Questions",
       " 1  " + std::string(11, 'a') + "...          2"},
  };
  for (const Case& c : kCases) {
    ShowRun r = run(*c.files, {}, c.columns);
    std::vector<std::string> lines = splitLines(r.output.out);
    // Has to stop the test on failure, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 11u) << c.columns;
    EXPECT_EQ(lines[0], c.header) << c.columns;
    EXPECT_EQ(lines[1], c.first) << c.columns;
    for (const std::string& line : lines) {
      // Bytes can stand for columns here, as these files hold only ASCII. The comparison is strict
      // because the last column stays free.
      EXPECT_LT(line.size(), static_cast<std::size_t>(c.columns)) << line;
    }
  }
}

// show N: the survey's details before its questions: the bulletin paths
// as a deletion would use them, the default paths marked, and what its
// files hold.
TEST(ShowTest, SurveyDetails) {
  // The three slots take their bulletin paths in three ways: from the record, from the defaults
  // numbered by slot, and not at all. In slot 2 the first path is "None", and both paths are then
  // expected to be defaults, so the text "ignored" must not appear. Slot 3 has a blank and an
  // empty path, which count as none.
  const Files files = catalogWith(
      {catalogLine("Pets", "BULL\\PET.BBS", "BULL\\PET.CLR"),
       catalogLine("Food", "None", "ignored"), catalogLine("", " ", "")},
      {{"SURVEY01.QST", std::string(kTallied)},
       {"SURVEY01.USR", "caller one\r\ncaller two\r\nno line end"},
       {"SURVEY02.QST", ""},
       {"SURVEY02.USR", ""},
       {"SURVEY03.QST", " 1 \r\nQ, 2\r\nA,3\r\nB,x\r\n"}});
  ShowRun one = run(files, {"1"});
  // Survey 3's damaged file does not matter here: the status reflects only the survey that was
  // asked for.
  EXPECT_EQ(one.status, kCommandDone);
  // Compares up to the first blank line, which ends the details. The user file is 12 + 12 + 11 =
  // 35 bytes, and its last line counts although it has no line end.
  EXPECT_EQ(one.output.out.substr(0, one.output.out.find("\n\n") + 2),
            "Survey 1: Pets\n"
            "  MONO bulletin:   BULL\\PET.BBS\n"
            "  COLOR bulletin:  BULL\\PET.CLR\n"
            "  Question file:   SURVEY01.QST, 2 questions, tallies adding up "
            "to 10\n"
            "  User file:       SURVEY01.USR, 35 bytes in 3 lines\n\n");
  ShowRun two = run(files, {"2"});
  EXPECT_EQ(two.status, kCommandDone);
  // The whole output is compared, so an empty question file is shown to add nothing after the
  // details, not even a blank line.
  EXPECT_EQ(
      two.output.out,
      "Survey 2: Food\n"
      "  MONO bulletin:   e:\\qx\\doors\\test5\\MONO02.BBS (default: the "
      "record says None)\n"
      "  COLOR bulletin:  e:\\qx\\doors\\test5\\COLOR02.CLR (default: the "
      "record says None)\n"
      "  Question file:   SURVEY02.QST, empty\n"
      "  User file:       SURVEY02.USR, 0 bytes in 0 lines\n");
  ShowRun three = run(files, {"3"});
  EXPECT_EQ(three.status, kCommandFailed);
  // The question counts as read although its second response is bad, and the sum of 3 is the one
  // tally before the damage.
  EXPECT_EQ(three.output.out.substr(0, three.output.out.find("\n\n") + 2),
            "Survey 3: None\n"
            "  MONO bulletin:   (none: a deletion skips it)\n"
            "  COLOR bulletin:  (none: a deletion skips it)\n"
            "  Question file:   SURVEY03.QST, 1 question read, tallies adding "
            "up to 3\n"
            "                   departs from its format at line 4\n"
            "  User file:       SURVEY03.USR does not exist\n\n");
  EXPECT_EQ(three.output.error,
            "SURVEY03.QST departs from its format at line 4: the tally is not "
            "a whole number from 0 to 18446744073709551615\n");
}

// Builds its file system directly, because run() can only add ordinary readable files.
TEST(ShowTest, FilesThatCannotBeRead) {
  MemoryFileSystem fs;
  fs.addFile("SURVEY.DAT", emptyCatalogFile());
  fs.addFolder("SURVEY01.QST");
  fs.addSpecial("SURVEY01.USR");
  fs.addFile("SURVEY02.QST", " 0 \r\n");
  fs.setReadable("SURVEY02.QST", false);
  RecordingOutput output;
  CommandContext context{fs, output};
  std::vector<std::string_view> arguments = {"show"};
  EXPECT_EQ(runCommandLine(arguments, context), kCommandFailed);
  std::vector<std::string> lines = splitLines(output.out);
  // The last 31 characters are the figures: "unreadable" widens Questions from 9 to 10, then come
  // a gap of 2, Answers with 7, another gap of 2 and User lines with 10.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 31),
            "unreadable        -  unreadable");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 31),
            "unreadable        -     no file");
  // One message for each failure, by slot and with the question file before the user file, so
  // reading goes on after a file that cannot be read.
  EXPECT_EQ(output.error,
            "Cannot read SURVEY01.QST: Is a directory\n"
            "Cannot read SURVEY01.USR: Not a regular file\n"
            "Cannot read SURVEY02.QST: Permission denied\n");

  // The context refers to this same object, so assigning a fresh one clears the record and the
  // context can be used again.
  output = RecordingOutput();
  arguments = {"show", "1"};
  EXPECT_EQ(runCommandLine(arguments, context), kCommandFailed);
  // The two lines are searched for as one string, which shows that the user file is still tried
  // after the question file has failed.
  EXPECT_NE(output.out.find("  Question file:   SURVEY01.QST cannot be read: "
                            "Is a directory\n"
                            "  User file:       SURVEY01.USR cannot be read: "
                            "Not a regular file\n"),
            std::string::npos);
  EXPECT_EQ(output.error,
            "Cannot read SURVEY01.QST: Is a directory\n"
            "Cannot read SURVEY01.USR: Not a regular file\n");

  output = RecordingOutput();
  arguments = {"show", "2", "--csv"};
  EXPECT_EQ(runCommandLine(arguments, context), kCommandFailed);
  // Not even the header row is written when the file cannot be read. A missing or empty question
  // file differs: it gives the header alone and status kCommandDone.
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.error, "Cannot read SURVEY02.QST: Permission denied\n");
}

TEST(ShowTest, CatalogueThatCannotBeReadIsOneLine) {
  // Four ways to fail, one folder each; `missing` stays without any entry.
  MemoryFileSystem folder, fifo, locked, missing;
  folder.addFolder("SURVEY.DAT");
  fifo.addSpecial("SURVEY.DAT");
  locked.addFile("SURVEY.DAT", emptyCatalogFile());
  locked.setReadable("SURVEY.DAT", false);
  const struct {
    MemoryFileSystem* fs;
    std::string line;
  } kCases[] = {
      {&missing, "Cannot read SURVEY.DAT: No such file or directory\n"},
      {&folder, "Cannot read SURVEY.DAT: Is a directory\n"},
      {&fifo, "Cannot read SURVEY.DAT: Not a regular file\n"},
      {&locked, "Cannot read SURVEY.DAT: Permission denied\n"},
  };
  for (const auto& c : kCases) {
    // Each form of the command is tried on each folder. The first vector names its type because
    // the element type of the braced list is deduced from it.
    for (std::vector<std::string_view> arguments :
         {std::vector<std::string_view>{"show"},
          {"show", "1"},
          {"show", "10", "--csv"}}) {
      RecordingOutput output;
      CommandContext context{*c.fs, output};
      std::vector<std::string> before = c.fs->names();
      EXPECT_EQ(runCommandLine(arguments, context), kCommandFailed) << c.line;
      // The catalogue has to be read before anything is printed, so the CSV form gives no header
      // row here either.
      EXPECT_EQ(output.out, "");
      EXPECT_EQ(output.error, c.line);
      // Matters most for the missing catalogue: reading must not create it.
      EXPECT_EQ(c.fs->names(), before);
    }
  }
}

TEST(ShowTest, ArgumentsOtherThanASlot) {
  // A number that is no survey's is named; an option in its place, or
  // arguments show does not take, are the usage.
  const struct {
    std::vector<std::string_view> arguments;
    // Holds either the text that the message names or the whole usage text; the check below tells
    // the two apart by comparing with usageText().
    std::string error;
  } kCases[] = {
      {{"0"}, "0"},
      {{"11"}, "11"},
      {{"1.5"}, "1.5"},
      {{"1.0"}, "1.0"},
      {{"100"}, "100"},
      {{"x"}, "x"},
      {{"+1"}, "+1"},
      {{" 1"}, " 1"},
      {{""}, ""},
      {{"11", "--csv"}, "11"},
      {{"--csv"}, usageText()},
      {{"-1"}, usageText()},
      {{"--csv", "1"}, usageText()},
      {{"1", "--CSV"}, usageText()},
      {{"1", "csv"}, usageText()},
      {{"11", "csv"}, usageText()},
      {{"1", "--csv", "x"}, usageText()},
      {{"1", "2"}, usageText()},
  };
  // The form of the arguments is judged before the number: "11 --csv" has a valid form and is told
  // that there is no survey 11, while "11 csv" gets the usage.
  for (const auto& c : kCases) {
    ShowRun r = run(catalogWith({}), c.arguments);
    EXPECT_EQ(r.status, kCommandUsage) << c.arguments[0];
    EXPECT_EQ(r.output.out, "");
    EXPECT_EQ(r.output.error, c.error == usageText()
                                  ? c.error
                                  : "survey-maint: there is no survey " +
                                        c.error +
                                        ": surveys are numbered 1 to 10\n");
  }
  // A leading zero is accepted, in contrast to the signs, blanks and decimal points refused above.
  EXPECT_EQ(run(catalogWith({}), {"01"}).status, kCommandDone);
  EXPECT_NE(usageText().find("survey-maint show [N [--csv]] "),
            std::string::npos);
}

TEST(ShowTest, SurveyWithSharesAndBars) {
  // Bars are rounded to the nearest column: 60% of 63 is 37.8 and gives 38 marks, 40% is 25.2 and
  // gives 25. A tally of 0 has no bar and no blanks after its share, and a question whose total is
  // 0 shows 0.0% instead of dividing by it.
  ShowRun r = run(catalogWith({catalogLine("Pets", "", "")},
                              {{"SURVEY01.QST", std::string(kTallied)}}),
                  {"1"});
  EXPECT_EQ(r.status, kCommandDone);
  EXPECT_EQ(r.output.error, "");
  // 63 columns of bar at 100%: 80 less the figures and the last column.
  EXPECT_EQ(r.output.out,
            "Survey 1: Pets\n"
            "  MONO bulletin:   (none: a deletion skips it)\n"
            "  COLOR bulletin:  (none: a deletion skips it)\n"
            "  Question file:   SURVEY01.QST, 2 questions, tallies adding up "
            "to 10\n"
            "  User file:       SURVEY01.USR does not exist\n"
            "\n"
            "Question 1: Best pet, cat or dog?\n"
            "  1. Cat\n"
            "     6   60.0%  " +
                std::string(38, '#') +
                "\n"
                "  2. Dog\n"
                "     4   40.0%  " +
                std::string(25, '#') +
                "\n"
                "  3. Other ...\n"
                "     0    0.0%\n"
                "  Total: 10\n"
                "\n"
                "Question 2: Any comments\n"
                "  1. Other ...\n"
                "     0    0.0%\n"
                "  Total: 0\n");
}

TEST(ShowTest, BarsFitTheWidthAndSharesAddUp) {
  // Q1 gives shares that do not divide evenly, 1 of 3 being 33.3%. Q2 has two of the largest
  // 64-bit tallies, so its total no longer fits in 64 bits. Q3 has a single response, which gives
  // the full bar.
  const std::string file =
      " 3 \r\nQ1, 3\r\nA,1\r\nB,1\r\nC,1\r\n"
      "Q2, 2\r\nA,18446744073709551615\r\nB,18446744073709551615\r\n"
      "Q3, 1\r\nA,7\r\n";
  for (int columns : {80, 132, 40, 20, 10}) {
    ShowRun r = run(catalogWith({}, {{"SURVEY01.QST", file}}), {"1"}, columns);
    EXPECT_EQ(r.status, kCommandDone);
    std::vector<std::string> lines = splitLines(r.output.out);
    // Stays 0 when no bar at 100% was seen, which the check after the loop relies on.
    std::size_t full = 0;
    for (const std::string& line : lines) {
      // Only lines with a bar are held to the width. Others may pass it: the Total line expected
      // below has 29 characters, even on a terminal of 10 columns.
      if (line.find('#') == std::string::npos) continue;
      if (line.find("100.0%") != std::string::npos) {
        full = line.size();
        // 20-digit tallies: 5 + 20 + 2 + 6 + 2 columns before the bar.
        EXPECT_EQ(line.size(), static_cast<std::size_t>(columns - 1));
      }
      EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << line;
    }
    // The figures take 35 columns and the last one stays free, so a bar needs more than 36. At 40
    // columns the full bar has 39 - 35 = 4 marks; at 20 and 10 there is no room for one.
    if (columns > 36) {
      EXPECT_GT(full, 0u) << columns;
    }
    EXPECT_NE(r.output.out.find(" 33.3%"), std::string::npos);
    EXPECT_NE(r.output.out.find(" 50.0%"), std::string::npos);
    // Twice 18446744073709551615, so the total must be added up in more than 64 bits.
    EXPECT_NE(r.output.out.find("  Total: 36893488147419103230\n"),
              std::string::npos);
  }
}

TEST(ShowTest, AllZeroTalliesAndNoQuestions) {
  // The blanks around B's tally are part of the test: " 0 " has to be read as 0.
  ShowRun zero = run(
      catalogWith({}, {{"SURVEY02.QST", " 1 \r\nQ, 2\r\nA,0\r\nB, 0 \r\n"}}),
      {"2"});
  EXPECT_EQ(zero.status, kCommandDone);
  const std::string kLead =
      "Survey 2: None\n"
      "  MONO bulletin:   (none: a deletion skips it)\n"
      "  COLOR bulletin:  (none: a deletion skips it)\n";
  EXPECT_EQ(zero.output.out,
            kLead +
                "  Question file:   SURVEY02.QST, 1 question, tallies adding "
                "up to 0\n"
                "  User file:       SURVEY02.USR does not exist\n"
                "\nQuestion 1: Q\n"
                "  1. A\n     0    0.0%\n  2. B\n     0    0.0%\n  Total: 0\n");

  // No file, an empty file and a file with 0 questions all succeed and differ only in the line on
  // the question file.
  const struct {
    Files files;
    std::string line;
  } kCases[] = {
      {{}, " does not exist\n"},
      {{{"SURVEY02.QST", ""}}, ", empty\n"},
      {{{"SURVEY02.QST", " 0 \r\n"}},
       ", 0 questions, tallies adding up to 0\n"},
  };
  for (const auto& c : kCases) {
    ShowRun r = run(catalogWith({}, c.files), {"2"});
    EXPECT_EQ(r.status, kCommandDone);
    EXPECT_EQ(r.output.out,
              kLead + "  Question file:   SURVEY02.QST" + c.line +
                  "  User file:       SURVEY02.USR does not exist\n");
    ShowRun csv = run(catalogWith({}, c.files), {"2", "--csv"});
    EXPECT_EQ(csv.status, kCommandDone);
    // All three cases give the header row alone, so a reader of the CSV finds the same columns
    // even without data.
    EXPECT_EQ(csv.output.out,
              "question,question_text,response,response_text,tally\r\n");
  }
}

TEST(ShowTest, DamagedFileShownUpToTheDamage) {
  const Files files = catalogWith(
      {}, {{"SURVEY01.QST", " 2 \r\nQ, 2\r\nA,5\r\nB,5\r\nR, 3\r\nX,1\r\n"}});
  ShowRun r = run(files, {"1"});
  EXPECT_EQ(r.status, kCommandFailed);
  // Shares are of the tallies read so far: 1 of 1 is 100.0%, although two responses are lacking.
  EXPECT_NE(r.output.out.find("Question 2: R\n  1. X\n     1  100.0%  #"),
            std::string::npos);
  EXPECT_EQ(r.output.error,
            "SURVEY01.QST departs from its format at line 7: the file ends "
            "where response 2 of question 2 should be\n");

  ShowRun csv = run(files, {"1", "--csv"});
  EXPECT_EQ(csv.status, kCommandFailed);
  // Rows read before the damage stay in the output, so a caller has to look at the status to know
  // whether the CSV is complete.
  EXPECT_EQ(csv.output.out,
            "question,question_text,response,response_text,tally\r\n"
            "1,Q,1,A,5\r\n1,Q,2,B,5\r\n2,R,1,X,1\r\n");
  EXPECT_EQ(csv.output.error, r.output.error);

  // The length is given because the text starts with a zero byte. Without it the string would be
  // empty, and an empty question file is not damaged.
  ShowRun garbage = run(
      catalogWith({}, {{"SURVEY01.QST", std::string("\0\xff\x7f", 3)}}), {"1"});
  EXPECT_EQ(garbage.status, kCommandFailed);
  EXPECT_EQ(garbage.output.out.substr(garbage.output.out.find("  Question")),
            "  Question file:   SURVEY01.QST, 0 questions read, tallies adding "
            "up to 0\n"
            "                   departs from its format at line 1\n"
            "  User file:       SURVEY01.USR does not exist\n");
  EXPECT_EQ(garbage.output.error,
            "SURVEY01.QST departs from its format at line 1: the first line "
            "is not the number of questions\n");
}

// A file system that remembers the largest read asked of any file.
class ReadSizeFileSystem final : public MemoryFileSystem {
 public:
  // Wraps each file that opens, so the reads of the code under test pass through the counter
  // unnoticed.
  Status openForReading(std::string_view name,
                        std::unique_ptr<ReadableFile>& file) override {
    class Counted final : public ReadableFile {
     public:
      Counted(std::unique_ptr<ReadableFile> file, std::size_t& largest)
          : file_(std::move(file)), largest_(largest) {}
      std::uint64_t size() const override { return file_->size(); }
      Status read(char* dest, std::size_t count, std::size_t& got) override {
        // Records the size asked for, not the size delivered, so a request for too much counts
        // even at the end of a file.
        largest_ = std::max(largest_, count);
        return file_->read(dest, count, got);
      }
      Status seek(std::uint64_t offset) override { return file_->seek(offset); }

     private:
      std::unique_ptr<ReadableFile> file_;
      // Refers to the file system's own counter, so an opened file must not outlive the file
      // system.
      std::size_t& largest_;
    };
    Status status = MemoryFileSystem::openForReading(name, file);
    // Only a successful open is wrapped; after a failure there may be no file to forward to.
    if (status.ok()) file = std::make_unique<Counted>(std::move(file), largest);
    return status;
  }
  // Only grows while files are read, so a test that measures a second run has to set it back to 0
  // first.
  std::size_t largest = 0;
};

// A survey of many megabytes is read and shown a block at a time, its
// totals and shares as for a small one; its user file is counted so too.
TEST(ShowTest, LargeFilesAreReadInBlocks) {
  // The first response of each question has tally 3 and the other 79 have 1, so each question
  // totals 82 and the survey 300 * 82 = 24600.
  constexpr int kQuestions = 300, kResponses = 80;
  std::string questions = " " + std::to_string(kQuestions) + " \r\n";
  std::string csv = "question,question_text,response,response_text,tally\r\n";
  const std::string text(100, 't');
  // The expected CSV is built alongside the question file, from the same numbers and texts.
  for (int k = 1; k <= kQuestions; ++k) {
    questions += "Q" + std::to_string(k) + text + ", " +
                 std::to_string(kResponses) + "\r\n";
    for (int r = 1; r <= kResponses; ++r) {
      questions += text + "," + std::to_string(r == 1 ? 3 : 1) + "\r\n";
      csv += std::to_string(k) + ",Q" + std::to_string(k) + text + "," +
             std::to_string(r) + "," + text + "," + (r == 1 ? "3" : "1") +
             "\r\n";
    }
  }
  ReadSizeFileSystem fs;
  fs.addFile("SURVEY.DAT", catalogFile({catalogLine("Big", "B.BBS", "B.CLR")}));
  fs.addFile("SURVEY01.QST", questions);
  // One line of 3 MiB, far longer than a block, then a short one without a line end: 3145728 + 2 +
  // 4 = 3145734 bytes in 2 lines.
  fs.addFile("SURVEY01.USR", std::string(3 << 20, 'u') + "\r\nlast");
  // Keeps the test meaningful: the file has to be much larger than a block, or the limit on reads
  // would prove nothing.
  ASSERT_GT(questions.size(), 2u << 20);
  constexpr std::size_t kBlock = 64 * 1024;

  RecordingOutput shown;
  shown.columns = 80;
  CommandContext context{fs, shown};
  std::string_view arguments[] = {"show", "1"};
  EXPECT_EQ(runCommandLine(arguments, context), kCommandDone) << shown.error;
  EXPECT_LE(fs.largest, kBlock);
  EXPECT_NE(shown.out.find("  Question file:   SURVEY01.QST, 300 questions, "
                           "tallies adding up to 24600\n"
                           "  User file:       SURVEY01.USR, 3145734 bytes "
                           "in 2 lines\n"),
            std::string::npos);
  // Each question's total and the first response's share of it.
  std::size_t totals = 0;
  // Counts the matches by searching again from one character past the start of the last one found.
  for (std::size_t at = 0;
       (at = shown.out.find("  Total: 82\n", at)) != std::string::npos; ++at) {
    ++totals;
  }
  EXPECT_EQ(totals, std::size_t{kQuestions});
  // 3 of 82 is 3.66%, shown as 3.7%, and 63 * 3 / 82 = 2.3 gives two marks. The line ends around
  // the text make it match a whole line.
  EXPECT_NE(shown.out.rfind("\n     3    3.7%  ##\n"), std::string::npos);

  // Set back so that the limit checked below is that of the CSV run alone.
  fs.largest = 0;
  RecordingOutput table;
  CommandContext csvContext{fs, table};
  std::string_view csvArguments[] = {"show", "1", "--csv"};
  EXPECT_EQ(runCommandLine(csvArguments, csvContext), kCommandDone);
  EXPECT_LE(fs.largest, kBlock);
  EXPECT_EQ(table.out, csv);
}

// A text longer than 4 KiB is shown cut, at a character's end, with its
// length in bytes, in the survey and in its CSV alike; a shorter one whole,
// however the blocks fall.
TEST(ShowTest, TextsAbove4KiBAreShownCutWithTheirLength) {
  const std::string kLetter = "\xc3\xa9";  // One letter in two bytes.
  // Q, the é and 4092 q's make 1 + 2 + 4092 = 4095 bytes, so the next é would take bytes 4096 and
  // 4097. The whole text has 4095 + 2 + 200000 = 204097 bytes.
  const std::string question = "Q" + kLetter + std::string(4092, 'q') +
                               kLetter + std::string(200000, 'r');
  // Exactly at the limit, so it has to be shown whole and without a length.
  const std::string response(4096, 's');
  // The 70000 t's are longer than a block of 64 KiB as well as longer than the limit.
  const std::string file = " 1 \r\n" + question + ", 2\r\n" +
                           std::string(70000, 't') + ",3\r\n" + response +
                           ",1\r\n";
  const Files files =
      catalogWith({catalogLine("Long", "", "")}, {{"SURVEY01.QST", file}});
  ShowRun shown = run(files, {"1"});
  EXPECT_EQ(shown.status, kCommandDone) << shown.output.error;
  // The second é would end past byte 4096: the cut is before it.
  EXPECT_NE(
      shown.output.out.find("\nQuestion 1: Q" + kLetter +
                            std::string(4092, 'q') + "... (204097 bytes)\n"),
      std::string::npos);
  EXPECT_NE(shown.output.out.find("\n  1. " + std::string(4096, 't') +
                                  "... (70000 bytes)\n"),
            std::string::npos);
  EXPECT_NE(shown.output.out.find("\n  2. " + response + "\n"),
            std::string::npos);
  // Room for three texts of at most 4096 bytes and the lines around them, so the cut parts cannot
  // have been printed elsewhere.
  EXPECT_LT(shown.output.out.size(), 3u * 4096 + 1000);

  // Each row repeats its question's text, so the cut text and its length appear once for each
  // response.
  ShowRun csv = run(files, {"1", "--csv"});
  EXPECT_EQ(csv.status, kCommandDone);
  EXPECT_EQ(csv.output.out,
            "question,question_text,response,response_text,tally\r\n"
            "1,Q" +
                kLetter + std::string(4092, 'q') + "... (204097 bytes),1," +
                std::string(4096, 't') +
                "... (70000 bytes),3\r\n"
                "1,Q" +
                kLetter + std::string(4092, 'q') + "... (204097 bytes),2," +
                response + ",1\r\n");
}

TEST(ShowTest, CsvRestoresCommasAndQuotesFields) {
  // The stored byte BF stands for a comma within a text. The CR after "Plain" has no LF behind it,
  // so it belongs to the text and does not end the line. The last response lacks a line end and
  // still counts.
  ShowRun r =
      run(catalogWith(
              {}, {{"SURVEY04.QST",
                    " 2 \r\nBest pet\xbf cat or dog?, 2\r\nSay \"cat\",6\r\n"
                    "Caf\xc3\xa9 \xc2\xbf\x1b[1m,  18446744073709551615\r\n"
                    "Plain\r, 1\r\n\xbf\xbf,0"}}),
          {"4", "--csv"});
  EXPECT_EQ(r.status, kCommandDone);
  EXPECT_EQ(r.output.error, "");
  EXPECT_EQ(r.output.out,
            "question,question_text,response,response_text,tally\r\n"
            "1,\"Best pet, cat or dog?\",1,\"Say \"\"cat\"\"\",6\r\n"
            // The door reads the BF of C2 BF as a comma too.
            "1,\"Best pet, cat or dog?\",2,\"Caf\xc3\xa9 \xc2,\x1b[1m\","
            "18446744073709551615\r\n"
            "2,\"Plain\r\",1,\",,\",0\r\n");
  // The same bytes on a terminal: CSV is never made visible.
  ShowRun terminal =
      run(catalogWith({}, {{"SURVEY04.QST", " 1 \r\n\x1b[2J, 1\r\nA,0\r\n"}}),
          {"4", "--csv"}, 80, true);
  // The escape sequence goes out byte for byte although the run is on a terminal, and the field
  // has no quotes, since an escape character does not call for them.
  EXPECT_EQ(terminal.output.out,
            "question,question_text,response,response_text,tally\r\n"
            "1,\x1b[2J,1,A,0\r\n");
}

TEST(ShowTest, StoredTextsOnATerminal) {
  // The response is written as two literals because a hexadecimal escape takes all the hex digits
  // that follow: joined, \x9b would swallow the "31".
  ShowRun r = run(catalogWith({catalogLine("Pets\x1b[2J", "A\x07", "")},
                              {{"SURVEY01.QST",
                                " 1 \r\nWhy\x1b]0;x\x07\xbf, 1\r\n"
                                "\xc2\x9b"
                                "31m,2\r\n"}}),
                  {"1"}, 80, true);
  EXPECT_EQ(r.status, kCommandDone);
  // Control characters from the files appear as visible text: ESC as ^[, BEL as ^G and the C1
  // control C2 9B as M-^[. The real escape sequences left are those the command puts around its
  // own headings.
  EXPECT_EQ(r.output.out.substr(0, r.output.out.find("     2")),
            "\x1b[1mSurvey 1:\x1b[0m Pets^[[2J\n"
            "  MONO bulletin:   A^G\n"
            "  COLOR bulletin:  (none: a deletion skips it)\n"
            "  Question file:   SURVEY01.QST, 1 question, tallies adding up "
            "to 2\n"
            "  User file:       SURVEY01.USR does not exist\n\n"
            "\x1b[1mQuestion 1:\x1b[0m Why^[]0;x^G,\n"
            "  1. M-^[31m\n");
  // The overview's row is laid out by what the terminal shows.
  ShowRun overview =
      run(catalogWith({catalogLine("Pets\x1b[2J", "A\x07", "")}), {}, 80, true);
  std::vector<std::string> lines = splitLines(overview.output.out);
  // Searching backwards from position 0 can only match at the start, so this tests how the header
  // begins.
  EXPECT_EQ(lines[0].rfind("\x1b[1m N  Description ", 0), 0u);
  EXPECT_EQ(lines[1].substr(0, 17), " 1  Pets^[[2J    ");
  EXPECT_EQ(lines[1].size(), 79u);
}

}  // namespace
}  // namespace survey
