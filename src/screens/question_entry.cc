#include "screens/question_entry.h"

#include <string>

#include "files/text_file.h"
#include "questions/question_file.h"
#include "screens/load_catalog.h"
#include "text/number_text.h"

namespace survey {
namespace {

constexpr std::string_view kWarningLines[] = {
    "<<< WARNING >>>",
    "",
    "If you go any farther with this edit",
    "All existing questions IN THIS SURVEY will be DELETED",
    "UNLESS THIS IS GOING TO BE A NEW SURVEY",
    "I recommend you use a Text editor",
    "",
    "",
};

// Asks up to eight responses of the question whose first row is `firstRow`
// and stores them, then "Other ...". Returns the number of rows used, or
// nullopt at the end of input.
std::optional<int> enterResponses(Console& console, QuestionSet& set,
                                  int firstRow) {
  int typed = 0;
  while (typed < kMaxTypedResponses) {
    console.printText("Response #");
    console.printNumber(static_cast<unsigned>(typed + 1));
    std::optional<std::string> reply = console.askText(">>> ");
    if (!reply) return std::nullopt;
    if (reply->empty()) break;
    set.responses[static_cast<std::size_t>(firstRow + typed)] = {
        std::move(*reply), std::string(kNewTally)};
    ++typed;
  }
  set.responses[static_cast<std::size_t>(firstRow + typed)] = {
      std::string(kOtherResponse), std::string(kNewTally)};
  return typed + 1;
}

}  // namespace

ScreenState runWarning(Console& console, RunContext& context) {
  if (!context.catalogRead) return refuseUnreadCatalog(console);
  std::string message;
  SlotSave saved = saveSlotChange(context, context.selectedSlot, message);
  if (!message.empty() && !showNotice(console, message)) {
    return ScreenState::Exit;
  }
  if (saved == SlotSave::kRefused) return ScreenState::MainMenu;
  console.clearScreen();
  for (std::string_view line : kWarningLines) console.printLine(line);
  std::optional<std::string> reply =
      console.askText("<C>ontinue or <A>bort (C/A) >>> ");
  if (!reply) return ScreenState::Exit;
  std::string answer = upperCase(*reply);
  if (answer == "C") return ScreenState::QuestionEntry;
  if (answer == "A") return ScreenState::MainMenu;
  return ScreenState::Warning;
}

std::optional<QuestionSet> enterQuestions(Console& console) {
  QuestionSet set;
  int nextRow = 1;
  for (int q = 1;; ++q) {
    console.printText("This is Question #");
    console.printNumberLine(static_cast<unsigned>(q));
    console.printLine("");
    console.printLine("Enter the context of your Question (ENTER to end)");
    std::optional<std::string> text = console.askText(">>> ");
    if (!text) return std::nullopt;
    if (text->empty()) {
      set.questionCount = q - 1;
      return set;
    }
    if (q > kMaxQuestions) {
      if (!showNotice(console, kTooManyQuestions)) return std::nullopt;
      set.questionCount = kMaxQuestions;
      return set;
    }
    Question& question = set.questions[static_cast<std::size_t>(q)];
    question.text = std::move(*text);
    console.printLine("");
    std::optional<int> count = enterResponses(console, set, nextRow);
    if (!count) return std::nullopt;
    question.responseCount = static_cast<unsigned>(*count);
    nextRow += *count;
    console.clearScreen();
  }
}

bool reviewQuestions(Console& console, const QuestionSet& set) {
  return forEachQuestion(set, [&console](int k, const Question& question,
                                         std::span<const Response> responses) {
    console.clearScreen();
    console.printText("Question #;");
    console.printNumberLine(static_cast<unsigned>(k));
    console.printLine(question.text);
    unsigned r = 0;
    for (const Response& response : responses) {
      console.printText("Response #");
      console.printNumber(++r);
      console.printText(">>> ");
      console.printLine(response.text);
    }
    return console.askText(kPressEnter).has_value();
  });
}

ScreenState runQuestionEntry(Console& console, RunContext& context) {
  console.clearScreen();
  const std::string& baseName =
      context.catalog.slot(context.selectedSlot).baseName;
  const std::string questionFile = baseName + ".QST";
  const std::string userFile = baseName + ".USR";
  FileSystem& fileSystem = *context.fileSystem;
  if (Status status = ensureFileExists(fileSystem, questionFile);
      !status.ok()) {
    return showFailure(console, status) ? ScreenState::MainMenu
                                        : ScreenState::Exit;
  }
  std::optional<QuestionSet> set = enterQuestions(console);
  if (!set || !reviewQuestions(console, *set)) return ScreenState::Exit;
  // The user file holds the answers to the old questions: it is emptied
  // only once the new questions are in place.
  Status status = writeQuestionFile(fileSystem, *set, questionFile);
  if (status.ok()) status = emptyUserFile(fileSystem, userFile);
  return showFailure(console, status) ? ScreenState::MainMenu
                                      : ScreenState::Exit;
}

}  // namespace survey
