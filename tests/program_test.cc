// The built program, driven through pipes as a scripted operator drives it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// What one run leaves behind. The status is the raw wait status, to be read with WIFEXITED and
// WEXITSTATUS; standard error is not captured.
struct ProgramRun {
  std::string output;
  // Stays -1 when no program was started, which WIFEXITED does not take for a normal exit.
  int status = -1;
};

// Runs the program in the current directory with `input` on its standard
// input (closed after it) and returns its standard output and wait status.
ProgramRun runProgram(const std::string& input) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  // The child puts the pipe ends on descriptors 0 and 1 and becomes the program. If execl fails,
  // _exit gives status 127 without flushing output buffers copied from the test process.
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    ::execl(SURVEY_MAINT_PATH, "survey-maint", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::signal(SIGPIPE, SIG_IGN);
  // Input is fed from a second thread because both pipes hold a limited amount: if this process
  // wrote everything before reading, it and the program could each wait on a full pipe for ever.
  // Closing the write end afterwards is what gives the program its end of input.
  std::thread feeder([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      ssize_t n = ::write(in[1], rest.data(), rest.size());
      // A program that exits before reading all its input makes write fail; with SIGPIPE ignored
      // that ends the loop instead of the test process.
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(in[1]);
  });
  ProgramRun run;
  char buffer[65536];
  ssize_t n;
  // Reading ends once no write end of the pipe is open, which is why the parent closed its own
  // copy of out[1] first.
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // The feeder uses `input` and `in` by reference, so it must finish before this function returns.
  feeder.join();
  ::waitpid(pid, &run.status, 0);
  return run;
}

// Ends each reply with a line feed, so an empty reply is a bare Enter: {"1", ""} becomes "1\n\n".
std::string session(const std::vector<std::string>& replies) {
  std::string input;
  for (const std::string& reply : replies) input += reply + "\n";
  return input;
}

// The end-of-input test cuts this list at every length and counts on the blank that ends entry
// being the fifteenth reply. A reply added or removed before it changes the 15 there.
const std::vector<std::string> kFirstUse = {
    "1",  // Main menu: catalogue.
    "1",  // Survey menu: edit.
    "1",  // Slot.
    "Computer you use",
    "e:\\qx\\doors\\test5\\MONO01.BBS",
    "e:\\qx\\doors\\test5\\COLOR01.CLR",
    "Y",
    "C",
    "Best pet, cat or dog?",
    "Cat",
    "Dog",
    "",
    "Any comments",
    "",
    "",   // Ends entry.
    "",   // Review 1.
    "",   // Review 2.
    "2",  // Main menu: exit.
};

TEST(ProgramTest, FirstUseWritesASurvey) {
  TempDir dir;
  ProgramRun run = runProgram(session(kFirstUse));
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_NE(run.output.find(">>>>>>>1\nYou presently have the Following "
                            "Surveys listed:\n  1   None\n"),
            std::string::npos);
  // Nine characters are the seven '>', the 2 and the line feed: nothing may be printed after the
  // exit reply.
  EXPECT_EQ(run.output.substr(run.output.size() - 9), ">>>>>>>2\n");
  // A first use destroys nothing, and keeps no snapshot.
  EXPECT_EQ(
      listFolder("."),
      (std::vector<std::string>{"SURVEY.DAT", "SURVEY01.QST", "SURVEY01.USR"}));
  std::vector<std::string> lines = {
      "Computer you use,           e:\\qx\\doors\\test5\\MONO01.BBS,"
      "             e:\\qx\\doors\\test5\\COLOR01.CLR\r\n"};
  // Only slot 1 was edited; the other nine are written out as unused.
  for (int n = 2; n <= 10; ++n) lines.push_back(catalogLine("None", "", ""));
  EXPECT_EQ(readFile("SURVEY.DAT"), catalogFile(lines));
  EXPECT_EQ(readFile("SURVEY01.QST").value().size(), 88u);
  EXPECT_EQ(readFile("SURVEY01.USR"), "");
}

