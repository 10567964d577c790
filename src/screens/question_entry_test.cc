/*
 * Runs question entry against an in-memory file system with scripted replies, then checks the
 * screens, the files left behind and the returned state. One reply list is a whole session: an
 * empty reply ends the responses of a question, another ends the questions, and after that one
 * reply is used up by each review screen and each notice. Some tests call enterQuestions and
 * reviewQuestions directly to look at the rows of the set. The failure tests compare the slot's
 * files before and after, and use the snapshot number to tell how far the guarded step got before
 * it stopped.
 */
#include "screens/question_entry.h"

#include <functional>
#include <map>

#include "gtest/gtest.h"
#include "screens/load_catalog.h"
#include "screens/warning.h"
#include "test_support.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

// A context whose slot 1 is selected and named, in a fresh folder.
class QuestionTest : public ::testing::Test {
 protected:
  // Names all ten slots although one is selected, so that a test can link a file of one survey to
  // a file of another. Numbers below 10 are padded, giving SURVEY01 for slot 1 and SURVEY10 for
  // slot 10. The selection and catalogRead are set here by hand because the tests start at a
  // handler and do not load a catalogue first.
  QuestionTest() {
    for (int n = 1; n <= 10; ++n) {
      context_.catalog.slot(n).baseName =
          n < 10 ? "SURVEY0" + std::to_string(n) : "SURVEY10";
    }
    context_.catalog.slot(1).description = "Pets";
    context_.selectedSlot = 1;
    context_.catalogRead = true;
  }

  // Must stay declared before context_: members are initialised in the order of declaration, and
  // context_ is built from fs_.
  MemoryFileSystem fs_;
  RunContext context_{fs_};
};

TEST_F(QuestionTest, WorkedExampleScreensAndFiles) {
  fs_.addFile("SURVEY01.USR", "old answers\r\n");
  // The third empty reply ends the questions and the last two answer the reviews. "Any comments"
  // is followed at once by an empty reply, so its only response is the added "Other ...".
  ScriptedConsole console({"Best pet, cat or dog?", "Cat", "Dog", "",
                           "Any comments", "", "", "", ""});
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  const auto& screens = console.screens();
  ASSERT_EQ(screens.size(), 6u);  // Before the clear, 3 questions, 2 reviews.
  EXPECT_EQ(splitLines(screens[1].text),
            (std::vector<std::string>{
                "This is Question # 1 ",
                "",
                "Enter the context of your Question (ENTER to end)",
                ">>> Best pet, cat or dog?",
                "",
                "Response # 1 >>> Cat",
                "Response # 2 >>> Dog",
                "Response # 3 >>> ",
            }));
  // Screen 3 holds the prompt of question 3, which the empty reply ended, so the reviews start at
  // screen 4. "Other ..." appears here as response 3, although the entry screen showed an empty
  // reply at that number.
  EXPECT_EQ(splitLines(screens[4].text), (std::vector<std::string>{
                                             "Question #; 1 ",
                                             "Best pet, cat or dog?",
                                             "Response # 1 >>> Cat",
                                             "Response # 2 >>> Dog",
                                             "Response # 3 >>> Other ...",
                                             "press enter to continue",
                                         }));
  EXPECT_EQ(splitLines(screens[5].text),
            (std::vector<std::string>{"Question #; 2 ", "Any comments",
                                      "Response # 1 >>> Other ...",
                                      "press enter to continue"}));
  EXPECT_EQ(fs_.content("SURVEY01.QST").value_or("").size(), 88u);
  EXPECT_EQ(fs_.content("SURVEY01.USR"), "");
}

