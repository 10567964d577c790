#include "questions/survey_form.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace survey {

void PrintTo(const FormFault& fault, std::ostream* out) {
  *out << "{" << fault.line << ", \"" << fault.text << "\"}";
}

namespace {

// Each reopening puts its own faults at the top in place of the last
// ones, numbered by the lines of the form as it is reopened.
TEST(SurveyFormTest, FaultsAtTheTopReplaceTheLastOnesAndNumberTheNewForm) {
  const std::string saved =
      "Description: D\nMONO bulletin: m\nCOLOR bulletin: c\nQuestion:\n";
  FormReading form = readSurveyForm(saved);
  ASSERT_EQ(form.faults, (std::vector<FormFault>{{4,
                                                  "the question has no "
                                                  "text"}}));
  const std::string once = reopenedForm(saved, form.faults).bytes;
  EXPECT_EQ(once,
            "#! The form was not installed. Mend what these lines name:\n"
            "#! line 6: the question has no text\n" +
                saved);
  form = readSurveyForm(once + "Response: r\nx\n");
  ASSERT_EQ(form.faults.size(), 2u);
  EXPECT_EQ(form.faults[0].line, 6u);
  EXPECT_EQ(form.faults[1].line, 8u);
  const std::string twice =
      reopenedForm(once + "Response: r\nx\n", form.faults).bytes;
  EXPECT_EQ(twice.substr(0, twice.find("Description: D")),
            "#! The form was not installed. Mend what these lines name:\n"
            "#! line 7: the question has no text\n"
            "#! line 9: the line has no label of the form (Description:, "
            "MONO bulletin:, COLOR bulletin:, Question:, Response:); a "
            "comment starts with #\n");
  EXPECT_EQ(readSurveyForm(twice).faults[0].line, 7u);
}

// Forms checked against the question file they were written from.
class FormCheckTest : public testing::Test {
 protected:
  // Two questions, both answered: 14 answers to the first, 2 to the second.
  static constexpr std::string_view kAnswered =
      " 2 \r\nBest pet\xbf cat or dog?, 3\r\nCat,10\r\nDog,4\r\nOther ...,0\r\n"
      "Any comments, 1\r\nOther ...,2\r\n";

  // The form of `file`, whose record is a fixed one.
  std::string formOf(std::string_view file) {
    content_ = parseQuestionFile(file);
    return writeSurveyForm(2, record_, content_);
  }

  // `form` read and checked against the file the last formOf wrote it of.
  FormEdit check(std::string_view form) {
    return checkSurveyForm(readSurveyForm(form), record_, content_, content_);
  }

  // The line of `form`, counted from 1, that is `text`; 0 for none.
  static std::size_t lineOf(std::string_view form, std::string_view text) {
    std::size_t number = 1;
    for (std::size_t at = 0; at < form.size(); ++number) {
      const std::size_t end = std::min(form.find('\n', at), form.size());
      if (form.substr(at, end - at) == text) return number;
      at = end + 1;
    }
    return 0;
  }

  // `form` with each whole line of `changes` replaced ("" removes it); a
  // pair of a line and "<>" with the next line swaps the two.
  static std::string changed(
      std::string form,
      const std::vector<std::pair<std::string, std::string>>& changes) {
    for (const auto& [from, to] : changes) {
      const std::size_t at = form.find("\n" + from + "\n");
      EXPECT_NE(at, std::string::npos) << from;
      if (at == std::string::npos) continue;
      form.replace(at + 1, from.size() + 1, to.empty() ? "" : to + "\n");
    }
    return form;
  }

