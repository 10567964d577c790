// The questions and responses of one survey while they are authored.
#ifndef SURVEY_QUESTIONS_QUESTION_SET_H_
#define SURVEY_QUESTIONS_QUESTION_SET_H_

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace survey {

// At most ten questions, each with at most eight typed responses and the
// fixed response "Other ..." after them.
inline constexpr int kMaxQuestions = 10;
inline constexpr int kMaxTypedResponses = 8;
inline constexpr int kResponseRows = 200;
inline constexpr std::string_view kOtherResponse = "Other ...";
inline constexpr std::string_view kNewTally = "0";

struct Question {
  std::string text;            // Never empty.
  unsigned responseCount = 0;  // 1 to 9; written as its number text.
};

struct Response {
  std::string text;
  std::string tally;  // "0" when typed; an edit keeps the door's.
};

// Rows are counted from 1; row 0 of each table is never used. A question's
// responses follow those of the question before it with no gap, so a
// question's rows are found by walking the questions from row 1 and adding
// up their response counts.
struct QuestionSet {
  std::array<Question, kMaxQuestions + 1> questions;
  std::array<Response, kResponseRows + 1> responses;
  int questionCount = 0;
};

// Walks questions 1 to `set.questionCount` in order, calling
// `visit(k, question, responses)` with each question's number, the question
// and its response rows. Stops early, returning false, when `visit` returns
// false; returns true after the last question.
template <typename Visit>
bool forEachQuestion(const QuestionSet& set, Visit visit) {
  std::size_t row = 1;
  for (int k = 1; k <= set.questionCount; ++k) {
    const Question& question = set.questions[static_cast<std::size_t>(k)];
    std::span<const Response> responses(set.responses.data() + row,
                                        question.responseCount);
    row += question.responseCount;
    if (!visit(k, question, responses)) return false;
  }
  return true;
}

}  // namespace survey

#endif  // SURVEY_QUESTIONS_QUESTION_SET_H_
