// The question file and the user file of a survey.
#ifndef SURVEY_QUESTIONS_QUESTION_FILE_H_
#define SURVEY_QUESTIONS_QUESTION_FILE_H_

#include <string>
#include <string_view>

#include "files/file_system.h"
#include "files/known_content.h"
#include "questions/question_set.h"

namespace survey {

// The byte that stands for a comma inside a text of the question file.
inline constexpr char kCommaSubstitute = '\xBF';

// Replaces each comma of `text` by the comma substitute, in place; the
// length and every other byte stay as they were.
void replaceCommas(std::string& text);

// Replaces the whole content of the question file `name` with `set`: the
// question count as a number item; then for each question its text and
// ", N" (its response count), and one line per response with its text and
// ",0". Commas in texts are written as the comma substitute. The old file
// stays as it was until the new one is complete, and stays so on failure.
// With `onlyIfStill`, the new file takes the old one's place only if it
// still holds those bytes (TextReplacement::replaceOnlyIfStill), else the
// failure is kChangedElsewhere.
Status writeQuestionFile(FileSystem& fileSystem, const QuestionSet& set,
                         std::string_view name,
                         const KnownContent* onlyIfStill = nullptr);

// The bytes that writeQuestionFile writes for `set`.
std::string questionFileBytes(const QuestionSet& set);

}  // namespace survey

#endif  // SURVEY_QUESTIONS_QUESTION_FILE_H_