TEST_F(QuestionTest, TypedTextsShowTheirControlBytesOnATerminal) {
  ScriptedConsole console({"Q\x1b[4h", "R\x07", "", "", ""});
  // On a terminal the console shows a control byte as a caret and a character, ESC as ^[ and BEL
  // as ^G, both in the echo of a reply and in the review.
  console.setOutputIsTerminal(true);
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  const auto& screens = console.screens();
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_EQ(splitLines(screens[1].text)[3], ">>> Q^[[4h");
  EXPECT_EQ(splitLines(screens[1].text)[5], "Response # 1 >>> R^G");
  EXPECT_EQ(splitLines(screens[3].text),
            (std::vector<std::string>{
                "Question #; 1 ", "Q^[[4h", "Response # 1 >>> R^G",
                "Response # 2 >>> Other ...", "press enter to continue"}));
  // Only the display is changed: the file keeps the ESC and BEL bytes as they were typed.
  EXPECT_EQ(fs_.content("SURVEY01.QST"),
            " 1 \r\nQ\x1b[4h, 2\r\nR\x07,0\r\nOther ...,0\r\n");
}

TEST_F(QuestionTest, ResponseRowsFollowOneAnother) {
  // Three questions with two, no and eight typed responses. After the eighth response the loop
  // stops without another prompt, so the next reply already goes to question 4.
  std::vector<std::string> replies = {"two", "a", "b", "", "none", ""};
  replies.push_back("eight");
  for (int r = 1; r <= 8; ++r) replies.push_back("r" + std::to_string(r));
  replies.push_back("");  // Ends entry: no ninth response prompt came.
  ScriptedConsole console(replies);
  std::optional<QuestionSet> set = enterQuestions(console);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(console.repliesLeft(), 0u);
  ASSERT_EQ(set->questionCount, 3);
  EXPECT_EQ(set->questions[1].responseCount, 3u);
  EXPECT_EQ(set->questions[2].responseCount, 1u);
  EXPECT_EQ(set->questions[3].responseCount, 9u);
  // The index is the row in the set. Row 0 is not used; question 1 takes rows 1 to 3, question 2
  // row 4, and question 3 rows 5 to 13. A wrong step of the next free row would overwrite a
  // neighbour's responses or leave a gap.
  const char* kRows[] = {"",   "a",  "b",  "Other ...", "Other ...",
                         "r1", "r2", "r3", "r4",        "r5",
                         "r6", "r7", "r8", "Other ..."};
  for (std::size_t row = 1; row < std::size(kRows); ++row) {
    EXPECT_EQ(set->responses[row].text, kRows[row]) << row;
    EXPECT_EQ(set->responses[row].tally, "0") << row;
  }

  ScriptedConsole review(std::vector<std::string>(3, ""));
  EXPECT_TRUE(reviewQuestions(review, *set));
  EXPECT_EQ(splitLines(review.screens()[3].text)[1], "eight");
  EXPECT_EQ(splitLines(review.screens()[3].text)[2], "Response # 1 >>> r1");
  EXPECT_EQ(splitLines(review.screens()[3].text)[10],
            "Response # 9 >>> Other ...");
}

TEST_F(QuestionTest, TypedOtherIsKeptAndFollowedByTheFixedOne) {
  ScriptedConsole console({"q", "Other ...", "", ""});
  std::optional<QuestionSet> set = enterQuestions(console);
  ASSERT_TRUE(set.has_value());
  // The typed text is not compared with the fixed one, so the same words fill two rows and both
  // are counted.
  EXPECT_EQ(set->questions[1].responseCount, 2u);
  EXPECT_EQ(set->responses[1].text, "Other ...");
  EXPECT_EQ(set->responses[2].text, "Other ...");
}

TEST_F(QuestionTest, EmptySetWritesTheCountAndEmptiesTheUserFile) {
  fs_.addFile("SURVEY01.QST", "old\r\n");
  fs_.addFile("SURVEY01.USR", "old\r\n");
  // The empty reply at question 1 ends entry with a count of 0. With no question to review, no
  // further ENTER is asked for.
  ScriptedConsole console({""});
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(console.screens().size(), 2u);  // No review screen.
  EXPECT_EQ(fs_.content("SURVEY01.QST"), " 0 \r\n");
  EXPECT_EQ(fs_.content("SURVEY01.USR"), "");
}

