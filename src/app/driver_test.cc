#include "app/driver.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

using enum ScreenState;

constexpr ScreenState kStates[] = {MainMenu,     LoadCatalog, SurveyList,
                                   EditSurvey,   Warning,     QuestionEntry,
                                   DeleteSurvey, Exit};

const char* nameOf(ScreenState state) {
  static const char* const kNames[] = {
      "MainMenu", "LoadCatalog",   "SurveyList",   "EditSurvey",
      "Warning",  "QuestionEntry", "DeleteSurvey", "Exit"};
  return kNames[static_cast<int>(state)];
}

TEST(DriverTest, ExitAtTheFirstMenuTouchesNoFile) {
  MemoryFileSystem fs;
  ScriptedConsole console({"0", "3", "2"});
  runProgram(console, fs);
  EXPECT_EQ(console.screens().size(), 4u);  // The menu three times.
  EXPECT_EQ(console.repliesLeft(), 0u);
  EXPECT_TRUE(fs.names().empty());
}

TEST(DriverTest, EndOfInputAnywhereEndsTheRun) {
  MemoryFileSystem fs;
  ScriptedConsole console({"1", "1", "1"});
  runProgram(console, fs);
  EXPECT_EQ(console.endsOfInput(), 1);
}

TEST(ScreenFlowTest, EveryStateButExitHasOneRowAndItsHandler) {
  for (ScreenState state : kStates) {
    int rows = 0;
    for (const ScreenFlowRow& row : screenFlow()) rows += row.state == state;
    EXPECT_EQ(rows, state == Exit ? 0 : 1) << nameOf(state);
    if (state != Exit) {
      EXPECT_EQ(handlerFor(state), screenFlowRow(state).handler);
    }
  }
}

using Step = std::pair<ScreenState, ScreenState>;

// Runs the program's loop over `fs` with `replies`, as runProgram does,
// and adds each step taken to `steps`; a step that its row does not name
// fails the test.
void runChecked(MemoryFileSystem& fs, std::vector<std::string> replies,
                std::set<Step>& steps) {
  ScriptedConsole console(std::move(replies));
  RunContext context(fs);
  for (ScreenState state = MainMenu; state != Exit;) {
    ScreenState next = screenFlowRow(state).handler(console, context);
    EXPECT_TRUE(screenFlowRow(state).leadsTo.contains(next))
        << nameOf(state) << " -> " << nameOf(next);
    steps.insert({state, next});
    state = next;
  }
}

// Sessions that between them take every step the table names, and only
// those: the table names no step that cannot happen.
TEST(ScreenFlowTest, HandlersTakeExactlyTheStepsOfTheirRows) {
  const std::vector<std::string> kEdit = {"1", "1", "1", "Pets", "", "", "y"};
  auto edit = [&](std::vector<std::string> more) {
    std::vector<std::string> replies = kEdit;
    replies.insert(replies.end(), more.begin(), more.end());
    return replies;
  };
  auto folder = [](MemoryFileSystem&) {};
  auto withSurvey = [](MemoryFileSystem& fs) {
    fs.addFile("SURVEY.DAT", "Pets,bull\\M.BBS,bull\\C.CLR\r\nFood,,\r\n");
    fs.addFolder("bull");
    for (const char* name : {"bull/M.BBS", "bull/C.CLR", "SURVEY01.QST",
                             "SURVEY01.USR", "SURVEY02.QST"}) {
      fs.addFile(name, "text");
    }
  };
  auto unreadable = [](MemoryFileSystem& fs) {
    fs.addFile("SURVEY.DAT", "Pets,,\r\n");
    fs.setReadable("SURVEY.DAT", false);
  };
  const struct {
    std::function<void(MemoryFileSystem&)> setUp;
    std::vector<std::string> replies;
  } kSessions[] = {
      // Every menu choice, the warning asked again, questions written.
      {folder,
       {"3", "1", "5", "1", "1", "Pets", "", "", "y", "x", "c", "Q", "Cat", "",
        "", "", "1", "3", "2"}},
      {folder, edit({"a", "2"})},
      // A deletion cancelled, which loads again, then one made.
      {withSurvey, {"1", "2", "0", "2", "1", "2"}},
      // SURVEY.DAT unreadable: the deletion refused.
      {unreadable, {"1", "", "2", "", "2"}},
      // The input ends on each screen.
      {unreadable, {"1"}},
      {folder, {"1"}},
      {folder, {"1", "1"}},
      {folder, kEdit},
      {folder, edit({"c"})},
      {folder, {"1", "2"}},
  };
  std::set<Step> steps;
  for (const auto& session : kSessions) {
    MemoryFileSystem fs;
    session.setUp(fs);
    runChecked(fs, session.replies, steps);
  }
  for (const ScreenFlowRow& row : screenFlow()) {
    for (ScreenState next : kStates) {
      EXPECT_EQ(steps.count({row.state, next}) == 1, row.leadsTo.contains(next))
          << nameOf(row.state) << " -> " << nameOf(next);
    }
  }
}

}  // namespace
}  // namespace survey
