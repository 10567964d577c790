#include "screens/question_entry.h"

#include <string>
#include <vector>

#include "catalog/protected_files.h"
#include "catalog/slot_names.h"
#include "catalog/snapshot.h"
#include "files/failure_line.h"
#include "questions/question_file.h"
#include "screens/load_catalog.h"
#include "text/letter_case.h"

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

Status slotFilesMayBeWritten(FileSystem& fileSystem, int slot,
                             const std::string& questionFile,
                             const std::string& userFile) {
  using Kind = ProtectedFile::Kind;
  const ProtectedFile questionFileItself[] = {{Kind::kQuestionFile, slot}};
  const ProtectedFile userFileItself[] = {{Kind::kUserFile, slot}};
  if (std::optional<ProtectedFile> named =
          protectedFileNamed(fileSystem, questionFile, questionFileItself)) {
    return Status::failure(
        StatusCode::kOther,
        protectedFileLine(questionFile, *named, "not replaced"));
  }
  if (std::optional<ProtectedFile> named =
          protectedFileNamed(fileSystem, userFile, userFileItself)) {
    return Status::failure(StatusCode::kOther,
                           protectedFileLine(userFile, *named, "not emptied"));
  }
  return mayEmptyWithLine(fileSystem, userFile);
}

std::vector<std::string> questionEntryRefusals(RunContext& context) {
  FileSystem& fileSystem = *context.fileSystem;
  const int slot = context.selectedSlot;
  const auto [questionFile, userFile] =
      slotFileNames(context.catalog.slot(slot).baseName);
  using Kind = ProtectedFile::Kind;
  const ProtectedFile questionFileItself[] = {{Kind::kQuestionFile, slot}};
  const ProtectedFile userFileItself[] = {{Kind::kUserFile, slot}};
  std::vector<std::string> lines;
  if (std::optional<ProtectedFile> named =
          protectedFileNamed(fileSystem, questionFile, questionFileItself)) {
    lines.push_back(protectedFileLine(questionFile, *named, "not replaced"));
  } else if (Status status =
                 lookBeforeStep(fileSystem, questionFile, StepUse::kReplaced);
             !status.ok()) {
    lines.push_back(status.message());
  }
  if (std::optional<ProtectedFile> named =
          protectedFileNamed(fileSystem, userFile, userFileItself)) {
    lines.push_back(protectedFileLine(userFile, *named, "not emptied"));
  } else if (Status status =
                 lookBeforeStep(fileSystem, userFile, StepUse::kEmptied);
             !status.ok()) {
    lines.push_back(status.message());
  } else if (Status emptiable = mayEmptyWithLine(fileSystem, userFile);
             !emptiable.ok()) {
    // Missing, it must still be one that can be made empty.
    lines.push_back(emptiable.message());
  }
  if (!lines.empty()) return lines;
  const std::string files[] = {questionFile, userFile};
  const SurveySlot& record = context.loadedRecord(slot);
  if (!stepDestroysNothing(fileSystem, record, slot, files)) {
    const std::string originals[] = {std::string(kCatalogFileName),
                                     questionFile, userFile};
    if (Status status = snapshotMayBeWritten(fileSystem, originals);
        !status.ok()) {
      lines.push_back(status.message());
    }
  }
  return lines;
}

namespace {

// Keeps the set typed for slot `slot`, which could not be written, in a
// snapshot of its own, from which a restore writes it once the cause is
// mended: the question file it would have written, and the user file
// emptied.
KeptCopy keepTypedSet(RunContext& context, int slot, const QuestionSet& set) {
  const auto [questionFile, userFile] =
      slotFileNames(context.catalog.slot(slot).baseName);
  Snapshot typed;
  typed.kind = SnapshotKind::kNotWritten;
  typed.slot = slot;
  // The record is the one the warning screen saved, which a restore then
  // leaves as it is.
  const SurveySlot& record = context.catalog.slot(slot);
  typed.record = {record.description, record.monoPath, record.colorPath, ""};
  typed.namedMono = record.monoPath;
  typed.namedColor = record.colorPath;
  typed.files = {{questionFile, false, questionFileBytes(set)},
                 {userFile, false, ""}};
  return keepSnapshotOf(*context.fileSystem, *context.clock, std::move(typed),
                        {std::string(kCatalogFileName), questionFile, userFile},
                        "the questions typed are lost");
}

// Shows why the set was not written, `line`, and where it is kept, or why
// it could not be kept. Returns false when the input ended at a notice.
bool showNotWritten(Console& console, const std::string& line,
                    const KeptCopy& typed) {
  if (!typed.status.ok()) {
    return showNotice(console, line + ": the questions are not written") &&
           showNotice(console, typed.status.message());
  }
  return showNotice(console, line +
                                 ": the questions typed are kept in "
                                 "snapshot " +
                                 std::to_string(typed.id));
}

}  // namespace

ScreenState runQuestionEntry(Console& console, RunContext& context) {
  console.clearScreen();
  const int slot = context.selectedSlot;
  const auto [questionFile, userFile] =
      slotFileNames(context.catalog.slot(slot).baseName);
  FileSystem& fileSystem = *context.fileSystem;
  Clock& clock = *context.clock;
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
  // Whatever stops the writing now, the typed set is kept; `replaced`, the
  // snapshot of the old files, then undoes nothing and goes.
  auto notWritten = [&](const std::string& line, unsigned replaced = 0) {
    KeptCopy typed = keepTypedSet(context, slot, *set);
    if (replaced != 0) {
      static_cast<void>(discardSnapshot(fileSystem, replaced));
    }
    return showNotWritten(console, line, typed) ? ScreenState::MainMenu
                                                : ScreenState::Exit;
  };
  // The user file holds the answers to the old questions: the new ones go
  // in only where it can then be emptied, and it is emptied only once they
  // are in place. Nothing is written when either file is refused. The
  // warning screen looked at both already; they may have changed since.
  if (Status refusal =
          slotFilesMayBeWritten(fileSystem, slot, questionFile, userFile);
      !refusal.ok()) {
    return notWritten(refusal.message());
  }
  // The old questions and answers are kept before either is touched.
  const std::string files[] = {questionFile, userFile};
  KeptCopy kept =
      keepSnapshot(fileSystem, clock, SnapshotKind::kQuestionsReplaced, slot,
                   context.loadedRecord(slot), files, true, "");
  if (!kept.status.ok()) return notWritten(kept.status.message());
  Status status = bringSnapshotUpToDate(fileSystem, clock, kept, questionFile);
  if (status.ok()) status = writeQuestionFile(fileSystem, *set, questionFile);
  if (!status.ok()) return notWritten(status.message(), kept.id);
  // Answers the door wrote since the copy are kept before they go.
  status = bringSnapshotUpToDate(fileSystem, clock, kept, userFile);
  if (!status.ok()) {
    return showNotice(console, status.message() + ": not emptied")
               ? ScreenState::MainMenu
               : ScreenState::Exit;
  }
  status = emptyUserFile(fileSystem, userFile);
  if (status.ok()) pruneSnapshots(fileSystem);
  return showFailure(console, status) ? ScreenState::MainMenu
                                      : ScreenState::Exit;
}

}  // namespace survey
