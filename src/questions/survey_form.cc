#include "questions/survey_form.h"

#include <algorithm>

#include "questions/question_file.h"
#include "text/number_text.h"
#include "text/utf8.h"

namespace survey {
namespace {

constexpr std::string_view kDescriptionLabel = "Description:";
constexpr std::string_view kMonoLabel = "MONO bulletin:";
constexpr std::string_view kColorLabel = "COLOR bulletin:";
constexpr std::string_view kQuestionLabel = "Question:";
constexpr std::string_view kResponseLabel = "Response:";
constexpr std::string_view kLastLabel = "Last response (fixed):";
constexpr std::string_view kTallyComment = "# tally:";
// The comments of an earlier reading's faults, at the form's top.
constexpr std::string_view kFaultComment = "#! ";
// The mark after a text that ends in a blank or in the mark itself.
constexpr char kEndMark = '|';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kHeader =
    "# Change the texts after the labels, then save and quit the editor.\n"
    "# Lines that start with # are comments: they are not read.\n"
    "# A text runs from the blank after its label to the end of its line,\n"
    "# commas, blanks and a leading # included. A text that ends in a blank\n"
    "# or in | is written with one | more at its end, which is not part of\n"
    "# it: so an editor that strips blanks at line ends cannot change it.\n"
    "# The description and the bulletin paths may hold no comma.\n"
    "# A question with answers keeps its place and its number of responses:\n"
    "# change its texts only. A question without answers may be changed\n"
    "# freely, or removed where no question after it has answers. A new\n"
    "# question goes at the end: \"Question:\", then up to eight "
    "\"Response:\"\n"
    "# lines; \"Other ...\" follows them. Ten questions at most.\n"
    "# The tallies are shown, not edited: the survey door keeps them.\n"
    "# Saved unchanged, the form changes nothing; emptied, it cancels.\n";

constexpr std::string_view kExample =
    "\n"
    "# This survey has no questions yet. For example (without the #):\n"
    "# Question: Best pet, cat or dog?\n"
    "# Response: Cat\n"
    "# Response: Dog\n";

bool endsInBlankOrMark(std::string_view text) {
  if (text.empty()) return false;
  const char last = text.back();
  return last == ' ' || last == '\t' || last == kEndMark;
}

void addLabelled(std::string& out, std::string_view label,
                 std::string_view text) {
  out += label;
  if (!text.empty()) {
    out += ' ';
    out += text;
    if (endsInBlankOrMark(text)) out += kEndMark;
  }
  out += '\n';
}

std::string plural(const std::string& n, std::string_view one,
                   std::string_view many) {
  return n + " " + std::string(n == "1" ? one : many);
}

std::string answersText(const QuestionRecord& question) {
  return plural(tallySumText(tallyTotal(question)), "answer", "answers");
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::string_view withoutLeadingBlanks(std::string_view line) {
  const std::size_t at = line.find_first_not_of(" \t");
  return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

// The text after `label` on `line`: one blank after the label is the
// separator, and one end mark at its end is dropped.
std::string labelledText(std::string_view line, std::string_view label) {
  std::string_view text = line.substr(label.size());
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.back() == kEndMark) text.remove_suffix(1);
  return std::string(text);
}

// The fault of a record text that SURVEY.DAT cannot hold, or empty.
std::string recordTextFault(std::string_view text, std::string_view what) {
  if (text.find(',') != std::string_view::npos) {
    return std::string(what) +
           " holds a comma, which would split its entry in SURVEY.DAT";
  }
  if (text.find('\r') != std::string_view::npos) {
    return std::string(what) +
           " holds a carriage return, which would split its entry in "
           "SURVEY.DAT";
  }
  if (text.find('\0') != std::string_view::npos) {
    return std::string(what) +
           " holds a NUL byte, which the program's files cannot hold";
  }
  return {};
}

// The fault of a question or response text that the question file cannot
// hold, or empty: a CR would end the line for a reader that ends lines at
// CR, as the survey door does, and a NUL byte would cut the text short.
std::string questionTextFault(std::string_view text) {
  if (text.find('\r') != std::string_view::npos) {
    return "the text holds a carriage return, which would split its line in "
           "the question file";
  }
  if (text.find('\0') != std::string_view::npos) {
    return "the text holds a NUL byte, at which the survey door would cut "
           "it short";
  }
  return {};
}

bool hasHighBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) > 127;
  });
}

bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else if (std::size_t length = utf8SequenceLength(text, i); length != 0) {
      i += length;
    } else {
      return false;
    }
  }
  return true;
}

std::string asciiPart(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 128) out += c;
  }
  return out;
}

// True when `now` differs from `was` only in its bytes above 127: what an
// editor that saves in another character set makes of an unchanged text.
bool reencoded(std::string_view was, std::string_view now) {
  return was != now && (hasHighBytes(was) || hasHighBytes(now)) &&
         asciiPart(was) == asciiPart(now);
}