TEST_F(QuestionTest, EleventhQuestionIsRefused) {
  std::vector<std::string> replies;
  for (int q = 1; q <= 10; ++q) {
    replies.push_back("Question " + std::to_string(q));
    replies.push_back("");
  }
  // The limit is checked after the text has been read, so the eleventh question is prompted for
  // and typed before it is refused. The notice then takes one ENTER, and the ten questions go on
  // to review and are written.
  replies.push_back("Question 11");
  replies.push_back("");  // press enter to continue
  for (int q = 1; q <= 10; ++q) replies.push_back("");  // Reviews.
  ScriptedConsole console(replies);
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(console.repliesLeft(), 0u);
  // One screen before the first clear, eleven for the prompts and ten for the reviews. No screen
  // 12 for another question appears, because the refusal ends entry.
  EXPECT_EQ(console.screens().size(), 1u + 11u + 10u);
  std::vector<std::string> eleventh = splitLines(console.screens()[11].text);
  EXPECT_EQ(eleventh[0], "This is Question # 11 ");
  EXPECT_EQ(eleventh[4], kTooManyQuestions);
  std::string file = fs_.content("SURVEY01.QST").value();
  EXPECT_EQ(file.substr(0, 6), " 10 \r\n");
  EXPECT_EQ(file.find("Question 11"), std::string::npos);
}

TEST_F(QuestionTest, EndOfInputWritesNothing) {
  fs_.addFile("SURVEY01.QST", "old questions\r\n");
  fs_.addFile("SURVEY01.USR", "old answers\r\n");
  // A full session for one question: its text, one response, the end of the responses, the end of
  // the questions and one review. Giving only the first n replies, for n from 0 to 4, makes the
  // input end once at every one of these five prompts.
  const std::vector<std::string> kSession = {"q", "r", "", "", ""};
  for (std::size_t n = 0; n < kSession.size(); ++n) {
    ScriptedConsole console(
        std::vector<std::string>(kSession.begin(), kSession.begin() + n));
    EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::Exit) << n;
    EXPECT_EQ(fs_.content("SURVEY01.QST"), "old questions\r\n") << n;
    EXPECT_EQ(fs_.content("SURVEY01.USR"), "old answers\r\n") << n;
  }
  // Slot 2 has no question file, unlike slot 1 above. It is made before the first prompt, so it is
  // there even though the input ends at once. A missing file would give an empty optional, which
  // does not equal "", so the comparison tells an empty file from none.
  fs_.remove("SURVEY02.QST");
  context_.selectedSlot = 2;
  ScriptedConsole console({});
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::Exit);
  EXPECT_EQ(fs_.content("SURVEY02.QST"), "");  // Made sure of before asking.
}

TEST_F(QuestionTest, FailedQuestionFileLeavesTheUserFile) {
  fs_.addFile("SURVEY01.QST", "old questions\r\n");
  fs_.addFile("SURVEY01.USR", "old answers\r\n");
  ScriptedConsole console({std::string(2000, 'q'), "", "", "", ""});
  fs_.failStepOf("SURVEY01.QST", MemoryFileSystem::Step::kWrite,
                 StatusCode::kOther, "File too large");
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  // The notice does not clear the screen, so its line stands under the last review. The number is
  // 2 because snapshot 1 was taken of the old files before the write failed; it is removed again,
  // and its number is not given to the typed set.
  EXPECT_EQ(console.screenLines(),
            (std::vector<std::string>{
                "Question #; 1 ", std::string(2000, 'q'),
                "Response # 1 >>> Other ...", "press enter to continue",
                "Cannot write SURVEY01.QST: File too large: the questions "
                "typed are kept in snapshot 2",
                "press enter to continue"}));
  EXPECT_EQ(fs_.content("SURVEY01.QST"), "old questions\r\n");
  EXPECT_EQ(fs_.content("SURVEY01.USR"), "old answers\r\n");
}

TEST_F(QuestionTest, QuestionFileThatIsAFolderEndsBeforeEntry) {
  fs_.addFolder("SURVEY01.QST");
  // The single reply answers the notice. The handler returns before it asks for a question, so
  // nothing is typed that could not be stored.
  ScriptedConsole console({""});
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(
      console.screenLines(),
      (std::vector<std::string>{"Cannot create SURVEY01.QST: Is a directory",
                                "press enter to continue"}));
}