  FormRecord record_{"Favorite food", "M02.BBS", "C02.CLR"};
  QuestionFileContent content_;
};

// A moved response or question of an answered question would put its
// callers' answers under another text: refused, naming the question, at
// the line that moved. Any other change of a text, or of a tally comment,
// is not a move.
TEST_F(FormCheckTest, AMoveWithinOrOfAnAnsweredQuestionIsRefused) {
  // Question 1 has no answers, question 2 has two.
  constexpr std::string_view kSecondAnswered =
      " 2 \r\nFirst, 2\r\nx,0\r\nOther ...,0\r\nSecond, 2\r\ny,2\r\n"
      "Other ...,0\r\n";
  struct {
    const char* name;
    std::string_view file;
    std::vector<std::pair<std::string, std::string>> changes;
    std::string at;     // The line the fault names, as it stands changed.
    std::string fault;  // Empty: the form passes.
  } kCases[] = {
      {"two response texts swapped",
       kAnswered,
       {{"Response: Cat", "Response: Dog@"},
        {"Response: Dog", "Response: Cat"},
        {"Response: Dog@", "Response: Dog"}},
       "Response: Dog",
       "question 1 has 14 answers: response 1 holds the text of response 2, "
       "moved: its responses keep their place; change their texts only"},
      {"a response block moved, its tally with it",
       kAnswered,
       {{"Response: Cat", ""},
        {"# tally: 10", ""},
        {"# tally: 4", "# tally: 4\nResponse: Cat\n# tally: 10"}},
       "Response: Dog",
       "question 1 has 14 answers: response 1 holds the text of response 2, "
       "moved: its responses keep their place; change their texts only"},
      {"the tally comments moved alone",
       kAnswered,
       {{"# tally: 10", "# tally: 4@"},
        {"# tally: 4", "# tally: 10"},
        {"# tally: 4@", "# tally: 4"}},
       "# tally: 4",
       "question 1 has 14 answers: the tally under response 1 is that of "
       "response 2, moved: its responses keep their place; change their "
       "texts only"},
      {"two answered questions swapped",
       kAnswered,
       {{"Question: Best pet, cat or dog?", "Question: Any comments@"},
        {"Question: Any comments", "Question: Best pet, cat or dog?"},
        {"Question: Any comments@", "Question: Any comments"}},
       "Question: Any comments",
       "question 1 has 14 answers: the form gives it the text of question 2; "
       "it keeps its place, so no question before it may be removed or "
       "moved"},
      {"an unanswered question removed and one added at the end",
       kSecondAnswered,
       {{"Question: First", ""},
        {"Response: x", ""},
        {"Last response (fixed): Other ...", ""},
        {"# tally: 2", "# tally: 2\nQuestion: Third\nResponse: z"}},
       "Question: Second",
       "question 2 has 2 answers: the form moves it to question 1; it keeps "
       "its place, so no question before it may be removed or moved"},
      {"a response renamed to a text that stands beside it",
       kAnswered,
       {{"Response: Cat", "Response: Dog"}},
       "",
       ""},
      {"the responses of a question without answers swapped",
       " 1 \r\nQ, 3\r\na,0\r\nb,0\r\nOther ...,0\r\n",
       {{"Response: a", "Response: b@"},
        {"Response: b", "Response: a"},
        {"Response: b@", "Response: b"}},
       "",
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string form = changed(formOf(c.file), c.changes);
    const FormEdit edit = check(form);
    if (c.fault.empty()) {
      EXPECT_EQ(edit.faults, std::vector<FormFault>{});
      EXPECT_TRUE(edit.questionsChanged);
    } else {
      ASSERT_FALSE(edit.faults.empty());
      EXPECT_EQ(edit.faults.front(), (FormFault{lineOf(form, c.at), c.fault}))
          << testing::PrintToString(edit.faults);
    }
  }
  // A tally comment changed to no response's tally is a notice.
  const FormEdit edit =
      check(changed(formOf(kAnswered), {{"# tally: 4", "# tally: 400"}}));
  EXPECT_TRUE(edit.faults.empty());
  ASSERT_EQ(edit.notices.size(), 1u);
  EXPECT_TRUE(edit.notices[0].text.starts_with(
      "a tally is the survey door's to keep: the change to 400 is ignored"));
}

// A text whose bytes above 127 are the stored ones converted between an
// eight-bit character set and UTF-8 was re-encoded by the editor, whatever
// else changed; any other change of those bytes is the operator's.
TEST_F(FormCheckTest, ATextReencodedByTheEditorIsRefusedNamingTheEncoding) {
  struct {
    const char* name;
    std::string stored, typed;
    std::string fault;  // A part of it; empty: it installs.
  } kCases[] = {
      {"code page 437 saved as UTF-8", "Caf\x82", "Caf\xc3\xa9",
       "converted from code page 437 to UTF-8: the editor saved the form as "
       "UTF-8; save it in the bytes it was given"},
      {"the same, with a text added", "Caf\x82", "Caf\xc3\xa9 au lait",
       "from code page 437 to UTF-8"},
      {"Latin-1 saved as UTF-8, a text added", "Caf\xe9", "Caf\xc3\xa9 au lait",
       "from Latin-1 to UTF-8"},
      {"code page 1252 saved as UTF-8", "5 \x80", "5 \xe2\x82\xac",
       "from code page 1252 to UTF-8"},
      {"UTF-8 saved as Latin-1", "Caf\xc3\xa9", "Caf\xe9!",
       "from UTF-8 to Latin-1: the editor saved the form as Latin-1"},
      {"a replacement character for a byte that is no UTF-8", "Caf\x82",
       "Caf\xef\xbf\xbd",
       "the text holds the replacement character (EF BF BD) where the "
       "stored text holds a byte that is no UTF-8"},
      {"UTF-8 e acute to e grave", "Caf\xc3\xa9", "Caf\xc3\xa8", ""},
      {"UTF-8 e circumflex to e grave", "Cr\xc3\xaape", "Cr\xc3\xa8pe", ""},
      {"code page 437 a umlaut to a grave", "\x84", "\x85", ""},
      {"a replacement character typed in UTF-8", "Caf\xc3\xa9",
       "Caf\xef\xbf\xbd", ""},
      {"letters above 127 added to a text of none", "Cafe", "Caf\xc3\xa9", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string form =
        changed(formOf(" 1 \r\n" + c.stored + ", 1\r\nOther ...,0\r\n"),
                {{"Question: " + c.stored, "Question: " + c.typed}});
    const FormEdit edit = check(form);
    if (c.fault.empty()) {
      EXPECT_EQ(edit.faults, std::vector<FormFault>{});
      EXPECT_EQ(edit.questions.questions[1].text, c.typed);
    } else {
      ASSERT_EQ(edit.faults.size(), 1u);
      EXPECT_EQ(edit.faults[0].line, lineOf(form, "Question: " + c.typed));
      EXPECT_NE(edit.faults[0].text.find(c.fault), std::string::npos)
          << edit.faults[0].text;
    }
  }
  // The record's texts too; a form saved with a byte order mark says so.
  const std::string form =
      changed(formOf(kAnswered),
              {{"Description: Favorite food", "Description: Caf\xc3\xa9"}});
  record_.description = "Caf\x82";
  const FormEdit edit = check("\xEF\xBB\xBF" + form);
  ASSERT_EQ(edit.faults.size(), 1u);
  EXPECT_NE(edit.faults[0].text.find(
                "the editor saved the form as UTF-8 with a byte order mark"),
            std::string::npos)
      << edit.faults[0].text;
}

// The form's bytes as the editor saved them: line ends of any kind, a
// last Ctrl-Z, and UTF-16, which is no form at all.
TEST_F(FormCheckTest, AFormIsReadWhateverItsLineEndsAndALastCtrlZ) {
  const std::string form =
      changed(formOf(kAnswered), {{"Response: Dog", "Response: Hound"}});
  auto withEnds = [&form](std::string_view end) {
    std::string out;
    for (char c : form) out += c == '\n' ? std::string(end) : std::string(1, c);
    return out;
  };
  for (const std::string& saved : {withEnds("\r"), withEnds("\r\n"),
                                   form + "\x1a", withEnds("\r") + "\x1a"}) {
    const FormReading reading = readSurveyForm(saved);
    EXPECT_FALSE(reading.empty);
    const FormEdit edit = check(saved);
    EXPECT_EQ(edit.faults, std::vector<FormFault>{});
    EXPECT_EQ(edit.questions.responses[2].text, "Hound");
  }
  // The faults of a form of CR line ends are put at its top in CR too.
  const std::string cr = withEnds("\r");
  const ReopenedForm reopened =
      reopenedForm(cr, {{lineOf(form, "Response: Hound"), "x"}});
  EXPECT_TRUE(reopened.bytes.starts_with(
      "#! The form was not installed. Mend what these lines name:\r#! line " +
      std::to_string(lineOf(form, "Response: Hound") + 2) + ": x\r# Survey 2"))
      << reopened.bytes.substr(0, 120);
  for (std::string_view utf16 :
       {std::string_view("\xff\xfe#\0 \0", 6), std::string_view("#\0 \0S\0", 6),
        std::string_view("\0#\0 ", 4)}) {
    const FormReading reading = readSurveyForm(utf16);
    EXPECT_TRUE(reading.unreadable.starts_with(
        "The form is saved as UTF-16, which the program does not read"))
        << reading.unreadable;
  }
}

// In the form a byte BF is the comma it stands for only where it is no
// part of a UTF-8 letter; a text installed that holds one gets the note
// that question entry gives.
TEST_F(FormCheckTest, AByteBfIsACommaOnlyWhereItIsNoPartOfALetter) {
  struct {
    const char* name;
    std::string stored, shown;
  } kCases[] = {
      {"a letter ending in BF", "\xd0\xbf\xd1\x91\xd1\x81",
       "\xd0\xbf\xd1\x91\xd1\x81"},
      {"a lone BF", "a\xbf b", "a, b"},
      {"BF after a byte that starts no letter", "\xa8\xbf", "\xa8,"},
      {"both", "\xd0\xbf\xbf", "\xd0\xbf,"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string form =
        formOf(" 1 \r\n" + c.stored + ", 1\r\nOther ...,0\r\n");
    EXPECT_NE(lineOf(form, "Question: " + c.shown), 0u) << form;
    // Saved unchanged, it changes nothing; changed elsewhere, the text is
    // written back as stored.
    EXPECT_TRUE(check(form).unchanged);
    const FormEdit edit =
        check(changed(form, {{"Last response (fixed): Other ...", ""}}) +
              "Question: New\n");
    EXPECT_EQ(edit.questions.questions[1].text, c.stored);
  }
  const std::string form =
      formOf(" 1 \r\n\xd0\xbf\xd1\x91\xd1\x81, 1\r\nOther ...,0\r\n");
  const std::string typed = changed(
      form, {{"Question: \xd0\xbf\xd1\x91\xd1\x81",
              "Question: \xd0\xbf\xd1\x91\xd1\x81, \xd0\xba\xd0\xbe\xd1\x82"}});
  const FormEdit edit = check(typed + "Question: a, b\n");
  EXPECT_EQ(edit.questions.questions[1].text,
            "\xd0\xbf\xd1\x91\xd1\x81\xbf \xd0\xba\xd0\xbe\xd1\x82");
  EXPECT_EQ(edit.questions.questions[2].text, "a\xbf b");
  EXPECT_EQ(edit.notices,
            (std::vector<FormFault>{
                {lineOf(typed,
                        "Question: \xd0\xbf\xd1\x91\xd1\x81, "
                        "\xd0\xba\xd0\xbe\xd1\x82"),
                 "Note: this text holds the byte BF, which the survey door "
                 "will read as a comma."}}));
}

}  // namespace
}  // namespace survey