// The question file's questions in the form's terms.
struct ShownQuestion {
  std::string text;                    // Commas restored.
  std::vector<std::string> responses;  // Typed: all but the last.
  std::optional<std::string> last;     // Commas restored.
};

ShownQuestion shownQuestion(const QuestionRecord& record) {
  ShownQuestion shown;
  shown.text = restoredCommas(record.text);
  for (std::size_t i = 0; i + 1 < record.responses.size(); ++i) {
    shown.responses.push_back(restoredCommas(record.responses[i].text));
  }
  if (!record.responses.empty()) {
    shown.last = restoredCommas(record.responses.back().text);
  }
  return shown;
}

// `typed` as stored: `stored` itself when the text is the one shown.
std::string storedText(const std::string& typed, const std::string* stored) {
  if (stored != nullptr && restoredCommas(*stored) == typed) return *stored;
  std::string text = typed;
  replaceCommas(text);
  return text;
}

}  // namespace

std::string faultLine(const FormFault& fault) {
  if (fault.line == 0) return fault.text;
  return "line " + std::to_string(fault.line) + ": " + fault.text;
}

std::string writeSurveyForm(int slot, const FormRecord& record,
                            const QuestionFileContent& content) {
  std::string out = "# Survey " + std::to_string(slot) +
                    ", as survey-maint edit " + std::to_string(slot) +
                    " wrote it.\n";
  out += kHeader;
  out += '\n';
  addLabelled(out, kDescriptionLabel, record.description);
  addLabelled(out, kMonoLabel, record.monoPath);
  addLabelled(out, kColorLabel, record.colorPath);
  if (content.questions.empty()) {
    out += kExample;
    return out;
  }
  std::size_t k = 0;
  for (const QuestionRecord& question : content.questions) {
    out += "\n# Question " + std::to_string(++k) + ": " +
           answersText(question) + "\n";
    addLabelled(out, kQuestionLabel, restoredCommas(question.text));
    for (std::size_t i = 0; i < question.responses.size(); ++i) {
      const ResponseRecord& response = question.responses[i];
      const bool last = i + 1 == question.responses.size();
      addLabelled(out, last ? kLastLabel : kResponseLabel,
                  restoredCommas(response.text));
      out += std::string(kTallyComment) + " " + std::to_string(response.tally) +
             "\n";
    }
  }
  return out;
}

FormReading readSurveyForm(std::string_view bytes) {
  FormReading form;
  if (bytes.starts_with(kByteOrderMark)) {
    form.byteOrderMark = true;
    bytes.remove_prefix(kByteOrderMark.size());
  }
  form.empty = true;
  bool sawDescription = false, sawMono = false, sawColor = false;
  // Where the last response read stands, for its tally comment.
  bool tallyMayFollow = false;
  std::size_t number = 0;
  auto fault = [&form, &number](std::string text) {
    form.faults.push_back({number, std::move(text)});
  };
  auto record = [&](bool& saw, std::size_t& line, std::string& field,
                    std::string_view label, std::string_view what,
                    std::string text) {
    if (saw) {
      fault("a second " + std::string(label) + " line: the form has one");
      return;
    }
    saw = true;
    line = number;
    if (std::string refusal = recordTextFault(text, what); !refusal.empty()) {
      fault(std::move(refusal));
    }
    field = std::move(text);
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (isBlank(line)) continue;
    const std::string_view body = withoutLeadingBlanks(line);
    if (body.front() == '#') {
      if (tallyMayFollow && body.starts_with(kTallyComment)) {
        form.questions.back().shownTallies.back() =
            wholeNumberIn(body.substr(kTallyComment.size()), " \t");
        form.questions.back().tallyLines.back() = number;
      }
      tallyMayFollow = false;
      continue;
    }
    form.empty = false;
    tallyMayFollow = false;
    if (body.starts_with(kDescriptionLabel)) {
      record(sawDescription, form.descriptionLine, form.record.description,
             kDescriptionLabel, "the description",
             labelledText(body, kDescriptionLabel));
    } else if (body.starts_with(kMonoLabel)) {
      record(sawMono, form.monoLine, form.record.monoPath, kMonoLabel,
             "the MONO bulletin path", labelledText(body, kMonoLabel));
    } else if (body.starts_with(kColorLabel)) {
      record(sawColor, form.colorLine, form.record.colorPath, kColorLabel,
             "the COLOR bulletin path", labelledText(body, kColorLabel));
    } else if (body.starts_with(kQuestionLabel)) {
      FormQuestion question;
      question.text = labelledText(body, kQuestionLabel);
      question.line = number;
      if (question.text.empty()) {
        fault("the question has no text");
      } else if (std::string refusal = questionTextFault(question.text);
                 !refusal.empty()) {
        fault(std::move(refusal));
      }
      form.questions.push_back(std::move(question));
    } else if (body.starts_with(kResponseLabel) ||
               body.starts_with(kLastLabel)) {
      const bool last = body.starts_with(kLastLabel);
      std::string text = labelledText(body, last ? kLastLabel : kResponseLabel);
      if (form.questions.empty()) {
        fault("a response before the first \"Question:\" line");
        continue;
      }
      FormQuestion& question = form.questions.back();
      if (question.last) {
        fault(last ? "a second last response: a question has one"
                   : "a response after the question's last response");
        continue;
      }
      if (std::string refusal = questionTextFault(text); !refusal.empty()) {
        fault(std::move(refusal));
      }
      if (last) {
        question.last = std::move(text);
        question.lastLine = number;
      } else {
        question.responses.push_back(std::move(text));
        question.responseLines.push_back(number);
      }
      question.shownTallies.emplace_back();
      question.tallyLines.push_back(0);
      tallyMayFollow = true;
    } else {
      fault(
          "the line has no label of the form (Description:, MONO "
          "bulletin:, COLOR bulletin:, Question:, Response:); a comment "
          "starts with #");
    }
  }
  if (form.empty) return form;
  number = 0;
  if (!sawDescription) fault("the form has no \"Description:\" line");
  if (!sawMono) fault("the form has no \"MONO bulletin:\" line");
  if (!sawColor) fault("the form has no \"COLOR bulletin:\" line");
  std::stable_sort(
      form.faults.begin(), form.faults.end(),
      [](const FormFault& a, const FormFault& b) { return a.line < b.line; });
  return form;
}