// Leaving from the main menu must not even create the catalogue, which opening the survey menu
// does, as the Doc file test shows.
TEST(ProgramTest, ExitAtOnceTouchesNoFile) {
  TempDir dir;
  ProgramRun run = runProgram("2\n");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  EXPECT_TRUE(listFolder(".").empty());
  EXPECT_EQ(run.output.substr(run.output.size() - 9), ">>>>>>>2\n");
}

TEST(ProgramTest, EndOfInputAtEveryPromptEndsCleanly) {
  // Each n gives the program the first n replies only, from no input at all up to all but the
  // exit. The full list is left out because its output ends with a line feed.
  for (std::size_t n = 0; n < kFirstUse.size(); ++n) {
    TempDir dir;
    std::vector<std::string> cut(kFirstUse.begin(), kFirstUse.begin() + n);
    ProgramRun run = runProgram(session(cut));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << n;
    // The output stops at the unanswered prompt.
    EXPECT_NE(run.output.back(), '\n') << n;
    // With 14 replies or fewer the questions have not been ended, so no user file may exist yet.
    if (n < 15) {
      EXPECT_FALSE(fileExists("SURVEY01.USR")) << n;
    }
    // A name with a leading dot is taken for a temporary file; input that ends midway must leave
    // none.
    for (const std::string& name : listFolder(".")) {
      EXPECT_NE(name[0], '.') << "temporary left at " << n;
    }
  }
}

