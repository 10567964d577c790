// The question file reader and the show command on arbitrary bytes as
// SURVEY01.QST, on the in-memory file system: the reader keeps its counts
// to the lines present, what it read writes back in the file's format and
// reads again the same; `show 1 --csv` gives exactly the responses read,
// as CSV that reads back to the same texts (one above 4 KiB cut, with its
// length) and tallies; `show 1` keeps its
// bars within the width; and no form of show writes a file.
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/survey_catalog.h"
#include "commands/command_line.h"
#include "fuzz_check.h"
#include "questions/question_file_reader.h"
#include "test_support.h"

namespace survey::fuzz {
namespace {

// The file's format written from what was read, with the counts of the
// lines read.
std::string written(const QuestionFileContent& content) {
  std::string out = " " + std::to_string(content.questions.size()) + " \r\n";
  for (const QuestionRecord& question : content.questions) {
    out += question.text + ", " + std::to_string(question.responses.size()) +
           "\r\n";
    for (const ResponseRecord& response : question.responses) {
      out += response.text + "," + std::to_string(response.tally) + "\r\n";
    }
  }
  return out;
}

// Reads CSV as RFC 4180 gives it, rows ended by CR LF; fails the check on
// anything else.
std::vector<std::vector<std::string>> csvRows(std::string_view csv) {
  std::vector<std::vector<std::string>> rows;
  std::size_t i = 0;
  while (i < csv.size()) {
    std::vector<std::string>& row = rows.emplace_back();
    for (;;) {
      std::string field;
      if (i < csv.size() && csv[i] == '"') {
        for (++i;; ++i) {
          FUZZ_CHECK(i < csv.size());
          if (csv[i] == '"') {
            if (i + 1 < csv.size() && csv[i + 1] == '"') {
              field += '"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          field += csv[i];
        }
      } else {
        while (i < csv.size() && csv[i] != ',' && csv[i] != '\r') {
          FUZZ_CHECK(csv[i] != '"' && csv[i] != '\n');
          field += csv[i++];
        }
      }
      row.push_back(field);
      FUZZ_CHECK(i < csv.size());
      if (csv[i] == ',') {
        ++i;
        continue;
      }
      FUZZ_CHECK(csv.substr(i, 2) == "\r\n");
      i += 2;
      break;
    }
  }
  return rows;
}

// Checks that `field` is the stored text `stored` as show gives it: whole
// up to kLongestText bytes, commas restored; a longer one cut, its first
// bytes (at most kLongestText), then "... (N bytes)".
void checkShownText(const std::string& field, const std::string& stored) {
  const std::string whole = restoredCommas(stored);
  if (stored.size() <= kLongestText) {
    FUZZ_CHECK(field == whole);
    return;
  }
  const std::string tail = "... (" + std::to_string(stored.size()) + " bytes)";
  FUZZ_CHECK(field.size() >= tail.size() && field.ends_with(tail));
  const std::size_t head = field.size() - tail.size();
  FUZZ_CHECK(head <= kLongestText &&
             whole.compare(0, head, field, 0, head) == 0);
}

int runShow(MemoryFileSystem& files, std::vector<std::string_view> arguments,
            RecordingOutput& output) {
  CommandContext context{files, output};
  std::vector<std::string> before = files.names();
  int status = runCommandLine(arguments, context);
  FUZZ_CHECK(files.names() == before);
  FUZZ_CHECK(files.calls(MemoryFileSystem::Step::kCreate) == 0);
  FUZZ_CHECK(files.calls(MemoryFileSystem::Step::kEmpty) == 0);
  FUZZ_CHECK(files.calls(MemoryFileSystem::Step::kEnsure) == 0);
  return status;
}

}  // namespace
}  // namespace survey::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace survey;
  using namespace survey::fuzz;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const QuestionFileContent content = parseQuestionFile(bytes);
  std::size_t lineEnds = 0;
  for (char c : bytes) lineEnds += c == '\n';
  FUZZ_CHECK(content.lines <= lineEnds + 1);
  FUZZ_CHECK(content.departureLine <= content.lines + 1);
  FUZZ_CHECK(content.departed() == !content.departure.empty());
  FUZZ_CHECK(content.questions.size() <= content.lines);
  FUZZ_CHECK(content.questions.size() <= content.questionCount);
  for (const QuestionRecord& question : content.questions) {
    FUZZ_CHECK(question.text.find_first_of(",\n") == std::string::npos);
    FUZZ_CHECK(question.responses.size() <= question.responseCount);
    for (const ResponseRecord& response : question.responses) {
      FUZZ_CHECK(response.text.find_first_of(",\n") == std::string::npos);
    }
  }
  if (!content.departed()) {
    FUZZ_CHECK(content.questions.size() == content.questionCount);
    for (const QuestionRecord& question : content.questions) {
      FUZZ_CHECK(question.responses.size() == question.responseCount);
    }
  } else if (!content.questions.empty()) {
    // Stopping at the departure leaves the last question's lines read.
    FUZZ_CHECK(content.departureLine > 1);
  }