std::string formWithFaults(std::string_view bytes,
                           const std::vector<FormFault>& faults) {
  std::size_t dropped = 0;
  while (bytes.starts_with(kFaultComment)) {
    const std::size_t end = bytes.find('\n');
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    ++dropped;
  }
  std::string out;
  const std::size_t added = faults.size() + 1;
  out += std::string(kFaultComment) +
         "The form was not installed. Mend what these lines name:\n";
  for (FormFault fault : faults) {
    if (fault.line != 0) fault.line = fault.line - dropped + added;
    out += std::string(kFaultComment) + faultLine(fault) + "\n";
  }
  out += bytes;
  return out;
}

bool sameQuestionLayout(const QuestionFileContent& shown,
                        const QuestionFileContent& now) {
  if (shown.questions.size() != now.questions.size()) return false;
  for (std::size_t k = 0; k < shown.questions.size(); ++k) {
    if (shown.questions[k].responses.size() !=
        now.questions[k].responses.size()) {
      return false;
    }
  }
  return true;
}

FormEdit checkSurveyForm(const FormReading& form, const FormRecord& shownRecord,
                         const QuestionFileContent& shown,
                         const QuestionFileContent& now) {
  FormEdit edit;
  edit.faults = form.faults;
  edit.record = form.record;
  std::string encoding = "in another character set";
  if (form.byteOrderMark) {
    encoding = "as UTF-8 with a byte order mark";
  }
  auto checkBytes = [&](const std::string& was, const std::string& text,
                        std::size_t line) {
    if (!reencoded(was, text)) return;
    std::string how = encoding;
    if (!form.byteOrderMark && validUtf8(text)) how = "as UTF-8";
    edit.faults.push_back(
        {line,
         "the text differs from the one stored only in its bytes above "
         "127: the editor saved the form " +
             how + "; save it in the bytes it was given"});
  };
  checkBytes(shownRecord.description, form.record.description,
             form.descriptionLine);
  checkBytes(shownRecord.monoPath, form.record.monoPath, form.monoLine);
  checkBytes(shownRecord.colorPath, form.record.colorPath, form.colorLine);

  std::vector<ShownQuestion> before;
  for (const QuestionRecord& question : shown.questions) {
    before.push_back(shownQuestion(question));
  }
  // The last question with answers: no question before it may go.
  std::size_t lastAnswered = 0;
  for (std::size_t k = 0; k < now.questions.size(); ++k) {
    if (tallyTotal(now.questions[k]) != 0) lastAnswered = k + 1;
  }

  bool questionsChanged = form.questions.size() != before.size();
  std::size_t rows = 0;
  for (std::size_t k = 0; k < form.questions.size(); ++k) {
    const FormQuestion& question = form.questions[k];
    const std::string number = std::to_string(k + 1);
    if (k == static_cast<std::size_t>(kMaxQuestions)) {
      edit.faults.push_back(
          {question.line,
           "a survey holds at most ten questions: this is the eleventh"});
    }
    const bool existing = k < before.size();
    const ShownQuestion* was = existing ? &before[k] : nullptr;
    const QuestionRecord* stored = existing ? &now.questions[k] : nullptr;
    const bool answered = existing && tallyTotal(*stored) != 0;
    const bool sameCount =
        existing && question.responses.size() == was->responses.size();
    if (!existing || question.text != was->text || !sameCount ||
        question.responses != was->responses ||
        (question.last && question.last != was->last)) {
      questionsChanged = true;
    }
    if (answered && !sameCount) {
      edit.faults.push_back(
          {question.line, "question " + number + " has " +
                              answersText(*stored) +
                              ": its responses keep their place; change "
                              "their texts only"});
    } else if (!sameCount && question.responses.size() >
                                 static_cast<std::size_t>(kMaxTypedResponses)) {
      edit.faults.push_back(
          {question.line, "question " + number + " has " +
                              std::to_string(question.responses.size()) +
                              " responses: a question holds at most eight, "
                              "and \"Other ...\" after them"});
    }
    const std::optional<std::string> fixed =
        existing ? was->last : std::optional<std::string>(kOtherResponse);
    if (question.last && question.last != fixed) {
      edit.faults.push_back(
          {question.lastLine,
           fixed ? "the last response of question " + number + " is fixed: \"" +
                       *fixed + "\""
                 : "question " + number + " has no fixed last response"});
    }
    if (existing) {
      checkBytes(was->text, question.text, question.line);
      for (std::size_t r = 0;
           r < std::min(question.responses.size(), was->responses.size());
           ++r) {
        checkBytes(was->responses[r], question.responses[r],
                   question.responseLines[r]);
      }
      // A changed tally comment is ignored, and said so.
      const QuestionRecord& then = shown.questions[k];
      if (sameCount) {
        for (std::size_t r = 0;
             r < question.shownTallies.size() && r < then.responses.size();
             ++r) {
          const std::optional<std::uint64_t>& tally = question.shownTallies[r];
          if (tally && *tally != then.responses[r].tally) {
            edit.notices.push_back(
                {question.tallyLines[r],
                 "a tally is the survey door's to keep: the change "
                 "to " +
                     std::to_string(*tally) +
                     " is ignored (SURVEY.DOC, section 5, says how "
                     "to set one by hand)"});
          }
        }
      }
    }
    rows += question.responses.size() + (fixed ? 1 : 0);
  }
  if (form.questions.size() < lastAnswered) {
    const QuestionRecord& kept = now.questions[lastAnswered - 1];
    edit.faults.push_back(
        {0, "question " + std::to_string(lastAnswered) + " has " +
                answersText(kept) +
                ": it keeps its place, so neither it nor a question before "
                "it may be removed"});
  }
  if (form.questions.empty() && !shown.questions.empty()) {
    edit.faults.push_back(
        {0,
         "the form removes every question: that is a deletion, not an "
         "edit"});
  }
  if (rows > static_cast<std::size_t>(kResponseRows)) {
    edit.faults.push_back({0, "the questions hold " + std::to_string(rows) +
                                  " responses: a survey holds at most " +
                                  std::to_string(kResponseRows)});
  }
  std::stable_sort(
      edit.faults.begin(), edit.faults.end(),
      [](const FormFault& a, const FormFault& b) { return a.line < b.line; });
  edit.questionsChanged = questionsChanged;
  edit.unchanged = !questionsChanged && form.record == shownRecord;
  if (!edit.faults.empty() || !questionsChanged) return edit;

  QuestionSet& set = edit.questions;
  set.questionCount = static_cast<int>(form.questions.size());
  std::size_t row = 1;
  for (std::size_t k = 0; k < form.questions.size(); ++k) {
    const FormQuestion& question = form.questions[k];
    const QuestionRecord* stored =
        k < now.questions.size() ? &now.questions[k] : nullptr;
    // Tallies stay by their place; a question whose number of responses
    // changed had none.
    const bool keepTallies =
        stored != nullptr &&
        stored->responses.size() ==
            question.responses.size() + (stored->responses.empty() ? 0 : 1);
    Question& out = set.questions[k + 1];
    out.text = storedText(question.text, stored ? &stored->text : nullptr);
    std::vector<std::string> texts;
    for (std::size_t r = 0; r < question.responses.size(); ++r) {
      const std::string* was =
          keepTallies ? &stored->responses[r].text : nullptr;
      texts.push_back(storedText(question.responses[r], was));
    }
    if (stored == nullptr) {
      texts.emplace_back(kOtherResponse);
    } else if (!stored->responses.empty()) {
      texts.push_back(stored->responses.back().text);
    }
    out.responseCount = static_cast<unsigned>(texts.size());
    for (std::size_t r = 0; r < texts.size(); ++r, ++row) {
      Response& response = set.responses[row];
      response.text = std::move(texts[r]);
      response.tally = keepTallies ? std::to_string(stored->responses[r].tally)
                                   : std::string(kNewTally);
    }
  }
  return edit;
}

}  // namespace survey
