// The form of survey-maint edit on arbitrary bytes, and `edit 1 -` with
// them as standard input, on the in-memory file system over a survey with
// answers: every fault is a line of its own with a line of the form, the
// form the program writes reads back unchanged, the tallies of the
// answered questions stay where they were, and the user file is never
// touched.
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/survey_catalog.h"
#include "commands/command_line.h"
#include "fuzz_check.h"
#include "questions/question_file_reader.h"
#include "questions/survey_form.h"
#include "test_support.h"

namespace survey::fuzz {
namespace {

constexpr std::string_view kQuestions =
    " 3 \r\nBest pet\xbf cat or dog?, 3\r\nCat,10\r\nDog,4\r\nOther ...,0\r\n"
    "Caf\x82, 2\r\n\xbf,0\r\nOther ...,0\r\nAny comments, 1\r\nOther ...,2"
    "\r\n";
constexpr std::string_view kUserFile = "7,1,2\r\n";

void checkLines(const std::vector<FormFault>& faults, std::size_t lines) {
  for (const FormFault& fault : faults) {
    FUZZ_CHECK(!fault.text.empty());
    FUZZ_CHECK(fault.text.find('\n') == std::string::npos);
    FUZZ_CHECK(fault.line <= lines);
  }
}

}  // namespace
}  // namespace survey::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace survey;
  using namespace survey::fuzz;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // A line ends in LF, CR LF or a lone CR, as the form is read.
  std::size_t lines = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    lines +=
        bytes[i] == '\n' ||
        (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
  }

  const QuestionFileContent shown = parseQuestionFile(kQuestions);
  const FormRecord record{"Favorite food", "e:\\M01.BBS", "None"};
  const FormReading form = readSurveyForm(bytes);
  checkLines(form.faults, lines);
  const FormEdit edit = checkSurveyForm(form, record, shown, shown);
  checkLines(edit.faults, lines);
  checkLines(edit.notices, lines);
  if (form.empty) FUZZ_CHECK(form.faults.empty());
  if (edit.faults.empty() && edit.questionsChanged) {
    // Each question with answers keeps its tallies where they were.
    FUZZ_CHECK(edit.questions.questionCount >= 3);
    const Question& first = edit.questions.questions[1];
    FUZZ_CHECK(first.responseCount == 3);
    FUZZ_CHECK(edit.questions.responses[1].tally == "10");
    FUZZ_CHECK(edit.questions.responses[2].tally == "4");
    FUZZ_CHECK(edit.questions.questionCount <= kMaxQuestions);
  }

  // The form written from what the edit would install reads back as
  // unchanged against it.
  MemoryFileSystem files;
  files.addFile(kCatalogFileName,
                catalogFile({catalogLine(record.description, record.monoPath,
                                         record.colorPath)}));
  files.addFile("SURVEY01.QST", kQuestions);
  files.addFile("SURVEY01.USR", kUserFile);
  RecordingOutput output;
  FakeEditor editor(files);
  editor.input = bytes;
  CommandContext context{files, output, systemClock(), editor};
  std::string_view arguments[] = {"edit", "1", "-"};
  const int status = runCommandLine(arguments, context);
  FUZZ_CHECK(status == kCommandDone || status == kCommandFailed);
  FUZZ_CHECK(files.content("SURVEY01.USR") == kUserFile);
  FUZZ_CHECK(output.error.empty() || output.error.back() == '\n');
  QuestionFileContent now;
  FUZZ_CHECK(readQuestionFile(files, "SURVEY01.QST", now).ok());
  FUZZ_CHECK(!now.departed());
  if (status == kCommandFailed) FUZZ_CHECK(now == shown);
  SurveyCatalog catalog;
  FUZZ_CHECK(readCatalog(files, catalog).ok());
  const FormRecord after{catalog.slot(1).description, catalog.slot(1).monoPath,
                         catalog.slot(1).colorPath};
  const FormReading again = readSurveyForm(writeSurveyForm(1, after, now));
  const FormEdit same = checkSurveyForm(again, after, now, now);
  FUZZ_CHECK(same.faults.empty());
  FUZZ_CHECK(same.unchanged);
  return 0;
}
