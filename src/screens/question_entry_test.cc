#include "screens/question_entry.h"

#include "gtest/gtest.h"
#include "screens/load_catalog.h"
#include "test_support.h"

namespace survey {
namespace {

const std::vector<std::string> kWarningScreen = {
    "<<< WARNING >>>",
    "",
    "If you go any farther with this edit",
    "All existing questions IN THIS SURVEY will be DELETED",
    "UNLESS THIS IS GOING TO BE A NEW SURVEY",
    "I recommend you use a Text editor",
    "",
    "",
};

// A context whose slot 1 is selected and named, in a fresh folder.
class QuestionTest : public ::testing::Test {
 protected:
  QuestionTest() {
    for (int n = 1; n <= 10; ++n) {
      context_.catalog.slot(n).baseName =
          n < 10 ? "SURVEY0" + std::to_string(n) : "SURVEY10";
    }
    context_.catalog.slot(1).description = "Pets";
    context_.selectedSlot = 1;
    context_.catalogRead = true;
  }

  MemoryFileSystem fs_;
  RunContext context_{fs_};
};

TEST_F(QuestionTest, WarningSavesAndReadsTheReply) {
  struct {
    const char* reply;
    ScreenState next;
  } kCases[] = {
      {"C", ScreenState::QuestionEntry},  {"c", ScreenState::QuestionEntry},
      {"A", ScreenState::MainMenu},       {"a", ScreenState::MainMenu},
      {"Continue", ScreenState::Warning}, {" ", ScreenState::Warning},
      {"", ScreenState::Warning},
  };
  for (const auto& c : kCases) {
    fs_.remove("SURVEY.DAT");
    context_.catalogFile = {};  // Each case a run of its own.
    ScriptedConsole console({c.reply});
    EXPECT_EQ(runWarning(console, context_), c.next) << c.reply;
    std::vector<std::string> expected = kWarningScreen;
    expected.push_back(std::string("<C>ontinue or <A>bort (C/A) >>> ") +
                       c.reply);
    EXPECT_EQ(console.screenLines(), expected);
    EXPECT_EQ(fs_.content("SURVEY.DAT").value_or("").substr(0, 5), "Pets,")
        << c.reply;
  }
}

TEST_F(QuestionTest, WarningRefusedAfterAFailedLoad) {
  context_.catalogRead = false;
  ScriptedConsole console({"", "C"});
  EXPECT_EQ(runWarning(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(console.transcript(),
            std::string(kCatalogNotRead) + "\npress enter to continue\n");
  EXPECT_EQ(fs_.names(), std::vector<std::string>{});

  ScriptedConsole ended({});
  EXPECT_EQ(runWarning(ended, context_), ScreenState::Exit);
}

TEST_F(QuestionTest, WarningShowsASaveFailureFirst) {
  fs_.addFolder("SURVEY.DAT");
  ScriptedConsole console({"", "A"});
  EXPECT_EQ(runWarning(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(splitLines(console.screens()[0].text),
            (std::vector<std::string>{"Cannot write SURVEY.DAT: Is a directory",
                                      "press enter to continue"}));
  EXPECT_EQ(console.screenLines()[0], "<<< WARNING >>>");
}

TEST_F(QuestionTest, WorkedExampleScreensAndFiles) {
  fs_.addFile("SURVEY01.USR", "old answers\r\n");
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

TEST_F(QuestionTest, ResponseRowsFollowOneAnother) {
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
  EXPECT_EQ(set->questions[1].responseCount, 2u);
  EXPECT_EQ(set->responses[1].text, "Other ...");
  EXPECT_EQ(set->responses[2].text, "Other ...");
}

TEST_F(QuestionTest, EmptySetWritesTheCountAndEmptiesTheUserFile) {
  fs_.addFile("SURVEY01.QST", "old\r\n");
  fs_.addFile("SURVEY01.USR", "old\r\n");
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
  replies.push_back("Question 11");
  replies.push_back("");  // press enter to continue
  for (int q = 1; q <= 10; ++q) replies.push_back("");  // Reviews.
  ScriptedConsole console(replies);
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(console.repliesLeft(), 0u);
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
  const std::vector<std::string> kSession = {"q", "r", "", "", ""};
  for (std::size_t n = 0; n < kSession.size(); ++n) {
    ScriptedConsole console(
        std::vector<std::string>(kSession.begin(), kSession.begin() + n));
    EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::Exit) << n;
    EXPECT_EQ(fs_.content("SURVEY01.QST"), "old questions\r\n") << n;
    EXPECT_EQ(fs_.content("SURVEY01.USR"), "old answers\r\n") << n;
  }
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
  fs_.failStep(MemoryFileSystem::Step::kWrite, "File too large");
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(console.screenLines(),
            (std::vector<std::string>{
                "Question #; 1 ", std::string(2000, 'q'),
                "Response # 1 >>> Other ...", "press enter to continue",
                "Cannot write SURVEY01.QST: File too large",
                "press enter to continue"}));
  EXPECT_EQ(fs_.content("SURVEY01.QST"), "old questions\r\n");
  EXPECT_EQ(fs_.content("SURVEY01.USR"), "old answers\r\n");
}

TEST_F(QuestionTest, QuestionFileThatIsAFolderEndsBeforeEntry) {
  fs_.addFolder("SURVEY01.QST");
  ScriptedConsole console({""});
  EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(
      console.screenLines(),
      (std::vector<std::string>{"Cannot create SURVEY01.QST: Is a directory",
                                "press enter to continue"}));
}

// Any one step failing on the question file or the user file is shown as
// its line. A question file not written leaves both files as they were;
// the user file is emptied only after the new questions are in place.
TEST_F(QuestionTest, EachFailingStepIsShownAndLosesNothing) {
  using Step = MemoryFileSystem::Step;
  const std::string kQuestions = " 1 \r\nOld, 1\r\nOther ...,0\r\n";
  const std::string kAnswers = "answers\r\n";
  struct {
    Step step;
    const char* line;
    std::string questionsAfter;
  } kCases[] = {
      {Step::kEnsure, "Cannot create SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kCreate, "Cannot write SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kWrite, "Cannot write SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kSync, "Cannot write SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kClose, "Cannot write SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kRename, "Cannot write SURVEY01.QST: Input/output error",
       kQuestions},
      {Step::kEmpty, "Cannot empty SURVEY01.USR: Input/output error",
       " 0 \r\n"},
  };
  for (const auto& c : kCases) {
    MemoryFileSystem fs;
    context_.fileSystem = &fs;
    fs.addFile("SURVEY01.QST", kQuestions);
    fs.addFile("SURVEY01.USR", kAnswers);
    fs.failStep(c.step, "Input/output error");
    ScriptedConsole console({"", ""});
    EXPECT_EQ(runQuestionEntry(console, context_), ScreenState::MainMenu)
        << c.line;
    std::vector<std::string> lines = console.screenLines();
    ASSERT_GE(lines.size(), 2u) << c.line;
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{c.line, "press enter to continue"}));
    EXPECT_EQ(fs.calls(c.step), 1) << c.line;
    EXPECT_EQ(fs.content("SURVEY01.QST"), c.questionsAfter) << c.line;
    EXPECT_EQ(fs.content("SURVEY01.USR"), kAnswers) << c.line;
    EXPECT_EQ(fs.names(),
              (std::vector<std::string>{"SURVEY01.QST", "SURVEY01.USR"}))
        << c.line;
  }
}

TEST_F(QuestionTest, EachFailingStepOfTheWarningSaveIsShown) {
  using Step = MemoryFileSystem::Step;
  for (Step step : {Step::kCreate, Step::kWrite, Step::kSync, Step::kClose,
                    Step::kRename}) {
    MemoryFileSystem fs;
    context_.fileSystem = &fs;
    fs.addFile("SURVEY.DAT", "old\r\n");
    fs.failStep(step, "No space left on device");
    ScriptedConsole console({"", "A"});
    EXPECT_EQ(runWarning(console, context_), ScreenState::MainMenu);
    EXPECT_EQ(splitLines(console.screens()[0].text),
              (std::vector<std::string>{
                  "Cannot write SURVEY.DAT: No space left on device",
                  "press enter to continue"}));
    EXPECT_EQ(fs.content("SURVEY.DAT"), "old\r\n");
    EXPECT_EQ(fs.names(), std::vector<std::string>{"SURVEY.DAT"});
  }
}

}  // namespace
}  // namespace survey