  // What was read, written back in the format, reads again the same.
  const std::string again = written(content);
  const QuestionFileContent reread = parseQuestionFile(again);
  FUZZ_CHECK(!reread.departed());
  FUZZ_CHECK(reread.questions.size() == content.questions.size());
  for (std::size_t k = 0; k < content.questions.size(); ++k) {
    FUZZ_CHECK(reread.questions[k].text == content.questions[k].text);
    FUZZ_CHECK(reread.questions[k].responses == content.questions[k].responses);
  }
  if (!content.departed() && content.lines > 0) {
    FUZZ_CHECK(reread.questionCount == content.questionCount);
  }

  MemoryFileSystem files;
  files.addFile(kCatalogFileName, emptyCatalogFile());
  files.addFile("SURVEY01.QST", bytes);
  const int expected = content.departed() ? kCommandFailed : kCommandDone;

  RecordingOutput csv;
  FUZZ_CHECK(runShow(files, {"show", "1", "--csv"}, csv) == expected);
  FUZZ_CHECK(csv.error.empty() == !content.departed());
  std::vector<std::vector<std::string>> rows = csvRows(csv.out);
  FUZZ_CHECK(!rows.empty());
  FUZZ_CHECK(rows[0] ==
             (std::vector<std::string>{"question", "question_text", "response",
                                       "response_text", "tally"}));
  std::size_t row = 1;
  for (std::size_t k = 0; k < content.questions.size(); ++k) {
    const QuestionRecord& question = content.questions[k];
    for (std::size_t r = 0; r < question.responses.size(); ++r, ++row) {
      FUZZ_CHECK(row < rows.size());
      const std::vector<std::string>& fields = rows[row];
      FUZZ_CHECK(fields.size() == 5);
      FUZZ_CHECK(fields[0] == std::to_string(k + 1));
      checkShownText(fields[1], question.text);
      FUZZ_CHECK(fields[2] == std::to_string(r + 1));
      checkShownText(fields[3], question.responses[r].text);
      FUZZ_CHECK(fields[4] == std::to_string(question.responses[r].tally));
    }
  }
  FUZZ_CHECK(row == rows.size());

  // The width from the first byte, 1 to 256 columns.
  RecordingOutput shown;
  shown.columns = size > 0 ? data[0] + 1 : 80;
  shown.terminal = size > 1 && (data[1] & 1) != 0;
  shown.colour = shown.terminal;
  FUZZ_CHECK(runShow(files, {"show", "1"}, shown) == expected);
  std::size_t start = 0;
  while (start < shown.out.size()) {
    std::size_t end = shown.out.find('\n', start);
    FUZZ_CHECK(end != std::string::npos);
    std::string_view line(shown.out.data() + start, end - start);
    if (line.rfind("     ", 0) == 0 && line.find('#') != std::string::npos) {
      FUZZ_CHECK(line.size() < static_cast<std::size_t>(shown.columns));
    }
    if (shown.terminal) {
      for (char c : line) {
        FUZZ_CHECK(c == '\x1b' || c == '\t' ||
                   static_cast<unsigned char>(c) >= 0x20);
      }
    }
    start = end + 1;
  }

  RecordingOutput overview;
  FUZZ_CHECK(runShow(files, {"show"}, overview) == expected);
  return 0;
}
