/*
 * Writes a question set as lines of text and number parted by a comma, through one shared routine
 * whether the target is a file being replaced or a string in memory, so that both get the same
 * bytes.
 */
#include "questions/question_file.h"

#include "files/text_replacement.h"
#include "text/number_text.h"

namespace survey {
namespace {

// `text` is a copy, so the set keeps its commas. They are replaced before the separator is added,
// or that comma would be replaced too.
std::string recordLine(std::string text, std::string_view value) {
  replaceCommas(text);
  text += ',';
  text += value;
  return text;
}

// The lines of the question file of `set`, into `file`.
void writeQuestions(TextReplacement& file, const QuestionSet& set) {
  file.writeNumberLine(static_cast<unsigned>(set.questionCount));
  forEachQuestion(set, [&file](int, const Question& question,
                               std::span<const Response> responses) {
    file.writeLine(
        recordLine(question.text, numberText(question.responseCount)));
    for (const Response& response : responses) {
      file.writeLine(recordLine(response.text, response.tally));
    }
    return true;
  });
}

}  // namespace

void replaceCommas(std::string& text) {
  for (char& c : text) {
    if (c == ',') c = kCommaSubstitute;
  }
}

Status writeQuestionFile(FileSystem& fileSystem, const QuestionSet& set,
                         std::string_view name,
                         const KnownContent* onlyIfStill) {
  TextReplacement file = TextReplacement::openForReplacing(fileSystem, name);
  if (onlyIfStill != nullptr) file.replaceOnlyIfStill(*onlyIfStill);
  writeQuestions(file, set);
  // The Status of close() has to speak for the opening and the writing as well, since nothing
  // above is checked.
  return file.close();
}

std::string questionFileBytes(const QuestionSet& set) {
  std::string bytes;
  TextReplacement file = TextReplacement::intoBytes(bytes);
  writeQuestions(file, set);
  static_cast<void>(file.close());  // It cannot fail.
  return bytes;
}

}  // namespace survey