// Any one step failing on the question file or the user file is shown as
// its line. A question file not written leaves both files as they were,
// the typed set kept in a snapshot of its own in place of the one of the
// old files; the user file is emptied only after the new questions are in
// place. The replacement of the question file is begun and abandoned once
// when it is looked at.
TEST_F(QuestionTest, EachFailingStepIsShownAndLosesNothing) {
  using Step = MemoryFileSystem::Step;
  const std::string kQuestions = " 1 \r\nOld, 1\r\nOther ...,0\r\n";
  const std::string kAnswers = "answers\r\n";
  struct {
    Step step;
    int nth;
    const char* line;
    std::string questionsAfter;
  } kCases[] = {
      {Step::kEnsure, 1, "Cannot create SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kCreate, 2, "Cannot write SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kWrite, 1, "Cannot write SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kSync, 1, "Cannot write SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kClose, 1, "Cannot write SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kRename, 1, "Cannot write SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kEmpty, 1, "Cannot empty SURVEY01.USR: Input/output error",
       kQuestions},
  };
  for (const auto& c : kCases) {
    MemoryFileSystem fs;
    // The context points at a file system that lives for one pass of the loop, so it has to be set
    // again before the handler runs in the next one.
    context_.fileSystem = &fs;
    fs.addFile("SURVEY01.QST", kQuestions);
    fs.addFile("SURVEY01.USR", kAnswers);
    fs.failStepOf(c.step == Step::kEmpty ? "SURVEY01.USR" : "SURVEY01.QST",
                  c.step, StatusCode::kOther, "Input/output error", c.nth);
    // The first reply ends entry with no questions and the second answers the notice. When the
    // file cannot be made sure of, the first reply answers the notice and the second is left over,
    // so the replies left are not checked here.
    ScriptedConsole console({"", ""});
    EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu)
        << c.line;
    std::vector<std::string> lines = console.screenLines();
    // Guards the iterator arithmetic below, which takes the last two lines.
    ASSERT_GE(lines.size(), 2u) << c.line;
    // A user file not emptied puts the question file back as it was.
    const bool notWritten = c.step != Step::kEnsure;
    std::string line = c.line;
    if (notWritten) line += ": the questions typed are kept in snapshot 2";
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{line, "press enter to continue"}));
    EXPECT_EQ(fs.content("SURVEY01.QST"), c.questionsAfter) << c.line;
    EXPECT_EQ(fs.content("SURVEY01.USR"), kAnswers) << c.line;
    std::vector<std::string> names{"SURVEY01.QST", "SURVEY01.USR"};
    // A failure before entry comes before the guarded step, so there is no snapshot folder. It is
    // inserted at the front because the names are compared in sorted order, with SNAPSHOT before
    // SURVEY01.
    if (c.step != Step::kEnsure) names.insert(names.begin(), "SNAPSHOT");
    EXPECT_EQ(fs.names(), names) << c.line;
    std::vector<unsigned> ids;
    ASSERT_TRUE(listSnapshots(fs, ids).ok());
    // Only number 2 is left: the typed set is kept, and snapshot 1 of the old files is gone in
    // every case that reached it, including the one where the user file could not be emptied.
    EXPECT_EQ(ids,
              notWritten ? std::vector<unsigned>{2} : std::vector<unsigned>{})
        << c.line;
  }
}

// The files of the slot as they stand: every entry, with the content of
// each regular file (links followed) and "" for any other entry.
std::map<std::string, std::string> filesOf(const MemoryFileSystem& fs) {
  std::map<std::string, std::string> files;
  for (const std::string& name : fs.names()) {
    // An entry without content, such as a dangling link or a folder, still gets a key, so a test
    // sees it when such an entry is added or removed.
    files[name] = fs.content(name).value_or("");
  }
  return files;
}

