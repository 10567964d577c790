#include "screens/question_entry.h"

#include <string>
#include <vector>

#include "catalog/protected_files.h"
#include "catalog/slot_names.h"
#include "files/failure_line.h"
#include "questions/question_file.h"
#include "screens/load_catalog.h"
#include "text/letter_case.h"
#include "undo/slot_files.h"
#include "undo/step.h"

namespace survey {
namespace {

// The line that refuses `reply` as a question or response text, or empty
// when it may be stored: a CR would end the line in the question file for
// a reader that ends lines at CR, as the survey door does, and a NUL byte
// would cut the text short.
std::string_view refusalOf(const std::string& reply) {
  if (reply.find('\r') != std::string::npos) return kNoReturnInQuestionFile;
  if (reply.find('\0') != std::string::npos) return kNoNulInQuestionFile;
  return {};
}

// Under a stored text that holds the comma substitute, as typed, a line
// says that the door will read it as a comma: in UTF-8 it ends letters
// such as "п" (D0 BF), which the door would show broken.
void noteByteReadAsComma(Console& console, const std::string& text) {
  if (text.find(kCommaSubstitute) != std::string::npos) {
    console.printLine(kByteReadAsComma);
  }
}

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
    if (std::string_view refusal = refusalOf(*reply); !refusal.empty()) {
      console.printLine(refusal);
      continue;
    }
    if (reply->empty()) break;
    noteByteReadAsComma(console, *reply);
    set.responses[static_cast<std::size_t>(firstRow + typed)] = {
        std::move(*reply), std::string(kNewTally)};
    ++typed;
  }
  set.responses[static_cast<std::size_t>(firstRow + typed)] = {
      std::string(kOtherResponse), std::string(kNewTally)};
  return typed + 1;
}

}  // namespace

std::optional<QuestionSet> enterQuestions(Console& console) {
  QuestionSet set;
  int nextRow = 1;
  for (int q = 1;; ++q) {
    console.printText("This is Question #");
    console.printNumberLine(static_cast<unsigned>(q));
    console.printLine("");
    console.printLine("Enter the context of your Question (ENTER to end)");
    std::optional<std::string> text = console.askText(">>> ");
    for (std::string_view refusal;
         text && !(refusal = refusalOf(*text)).empty();
         text = console.askText(">>> ")) {
      console.printLine(refusal);
    }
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
    noteByteReadAsComma(console, question.text);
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
    console.printStoredLine(question.text);
    unsigned r = 0;
    for (const Response& response : responses) {
      console.printText("Response #");
      console.printNumber(++r);
      console.printText(">>> ");
      console.printStoredLine(response.text);
    }
    return console.askText(kPressEnter).has_value();
  });
}

namespace {

// The step of question entry over the selected slot of `context`: the
// question file replaced by `write`, making the bytes `intended`, then the
// user file emptied, each of them itself and no other protected file.
void addSlotFiles(GuardedStep& step, RunContext& context,
                  GuardedStep::Write write = {}, std::string intended = {}) {
  const int slot = context.selectedSlot;
  using Role = SlotFile::Role;
  FileSystem& fileSystem = *context.fileSystem;
  const SurveySlot& record = context.catalog.slot(slot);
  SlotFile questionFile = slotFile(fileSystem, record, slot,
                                   Role::kQuestionFile, SlotUse::kWritten);
  SlotFile userFile =
      slotFile(fileSystem, record, slot, Role::kUserFile, SlotUse::kWritten);
  step.replace(std::move(questionFile.name), std::move(questionFile.exempt),
               std::move(write), std::move(intended));
  step.empty(std::move(userFile.name), std::move(userFile.exempt));
}

}  // namespace

std::vector<std::string> questionEntryRefusals(RunContext& context) {
  const int slot = context.selectedSlot;
  GuardedStep step(*context.fileSystem, *context.clock,
                   SnapshotKind::kQuestionsReplaced, slot,
                   context.loadedRecord(slot), "");
  addSlotFiles(step, context);
  return step.check();
}

namespace {

// Shows why the set was not written and where it is kept, or why it could
// not be kept. Returns false when the input ended at a notice.
bool showNotWritten(Console& console, const StepOutcome& outcome) {
  const std::string& line = outcome.status.message();
  if (!outcome.intendedStatus.ok()) {
    return showNotice(console, line + ": the questions are not written") &&
           showNotice(console, outcome.intendedStatus.message() +
                                   ": the questions typed are lost");
  }
  return showNotice(console, line +
                                 ": the questions typed are kept in "
                                 "snapshot " +
                                 std::to_string(outcome.intended));
}

}  // namespace

ScreenState runQuestionEntry(Console& console, RunContext& context) {
  console.clearScreen();
  const int slot = context.selectedSlot;
  const std::string questionFile =
      slotFileNames(context.catalog.slot(slot).baseName).questionFile;
  FileSystem& fileSystem = *context.fileSystem;
  // A question file that stands for another protected file is not made
  // through: a dangling link would create the file it names. The refusal
  // is shown once the questions are typed, when nothing is written.
  using Kind = ProtectedFile::Kind;
  const ProtectedFile questionFileItself[] = {{Kind::kQuestionFile, slot}};
  if (!protectedFileNamed(fileSystem, questionFile, questionFileItself)) {
    if (Status status = ensureExistsWithLine(fileSystem, questionFile);
        !status.ok()) {
      return showFailure(console, status) ? ScreenState::MainMenu
                                          : ScreenState::Exit;
    }
  }
  std::optional<QuestionSet> set = enterQuestions(console);
  if (!set || !reviewQuestions(console, *set)) return ScreenState::Exit;
  // The user file holds the answers to the old questions: the new ones go
  // in only where it can then be emptied, and it is emptied only once they
  // are in place. Whatever stops the writing before then, the typed set
  // is kept, in a snapshot of its own from which a restore writes it.
  GuardedStep step(fileSystem, *context.clock, SnapshotKind::kQuestionsReplaced,
                   slot, context.loadedRecord(slot), "");
  // The record is the one the warning screen saved, which a restore of
  // the typed set then leaves as it is.
  step.keepIntended(context.catalog.slot(slot));
  addSlotFiles(
      step, context,
      [&] { return writeQuestionFile(fileSystem, *set, questionFile); },
      questionFileBytes(*set));
  const StepOutcome outcome = step.run();
  if (!outcome.status.ok() && !outcome.changed) {
    return showNotWritten(console, outcome) ? ScreenState::MainMenu
                                            : ScreenState::Exit;
  }
  return showFailure(console, outcome.status) ? ScreenState::MainMenu
                                              : ScreenState::Exit;
}

}  // namespace survey