// The catalogue line is saved although question entry is then aborted. Both survey files hold text
// beforehand, so that emptying or rewriting them would show.
TEST(ProgramTest, AbortKeepsTheQuestionsButSavesTheEdit) {
  TempDir dir;
  writeFile("SURVEY01.QST", " 0 \r\n");
  writeFile("SURVEY01.USR", "answers\r\n");
  ProgramRun run = runProgram(
      session({"1", "1", "1", "Edited", "", "", "y", "x", "a", "2"}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  EXPECT_EQ(readFile("SURVEY.DAT").value().substr(0, 7), "Edited,");
  EXPECT_EQ(readFile("SURVEY01.QST"), " 0 \r\n");
  EXPECT_EQ(readFile("SURVEY01.USR"), "answers\r\n");
}

TEST(ProgramTest, DeletionEmptiesTheSurveyAndCancelReloads) {
  TempDir dir;
  // The catalogue names the bulletins with backslashes, while the files are made as bull/M.BBS and
  // bull/C.CLR: the program must find them all the same.
  writeFile("SURVEY.DAT", "Pets,bull\\M.BBS,bull\\C.CLR\r\nFood,,\r\n");
  ASSERT_EQ(::mkdir("bull", 0755), 0);
  for (const char* name : {"bull/M.BBS", "bull/C.CLR", "SURVEY01.QST",
                           "SURVEY01.USR", "SURVEY02.QST"}) {
    writeFile(name, "text");
  }
  // The 0 cancels the deletion and leads back to the survey menu, where the next 2 chooses
  // deletion again. Were it to lead to the main menu, that 2 would end the program with nothing
  // emptied.
  ProgramRun run = runProgram(session({"1", "2", "0", "2", "1", "2"}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  for (const char* name :
       {"bull/M.BBS", "bull/C.CLR", "SURVEY01.QST", "SURVEY01.USR"}) {
    EXPECT_EQ(readFile(name), "") << name;
  }
  EXPECT_EQ(readFile("SURVEY02.QST"), "text");
  // A deleted slot carries a blank for each file name where an unused one has empty names, and the
  // catalogue is filled up to ten lines.
  std::vector<std::string> lines = {catalogLine("None", " ", " "),
                                    catalogLine("Food", "", "")};
  for (int n = 3; n <= 10; ++n) lines.push_back(catalogLine("None", "", ""));
  EXPECT_EQ(readFile("SURVEY.DAT"), catalogFile(lines));
}

TEST(ProgramTest, DeletionLeavesAnotherSurveysQuestionsNamedAsABulletin) {
  TempDir dir;
  // Slot 1 names survey 2's question file and the catalogue itself as its bulletins. The ".\" in
  // front means that comparing the plain names would miss the first. The two blank replies answer
  // the pauses after the two refusals.
  writeFile("SURVEY.DAT", "Slip,.\\SURVEY02.QST,SURVEY.DAT\r\nFood,,\r\n");
  writeFile("SURVEY02.QST", " 0 \r\n");
  ProgramRun run = runProgram(session({"1", "2", "1", "", "", "2"}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  EXPECT_NE(run.output.find(">>> 1\n"
                            ".\\SURVEY02.QST is the question file of survey "
                            "2: not emptied\npress enter to continue\n"
                            "SURVEY.DAT is the survey catalogue: not emptied\n"
                            "press enter to continue\n"),
            std::string::npos);
  EXPECT_EQ(readFile("SURVEY02.QST"), " 0 \r\n");
  EXPECT_EQ(readFile("SURVEY01.QST"), "");
  // The deleted first line takes 31 bytes, CR and LF included, so the second starts at offset 31.
  EXPECT_EQ(readFile("SURVEY.DAT").value().substr(31, 5), "Food,");
}

TEST(ProgramTest, CrLfRepliesAndAFinalLineWithoutEnd) {
  TempDir dir;
  // The last 2 has no line end and must still count as a reply. The carriage returns must be
  // dropped before a reply is used or echoed, as the last check shows.
  ProgramRun run = runProgram("1\r\n1\r\n1\r\nDesc\r\n\r\n\r\ny\r\na\r\n2");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  EXPECT_EQ(readFile("SURVEY.DAT").value().substr(0, 5), "Desc,");
  EXPECT_EQ(run.output.find('\r'), std::string::npos);
}

TEST(ProgramTest, MainMenuNumbersAsTheManPageSays) {
  TempDir dir;
  // The 1.5 opens the survey menu, so the 3 after it is read there and leads back to the main
  // menu. The remaining replies are all main menu replies.
  ProgramRun run = runProgram(session({"1.5", "3", "2.5", "0", "-1", "2"}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  // The table below keeps pointers into this string, so it must outlive the loop.
  const std::string kMenu = "Welcome to the Survey Door Maintenaince Program";
  struct {
    const char* reply;
    // A fraction is not rounded here as it is for a slot: 1.5 opens the catalogue instead of
    // exiting as 2 would, and 2.5 shows the menu again.
    const char* next;  // The line after the reply.
  } kCases[] = {
      {"1.5", "You presently have the Following Surveys listed:"},
      {"2.5", kMenu.c_str()},
      {"0", kMenu.c_str()},
      {"-1", kMenu.c_str()},
  };
  for (const auto& c : kCases) {
    std::string after = std::string(">>>>>>>") + c.reply + "\n";
    // Each reply in the table is typed once, so the first match is its own echo.
    std::size_t at = run.output.find(after);
    ASSERT_NE(at, std::string::npos) << c.reply;
    EXPECT_EQ(run.output.substr(at + after.size(), std::strlen(c.next)), c.next)
        << c.reply;
  }
  EXPECT_EQ(run.output.substr(run.output.size() - 9), ">>>>>>>2\n");
}

// The hex dumps of the Doc file, in the order they stand in it: each the
// bytes of the dump's hexadecimal column.
std::vector<std::string> docFileDumps(const std::string& doc) {
  std::vector<std::string> dumps;
  std::istringstream lines(doc);
  std::string line;
  bool inDump = false;
  while (std::getline(lines, line)) {
    // A heading with both phrases opens a new dump, and the next empty line closes it; text
    // outside is passed over.
    if (line.find("hexadecimal") != std::string::npos &&
        line.find("as text") != std::string::npos) {
      dumps.emplace_back();
      inDump = true;
      continue;
    }
    if (line.empty()) inDump = false;
    if (!inDump) continue;
    // The hexadecimal column: columns 9 to 55, pairs of digits.
    std::istringstream pairs(line.substr(8, 47));
    std::string pair;
    // The 47 characters have room for sixteen pairs and the fifteen blanks between them. A short
    // last row gives fewer pairs, as blanks are skipped.
    while (pairs >> pair) {
      // "0D" is read in base 16 as 13 and becomes one CR byte.
      dumps.back() += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
  }
  return dumps;
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// The Doc file's worked examples, typed at the program: every hex dump and
// file size it states is what the program writes.
TEST(ProgramTest, DocFileExamplesAreWhatTheProgramWrites) {
  std::ifstream in(SURVEY_DOC_PATH, std::ios::binary);
  ASSERT_TRUE(in) << SURVEY_DOC_PATH;
  std::string doc((std::istreambuf_iterator<char>(in)),
                  std::istreambuf_iterator<char>());
  std::vector<std::string> dumps = docFileDumps(doc);
  // The dumps are told apart by position alone, so a dump added to or moved in the Doc file must
  // be matched here. The test stops on another count, before the indexing below.
  ASSERT_EQ(dumps.size(), 7u);
  const std::string& freshLine = dumps[0];
  const std::string& petLine = dumps[1];
  const std::string& foodLine = dumps[2];
  const std::string& unusedLine = dumps[3];
  const std::string& questionFile = dumps[4];
  const std::string& deletedLine = dumps[5];
  const std::string& snapshotStart = dumps[6];
  // Returns the number the pattern captures in the Doc file, or 0 when the sentence is not found,
  // so that a reworded sentence fails the size check.
  auto stated = [&doc](const char* pattern) {
    std::smatch m;
    return std::regex_search(doc, m, std::regex(pattern)) ? std::stoul(m[1])
                                                          : 0ul;
  };

  // The sessions from here on share one folder, and each starts from the files the one before it
  // left.
  TempDir dir;
  ASSERT_TRUE(WIFEXITED(runProgram(session({"1", "3", "2"})).status));
  EXPECT_EQ(readFile("SURVEY.DAT"), repeated(freshLine, 10));
  EXPECT_EQ(stated("the whole file is (\\d+)\\s+bytes"), 10 * freshLine.size());

  // Both slots are edited in one session: the "a" ends the first edit without questions and leads
  // back to the main menu.
  runProgram(
      session({"1", "1", "1", "Favorite pet", "e:\\bbs\\PET.BBS",
               "e:\\bbs\\PET.CLR", "y", "a", "1", "1", "2", "Favorite food",
               "e:\\bbs\\FOOD.BBS", "e:\\bbs\\FOOD.CLR", "y", "a", "2"}));
  std::string catalog = petLine + foodLine + repeated(unusedLine, 8);
  EXPECT_EQ(readFile("SURVEY.DAT"), catalog);
  EXPECT_EQ(stated("The file is (\\d+) bytes"), catalog.size());

  // The three blanks keep slot 1's description and file names, so the deletion further down still
  // finds PET.BBS under its old name.
  runProgram(
      session({"1", "1", "1", "", "", "", "y", "c", "Best pet, cat or dog?",
               "Cat", "Dog", "", "Any comments", "", "", "", "", "2"}));
  EXPECT_EQ(readFile("SURVEY01.QST"), questionFile);
  EXPECT_EQ(stated("seven lines, (\\d+) bytes"), questionFile.size());
  EXPECT_EQ(readFile("SURVEY01.USR"), "");

  // Here "e:" is an ordinary folder name. Only the folders are made, not the bulletins: the
  // deletion itself must leave an empty PET.BBS.
  ASSERT_EQ(::mkdir("e:", 0755), 0);
  ASSERT_EQ(::mkdir("e:/bbs", 0755), 0);
  runProgram(session({"1", "2", "1", "2"}));
  EXPECT_EQ(readFile("SURVEY.DAT"),
            deletedLine + foodLine + repeated(unusedLine, 8));
  EXPECT_EQ(readFile("e:/bbs/PET.BBS"), "");
  EXPECT_EQ(readFile("SURVEY01.QST"), "");
  // The question entry kept snapshot 1, the deletion snapshot 2.
  EXPECT_EQ(readFile("SNAPSHOT/00000002.SNP")
                .value_or("")
                .substr(0, snapshotStart.size()),
            snapshotStart);
}

TEST(ProgramTest, HalfwaySlotRepliesGoUp) {
  TempDir dir;
  ProgramRun run =
      runProgram(session({"1", "1", "2.5", "Three", "", "", "y", "a", "1", "1",
                          "9.5", "Ten", "", "", "y", "a", "2"}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  std::vector<std::string> lines = splitLines(readFile("SURVEY.DAT").value());
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[2].substr(0, 6), "Three,");
  EXPECT_EQ(lines[9].substr(0, 4), "Ten,");
  EXPECT_EQ(lines[1].substr(0, 5), "None,");
  EXPECT_EQ(lines[8].substr(0, 5), "None,");
}

TEST(ProgramTest, ReplyTenDeletesSlotTen) {
  TempDir dir;
  std::string catalog;
  // Slot n gets the line "Sn,Mn.BBS,Cn.CLR", so each file tells which slot it belongs to.
  for (int n = 1; n <= 10; ++n) {
    std::string d = std::to_string(n);
    catalog += "S" + d + ",M" + d + ".BBS,C" + d + ".CLR\r\n";
    writeFile("M" + d + ".BBS", "mono");
  }
  writeFile("SURVEY.DAT", catalog);
  for (const char* name :
       {"C10.CLR", "SURVEY10.QST", "SURVEY10.USR", "SURVEY09.QST"}) {
    writeFile(name, "text");
  }
  // Both digits must count: taken as slot 1, the reply would leave slot 10's files with their
  // text.
  ProgramRun run = runProgram(session({"1", "2", "10", "2"}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  for (const char* name :
       {"M10.BBS", "C10.CLR", "SURVEY10.QST", "SURVEY10.USR"}) {
    EXPECT_EQ(readFile(name), "") << name;
  }
  // Slot 9 is the neighbour an index one too low would hit.
  EXPECT_EQ(readFile("M9.BBS"), "mono");
  EXPECT_EQ(readFile("SURVEY09.QST"), "text");
  std::vector<std::string> lines = splitLines(readFile("SURVEY.DAT").value());
  ASSERT_EQ(lines.size(), 10u);
  // The deleted line is spelled out in full: 30 characters with the CR, which stays because the
  // lines are split at the line feed.
  EXPECT_EQ(lines[9], "None," + std::string(9, ' ') + " ," +
                          std::string(12, ' ') + " \r");
  EXPECT_EQ(lines[8].substr(0, 3), "S9,");
}

TEST(ProgramTest, DeletionEmptiesMonoColorQuestionsThenUsers) {
  TempDir dir;
  writeFile("SURVEY.DAT", "Pets,B\\MONO,B\\COLOR\r\n");
  // Each of the four a folder: the failure lines tell the order tried.
  for (const char* folder :
       {"B", "B/MONO", "B/COLOR", "SURVEY01.QST", "SURVEY01.USR"}) {
    ASSERT_EQ(::mkdir(folder, 0755), 0);
  }
  // Each of the four failures waits for Enter, hence the four blanks before the exit reply.
  ProgramRun run = runProgram(session({"1", "2", "1", "", "", "", "", "2"}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  std::vector<std::string> failures;
  for (const std::string& line : splitLines(run.output)) {
    // Searching back from position 0 can match only at the start of the line.
    if (line.rfind("Cannot ", 0) == 0) failures.push_back(line);
  }
  // Comparing the whole list checks the order and also that one failure does not keep the later
  // files from being tried.
  EXPECT_EQ(failures, (std::vector<std::string>{
                          "Cannot empty B\\MONO: Is a directory",
                          "Cannot empty B\\COLOR: Is a directory",
                          "Cannot empty SURVEY01.QST: Is a directory",
                          "Cannot empty SURVEY01.USR: Is a directory",
                      }));
}

}  // namespace
}  // namespace survey