// A question file or a user file that is not the slot's own to replace or
// empty, or a user file that cannot be emptied, is refused at C on the
// warning screen, before anything is typed: its line is shown and the main
// menu follows. Refused all the same once the set is typed (the file
// changed meanwhile), its line says where the typed set is kept. No file
// is touched either way, the new questions never standing beside the old
// answers.
TEST_F(QuestionTest, SlotFilesThatCannotTakeTheNewSetKeepEverything) {
  const std::string kQuestions = " 1 \r\nOld, 1\r\nOther ...,0\r\n";
  struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> setUp;
    // The line shown after the set is typed, where the step stops at its first refusal. A null
    // pointer marks a case that is checked at the warning screen alone.
    const char* line;
    // The warning screen names each file refused; empty: `line` alone.
    std::vector<std::string> warningLines = {};
  } kCases[] = {
      {"question file a link to the catalogue",
       [](MemoryFileSystem& fs) { fs.addLink("SURVEY01.QST", "SURVEY.DAT"); },
       "SURVEY01.QST is the survey catalogue: not replaced"},
      {"question file a link to another survey's user file",
       [](MemoryFileSystem& fs) { fs.addLink("SURVEY01.QST", "SURVEY02.USR"); },
       "SURVEY01.QST is the user file of survey 2: not replaced"},
      {"question file a link to its own user file",
       [](MemoryFileSystem& fs) { fs.addLink("SURVEY01.QST", "SURVEY01.USR"); },
       "SURVEY01.QST is the user file of survey 1: not replaced",
       {"SURVEY01.QST is the user file of survey 1: not replaced",
        "SURVEY01.USR is the question file of survey 1: not emptied"}},
      {"question file a dangling link to survey 10's",
       [](MemoryFileSystem& fs) {
         // With its target gone the link dangles, and creating SURVEY01.QST through it would make
         // SURVEY10.QST. The comparison of the files at the end would show that as an extra entry.
         fs.remove("SURVEY10.QST");
         fs.addLink("SURVEY01.QST", "SURVEY10.QST");
       },
       "SURVEY01.QST is the question file of survey 10: not replaced"},
      {"user file a link to another survey's question file",
       [](MemoryFileSystem& fs) { fs.addLink("SURVEY01.USR", "SURVEY05.QST"); },
       "SURVEY01.USR is the question file of survey 5: not emptied"},
      // The question file is looked at first, and it is the user file too.
      {"user file a link to its own question file",
       [](MemoryFileSystem& fs) { fs.addLink("SURVEY01.USR", "SURVEY01.QST"); },
       "SURVEY01.QST is the user file of survey 1: not replaced",
       {"SURVEY01.QST is the user file of survey 1: not replaced",
        "SURVEY01.USR is the question file of survey 1: not emptied"}},
      {"user file the program's standard error",
       [](MemoryFileSystem& fs) { fs.setStandardStream(2, "SURVEY01.USR"); },
       "SURVEY01.USR is the program's standard error: not emptied"},
      {"user file that may not be written",
       [](MemoryFileSystem& fs) { fs.setWritable("SURVEY01.USR", false); },
       "Cannot empty SURVEY01.USR: Permission denied"},
      {"user file a folder",
       [](MemoryFileSystem& fs) { fs.addFolder("SURVEY01.USR"); },
       "Cannot empty SURVEY01.USR: Is a directory"},
      {"user file a link into a missing folder",
       [](MemoryFileSystem& fs) {
         fs.addLink("SURVEY01.USR", "gone/SURVEY01.USR");
       },
       "Cannot empty SURVEY01.USR: No such file or directory"},
      {"question file that may not be written",
       [](MemoryFileSystem& fs) { fs.setWritable("SURVEY01.QST", false); },
       nullptr,
       {"Cannot write SURVEY01.QST: Permission denied"}},
      {"question file that may not be read for the snapshot",
       [](MemoryFileSystem& fs) { fs.setReadable("SURVEY01.QST", false); },
       nullptr,
       {"Cannot read SURVEY01.QST: Permission denied"}},
      {"user file that may not be read for the snapshot",
       [](MemoryFileSystem& fs) { fs.setReadable("SURVEY01.USR", false); },
       nullptr,
       {"Cannot read SURVEY01.USR: Permission denied"}},
      {"no snapshot can be written",
       [](MemoryFileSystem& fs) { fs.addFile("SNAPSHOT", ""); },
       nullptr,
       {"Cannot keep snapshots in SNAPSHOT: it is not a folder (rename it)"}},
  };
  for (const auto& c : kCases) {
    for (bool atWarning : {true, false}) {
      SCOPED_TRACE(atWarning ? "at the warning screen" : "at question entry");
      // Must come before the second half of the loop, which builds a string from c.line; a null
      // pointer there would be undefined behaviour.
      if (c.line == nullptr && !atWarning) continue;
      MemoryFileSystem fs;
      context_.fileSystem = &fs;
      // The file and the context get the same catalogue bytes, and the loaded records are taken
      // from them, so the catalogue on disk matches what the context holds as loaded.
      const std::string catalog = catalogBytes(context_.catalog);
      fs.addFile("SURVEY.DAT", catalog);
      context_.catalogFile = {catalog, true};
      context_.keepLoadedRecords();
      for (int n = 1; n <= 10; ++n) {
        std::string base = context_.catalog.slot(n).baseName;
        fs.addFile(base + ".QST", kQuestions);
        fs.addFile(base + ".USR", "answers of " + base + "\r\n");
      }
      c.setUp(fs);
      // Taken after setUp, so the links and folders of the case belong to the state that must come
      // through unchanged.
      const std::map<std::string, std::string> before = filesOf(fs);
      if (atWarning) {
        // C asks to go on to question entry, and the empty reply answers the notice. Several
        // refused files share one ENTER, which is why the prompt is added once after all the
        // expected lines.
        ScriptedConsole console({"C", ""});
        EXPECT_EQ(runWarning(console, context_), ScreenState::MainMenu)
            << c.what;
        std::vector<std::string> expected =
            c.warningLines.empty() ? std::vector<std::string>{c.line}
                                   : c.warningLines;
        expected.push_back("press enter to continue");
        std::vector<std::string> lines = console.screenLines();
        ASSERT_GE(lines.size(), expected.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(lines.end() - expected.size(),
                                           lines.end()),
                  expected)
            << c.what;
        // Both replies were used and the main menu was returned, so the refusal did wait for
        // ENTER.
        EXPECT_EQ(console.repliesLeft(), 0u) << c.what;
        EXPECT_EQ(filesOf(fs), before) << c.what;
        continue;
      }
      ScriptedConsole console({"New?", "Yes", "", "", "", ""});
      EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu)
          << c.what;
      // The snapshot number is 1 here, not 2 as after a failed write: the files are refused before
      // a snapshot of the old ones is taken, so the typed set gets the first number.
      EXPECT_EQ(console.screenLines(),
                (std::vector<std::string>{
                    "Question #; 1 ", "New?", "Response # 1 >>> Yes",
                    "Response # 2 >>> Other ...", "press enter to continue",
                    std::string(c.line) +
                        ": the questions typed are kept in snapshot 1",
                    "press enter to continue"}))
          << c.what;
      EXPECT_EQ(console.repliesLeft(), 0u) << c.what;
      std::map<std::string, std::string> after = filesOf(fs);
      // The snapshot folder is the one entry that may be new. Erasing it, and checking that it was
      // there, lets the rest be compared with the earlier state as a whole.
      EXPECT_EQ(after.erase("SNAPSHOT"), 1u) << c.what;
      EXPECT_EQ(after, before) << c.what;
      Snapshot typed;
      ASSERT_TRUE(readWholeSnapshot(fs, 1, typed).ok()) << c.what;
      // The kind sets this snapshot apart from one of replaced files: it holds the set that was
      // typed and not written.
      EXPECT_EQ(typed.kind, SnapshotKind::kNotWritten) << c.what;
    }
  }
}

