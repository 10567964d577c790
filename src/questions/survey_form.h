// The form of one survey as survey-maint edit writes it for the operator's
// editor and reads it back: the record's texts and the question file's
// questions and responses, one text a line after its label, the tallies
// shown beside them. Pure functions over bytes; the command that opens
// the editor and installs the result is in commands/edit_command.cc, the
// layout in docs/SURVEY.DOC.
#ifndef SURVEY_QUESTIONS_SURVEY_FORM_H_
#define SURVEY_QUESTIONS_SURVEY_FORM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "questions/question_file_reader.h"
#include "questions/question_set.h"

namespace survey {

// The record of a slot as the form shows it: description, MONO and COLOR
// path, byte for byte as SURVEY.DAT holds them.
struct FormRecord {
  std::string description;
  std::string monoPath;
  std::string colorPath;

  bool operator==(const FormRecord&) const = default;
};

// One question of a form read back. Texts are as the operator reads them:
// a stored comma substitute is a comma.
struct FormQuestion {
  std::string text;
  std::size_t line = 0;  // Of its "Question:" line, counted from 1.
  std::vector<std::string> responses;  // The typed responses, in order.
  std::vector<std::size_t> responseLines;
  // The fixed last response, where the form gives one.
  std::optional<std::string> last;
  std::size_t lastLine = 0;
  // The tally each response's comment line shows, in the order of
  // `responses` and then `last`, where the line is there.
  std::vector<std::optional<std::uint64_t>> shownTallies;
  std::vector<std::size_t> tallyLines;  // Of those comment lines.
};

// One line of a form that keeps it from being installed, or a notice.
struct FormFault {
  std::size_t line = 0;  // Counted from 1; 0 for the form as a whole.
  std::string text;

  bool operator==(const FormFault&) const = default;
};

// "line 12: TEXT", or TEXT alone for line 0.
std::string faultLine(const FormFault& fault);

// What a form read back holds.
struct FormReading {
  // The form holds nothing but comments and blank lines: the edit is
  // cancelled.
  bool empty = false;
  // Not empty when the form cannot be read as text at all (saved as
  // UTF-16): the one line that says so; nothing else is read.
  std::string unreadable;
  bool byteOrderMark = false;  // A leading UTF-8 byte order mark was dropped.
  FormRecord record;
  // The lines of the description and the two paths, counted from 1.
  std::size_t descriptionLine = 0, monoLine = 0, colorLine = 0;
  std::vector<FormQuestion> questions;
  // Where it departs from the form's layout or a text may not be stored.
  std::vector<FormFault> faults;
};

// The form of survey `slot` whose record is `record` and whose question
// file holds `content` (read whole, without departing from its format).
// With no question, the form holds a commented example.
std::string writeSurveyForm(int slot, const FormRecord& record,
                            const QuestionFileContent& content);

// Reads `bytes`, a form as the editor saved it: a leading byte order mark
// and a last byte 0x1A are dropped, a line ends in LF, CR LF or a lone CR,
// a last line may lack its end. Never fails: every fault is a line of
// `faults`.
FormReading readSurveyForm(std::string_view bytes);

// A form that did not pass, as it is opened again.
struct ReopenedForm {
  // The form with the faults as comments (#!) at its top, in place of
  // those an earlier reading put there, in the form's own line ends.
  std::string bytes;
  // The faults, each numbered by where its line stands in `bytes`.
  std::vector<FormFault> faults;
};
ReopenedForm reopenedForm(std::string_view bytes,
                          const std::vector<FormFault>& faults);

// What a form comes to against the question file it was written from.
struct FormEdit {
  std::vector<FormFault> faults;  // Any: nothing is installed.
  // Changed tallies, ignored; and, when the form passes, the note under
  // each text it installs that holds the byte BF.
  std::vector<FormFault> notices;
  // Nothing differs from what the form was written from.
  bool unchanged = false;
  FormRecord record;
  bool questionsChanged = false;  // The question file is to be written.
  QuestionSet questions;          // Its new content, tallies included.
};

// Checks `form` against `shownRecord` and `shown`, the record and the
// question file it was written from, and builds the new question file
// with the tallies of `now`, the question file as it is at install time
// (which must hold the questions and response counts of `shown`): a text
// may change anywhere, but not to the stored bytes in another character
// set; a question with answers (in `now`) keeps its place, its number of
// responses and their order; a question without answers may be changed
// freely and removed or moved where no later one has answers; a question
// may be added at the end with up to eight typed responses, ten questions
// at most.
FormEdit checkSurveyForm(const FormReading& form, const FormRecord& shownRecord,
                         const QuestionFileContent& shown,
                         const QuestionFileContent& now);

// Applies `edit`, made from a form written from `shownRecord` and `shown`,
// as a change to what the files hold now, `nowRecord` and `now` (as many
// questions and responses as `shown`): a field or text the form left as
// shown takes the value it has now, one the form changed keeps the form's.
// Returns what was changed both in the form and meanwhile, to other bytes,
// each named ("the description", "question 2", "response 1 of question
// 2"), and "the questions" when texts changed meanwhile and the form
// changed how many questions or responses there are; `edit` is then left
// as it was.
std::vector<std::string> applyOverMeanwhile(FormEdit& edit,
                                            const FormRecord& shownRecord,
                                            const QuestionFileContent& shown,
                                            const FormRecord& nowRecord,
                                            const QuestionFileContent& now);

// True when `now` holds as many questions as `shown`, with as many
// responses each: only its tallies may differ.
bool sameQuestionLayout(const QuestionFileContent& shown,
                        const QuestionFileContent& now);

}  // namespace survey

#endif  // SURVEY_QUESTIONS_SURVEY_FORM_H_
