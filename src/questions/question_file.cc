#include "questions/question_file.h"

#include "console/number_text.h"
#include "console/text_file.h"

namespace survey {
namespace {

std::string recordLine(std::string text, std::string_view value) {
  replaceCommas(text);
  text += ',';
  text += value;
  return text;
}

}  // namespace

void replaceCommas(std::string& text) {
  for (char& c : text) {
    if (c == ',') c = kCommaSubstitute;
  }
}

Status writeQuestionFile(FileSystem& fileSystem, const QuestionSet& set,
                         std::string_view name) {
  TextFile file = TextFile::openForReplacing(fileSystem, name);
  file.writeNumberLine(static_cast<unsigned>(set.questionCount));
  std::size_t row = 1;
  for (int k = 1; k <= set.questionCount; ++k) {
    const Question& question = set.questions[static_cast<std::size_t>(k)];
    file.writeLine(
        recordLine(question.text, numberText(question.responseCount)));
    std::size_t count = question.responseCount;
    for (std::size_t r = row; r < row + count; ++r) {
      const Response& response = set.responses[r];
      file.writeLine(recordLine(response.text, response.tally));
    }
    row += count;
  }
  return file.close();
}

Status emptyUserFile(FileSystem& fileSystem, std::string_view name) {
  return TextFile::openForWriting(fileSystem, name).close();
}

}  // namespace survey