// The same files, when they may take the set: the slot's own files reached
// by another spelling, and a user file missing in a folder that may be
// written, are written and emptied as usual.
TEST_F(QuestionTest, SlotFilesByAnotherSpellingAreWritten) {
  fs_.addFolder("real");
  fs_.addFile("real/Q", "old\r\n");
  fs_.addLink("SURVEY01.QST", "real/Q");
  // The target does not exist yet. Emptying the user file through the link creates it, as the last
  // check shows, so a missing user file is no reason to refuse.
  fs_.addLink("SURVEY01.USR", "real/NEW.USR");
  ScriptedConsole console({""});
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  // The last line is still the question prompt, so no notice followed it. A notice would also have
  // met the end of the input and turned the result into Exit.
  EXPECT_EQ(console.screenLines().back(), ">>> ");
  EXPECT_EQ(fs_.content("real/Q"), " 0 \r\n");
  EXPECT_EQ(fs_.content("real/NEW.USR"), "");
}

// A carriage return or a NUL byte in a question or response text is
// refused with its line and the same prompt asked again: a reader that
// ends lines at CR, as the survey door does, would read one line of the
// question file as two.
TEST_F(QuestionTest, ReturnAndNulAreRefusedInQuestionsAndResponses) {
  // The length is passed because a string built from the literal alone would stop at the NUL byte
  // and hold just "Ye".
  const std::string kNul("Ye\0s", 4);
  ScriptedConsole console({"First\rSecond?", std::string("A\0B", 3), "Fine?",
                           "Yes\r\r", kNul, "Yes", "", "", ""});
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  // A refused question repeats only the ">>> " prompt, without its heading. A refused response is
  // asked again under the same number, since the count goes up only when a text is stored:
  // response 1 is asked three times here.
  EXPECT_EQ(splitLines(console.screens()[1].text),
            (std::vector<std::string>{
                "This is Question # 1 ",
                "",
                "Enter the context of your Question (ENTER to end)",
                ">>> First\rSecond?",
                std::string(kNoReturnInQuestionFile),
                std::string(">>> A\0B", 7),
                std::string(kNoNulInQuestionFile),
                ">>> Fine?",
                "",
                "Response # 1 >>> Yes\r",
                std::string(kNoReturnInQuestionFile),
                "Response # 1 >>> " + kNul,
                std::string(kNoNulInQuestionFile),
                "Response # 1 >>> Yes",
                "Response # 2 >>> ",
            }));
  // The screen check above uses the constants themselves and would pass with any wording, so the
  // text is spelled out once here.
  EXPECT_EQ(kNoReturnInQuestionFile,
            "A carriage return cannot be used here: it would split the line "
            "in the question file.");
  EXPECT_EQ(kNoNulInQuestionFile,
            "A NUL byte cannot be used here: the survey door would cut the "
            "text short at it.");
  // The refused texts leave no trace: the count of 2 covers "Yes" and the added "Other ...".
  EXPECT_EQ(fs_.content("SURVEY01.QST"),
            " 1 \r\nFine?, 2\r\nYes,0\r\nOther ...,0\r\n");
}

