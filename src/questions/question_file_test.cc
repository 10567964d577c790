/*
 * Checks the exact bytes that writeQuestionFile produces, and what remains on disk when a write
 * fails. Each test builds a QuestionSet, mostly through setOf, writes it to an in-memory file
 * system and compares the content of SURVEY01.QST with literal text. A fresh MemoryFileSystem per
 * case keeps files and injected failures from leaking between cases.
 */
#include "questions/question_file.h"

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// Builds a set from questions given as {text, responses typed}.
QuestionSet setOf(
    const std::vector<std::pair<std::string, std::vector<std::string>>>&
        questions) {
  QuestionSet set;
  std::size_t row = 1;
  for (const auto& [text, responses] : questions) {
    // The increment comes first, so the first question lands at index 1 and slot 0 stays unused,
    // as forEachQuestion expects.
    Question& q = set.questions[static_cast<std::size_t>(++set.questionCount)];
    q.text = text;
    // The extra one counts "Other ...", so {"Cat", "Dog"} gives 3 and fills rows 1 to 3; the next
    // question starts at row 4.
    q.responseCount = static_cast<unsigned>(responses.size() + 1);
    for (const std::string& r : responses) set.responses[row++] = {r, "0"};
    set.responses[row++] = {"Other ...", "0"};
  }
  return set;
}

std::string written(MemoryFileSystem& fs, const QuestionSet& set) {
  EXPECT_TRUE(writeQuestionFile(fs, set, "SURVEY01.QST").ok());
  return fs.content("SURVEY01.QST").value_or("<missing>");
}

TEST(QuestionFileTest, WorkedExampleIs88Bytes) {
  MemoryFileSystem fs;
  std::string file = written(
      fs,
      setOf({{"Best pet, cat or dog?", {"Cat", "Dog"}}, {"Any comments", {}}}));
  EXPECT_EQ(file,
            " 2 \r\n"
            "Best pet\xbf cat or dog?, 3\r\n"
            "Cat,0\r\n"
            "Dog,0\r\n"
            "Other ...,0\r\n"
            "Any comments, 1\r\n"
            "Other ...,0\r\n");
  EXPECT_EQ(file.size(), 88u);
}

TEST(QuestionFileTest, EmptySetIsFiveBytes) {
  MemoryFileSystem fs;
  // The old content is longer than the new, so any byte left over from it would break the
  // comparison.
  fs.addFile("SURVEY01.QST", std::string(5000, 'x'));
  EXPECT_EQ(written(fs, QuestionSet{}), " 0 \r\n");
}

TEST(QuestionFileTest, TenQuestionsOfNineResponses) {
  MemoryFileSystem fs;
  std::vector<std::pair<std::string, std::vector<std::string>>> questions;
  for (int q = 1; q <= 10; ++q) {
    questions.push_back(
        {"Q" + std::to_string(q), {"1", "2", "3", "4", "5", "6", "7", "8"}});
  }
  std::string file = written(fs, setOf(questions));
  std::vector<std::string> lines = splitLines(file);
  // One count line plus ten blocks of a question and nine responses: 1 + 10 * 10 = 101, so
  // question k stands at index 10 * (k - 1) + 1.
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines[0], " 10 \r");
  EXPECT_EQ(lines[1], "Q1, 9\r");
  EXPECT_EQ(lines[9], "8,0\r");
  EXPECT_EQ(lines[10], "Other ...,0\r");
  EXPECT_EQ(lines[91], "Q10, 9\r");
  EXPECT_EQ(lines[100], "Other ...,0\r");
}

TEST(QuestionFileTest, TextsGoOutByteForByteButCommas) {
  struct {
    std::string text;
    std::string line;
  } kCases[] = {
      {"a,,b",
       "a\xbf\xbf"
       "b,0"},
      {",", "\xbf,0"},
      {"\xbf already", "\xbf already,0"},
      {"  \"quoted\"  ", "  \"quoted\"  ,0"},
  };
  for (const auto& c : kCases) {
    MemoryFileSystem fs;
    std::string file = written(fs, setOf({{"q", {c.text}}}));
    // Index 2 is the first response, after the count line and the question line.
    EXPECT_EQ(splitLines(file)[2], c.line + "\r") << c.text;
    std::string copy = c.text;
    replaceCommas(copy);
    EXPECT_EQ(copy.size(), c.text.size());
  }
}

TEST(QuestionFileTest, CutOffWriteKeepsTheOldFile) {
  MemoryFileSystem fs;
  std::string old = " 1 \r\nOld, 1\r\nOther ...,0\r\n";
  fs.addFile("SURVEY01.QST", old);
  std::vector<std::pair<std::string, std::vector<std::string>>> questions(
      10, {std::string(200, 'q'), {"r"}});
  fs.failStep(MemoryFileSystem::Step::kWrite, StatusCode::kOther,
              "File too large");
  Status status = writeQuestionFile(fs, setOf(questions), "SURVEY01.QST");
  EXPECT_EQ(status.message(), "Cannot write SURVEY01.QST: File too large");
  EXPECT_EQ(fs.content("SURVEY01.QST"), old);
  // No second name may remain, such as a partly written temporary file.
  EXPECT_EQ(fs.names(), std::vector<std::string>{"SURVEY01.QST"});
}

}  // namespace
}  // namespace survey