// A text holding the byte BF is written as typed, and one line under the
// reply says that the door will read that byte as a comma; nothing is
// asked. A text without it gets no line.
TEST_F(QuestionTest, TheByteBfIsWrittenAndNoted) {
  // The last letter is the bytes D0 BF, so the byte is found inside a letter; the second response
  // below is the bare byte. Both get the note, because the search is by byte and not by letter.
  const std::string kAsked = "\xd0\xa1\xd0\xbf?";  // "Сп?"
  ScriptedConsole console({kAsked, "Da", "\xbf", "", "", ""});
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  // The note does not use up a reply or a response number: after it, the next prompt is for
  // response 3.
  EXPECT_EQ(splitLines(console.screens()[1].text),
            (std::vector<std::string>{
                "This is Question # 1 ",
                "",
                "Enter the context of your Question (ENTER to end)",
                ">>> " + kAsked,
                std::string(kByteReadAsComma),
                "",
                "Response # 1 >>> Da",
                "Response # 2 >>> \xbf",
                std::string(kByteReadAsComma),
                "Response # 3 >>> ",
            }));
  EXPECT_EQ(kByteReadAsComma,
            "Note: this text holds the byte BF, which the survey door will "
            "read as a comma.");
  // The byte is written unchanged in the question and in the response, next to real commas that
  // separate the fields.
  EXPECT_EQ(fs_.content("SURVEY01.QST"),
            " 1 \r\n" + kAsked + ", 3\r\nDa,0\r\n\xbf,0\r\nOther ...,0\r\n");
}

}  // namespace
}  // namespace survey
