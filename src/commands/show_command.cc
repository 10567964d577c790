#include "commands/show_command.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "catalog/slot_names.h"
#include "catalog/survey_catalog.h"
#include "questions/question_file_reader.h"

namespace survey {
namespace {

// The columns before a response's figures, and between them.
constexpr std::size_t kFigureIndent = 5;
constexpr std::size_t kGap = 2;
constexpr std::size_t kShareWidth = 6;  // "100.0%"

std::string questionFileName(int slot) {
  return slotFileNames(slot).questionFile;
}

std::string userFileName(int slot) { return slotFileNames(slot).userFile; }

// The slot number of a `show N` argument: digits only, 1 to 10; 0 for
// anything else.
int slotArgument(std::string_view text) {
  if (text.empty() || text.size() > 2 ||
      text.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  int n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n >= 1 && n <= kSlotCount ? n : 0;
}

std::string plural(std::uint64_t n, std::string_view one,
                   std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string description(const SurveySlot& slot) {
  return slot.description.empty() ? std::string(kNoDescription)
                                  : slot.description;
}

std::string shownPath(std::string_view path, const CommandContext& context) {
  return path.empty() ? "(empty)" : shownText(path, context);
}

std::string shareText(unsigned tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

std::string departureLine(std::string_view name,
                          const QuestionFileContent& content) {
  return std::string(name) + " departs from its format at line " +
         std::to_string(content.departureLine) + ": " + content.departure +
         "\n";
}

// The size of the file `name` in bytes and lines (a last line without its
// line end counted too), read through to its end.
Status measureFile(FileSystem& fileSystem, std::string_view name,
                   std::uint64_t& bytes, std::uint64_t& lines) {
  bytes = lines = 0;
  std::unique_ptr<ReadableFile> file;
  if (Status status = fileSystem.openForReading(name, file); !status.ok()) {
    return status;
  }
  std::string block(64 * 1024, '\0');
  char last = '\n';
  for (;;) {
    std::size_t got = 0;
    if (Status status = file->read(block.data(), block.size(), got);
        !status.ok()) {
      return status;
    }
    if (got == 0) break;
    bytes += got;
    lines += static_cast<std::uint64_t>(
        std::count(block.begin(), block.begin() + got, '\n'));
    last = block[got - 1];
  }
  if (last != '\n') ++lines;
  return Status();
}

// Reads the catalogue; on failure writes its line and returns false.
bool readCatalogFor(CommandContext& context, SurveyCatalog& catalog) {
  Status status = readCatalog(context.fileSystem, catalog);
  if (status.ok()) return true;
  context.output.writeError(status.message() + "\n");
  return false;
}

// The block of one slot in the overview. Adds a line to `errors` for each
// file that cannot be read or departs from its format.
std::string slotBlock(const SurveyCatalog& catalog, int n,
                      CommandContext& context, std::string& errors) {
  const SurveySlot& slot = catalog.slot(n);
  std::string out = emphasised("Survey " + std::to_string(n) + ":", context);
  out += " " + shownText(description(slot), context) + "\n";
  out += "  MONO bulletin:   " + shownPath(slot.monoPath, context) + "\n";
  out += "  COLOR bulletin:  " + shownPath(slot.colorPath, context) + "\n";

  const std::string questions = questionFileName(n);
  out += "  Question file:   " + questions;
  QuestionFileContent content;
  Status status = readQuestionFile(context.fileSystem, questions, content);
  if (status.code() == StatusCode::kNotFound) {
    out += " does not exist\n";
  } else if (!status.ok()) {
    out += " cannot be read: " + status.message() + "\n";
    errors += "Cannot read " + questions + ": " + status.message() + "\n";
  } else if (content.lines == 0 && !content.departed()) {
    out += ", empty\n";
  } else {
    TallySum sum = 0;
    for (const QuestionRecord& question : content.questions) {
      sum += tallyTotal(question);
    }
    out += ", " + plural(content.questions.size(), "question", "questions") +
           (content.departed() ? " read" : "") + ", tallies adding up to " +
           tallySumText(sum) + "\n";
    if (content.departed()) {
      out += "                   departs from its format at line " +
             std::to_string(content.departureLine) + "\n";
      errors += departureLine(questions, content);
    }
  }

  const std::string user = userFileName(n);
  out += "  User file:       " + user;
  std::uint64_t bytes = 0, lines = 0;
  status = measureFile(context.fileSystem, user, bytes, lines);
  if (status.code() == StatusCode::kNotFound) {
    out += " does not exist\n";
  } else if (!status.ok()) {
    out += " cannot be read: " + status.message() + "\n";
    errors += "Cannot read " + user + ": " + status.message() + "\n";
  } else {
    out += ", " + plural(bytes, "byte", "bytes") + " in " +
           plural(lines, "line", "lines") + "\n";
  }
  return out;
}

int showCatalog(CommandContext& context) {
  SurveyCatalog catalog;
  if (!readCatalogFor(context, catalog)) return kCommandFailed;
  std::string out, errors;
  for (int n = 1; n <= kSlotCount; ++n) {
    if (n > 1) out += "\n";
    out += slotBlock(catalog, n, context, errors);
  }
  context.output.writeOut(out);
  if (errors.empty()) return kCommandDone;
  context.output.writeError(errors);
  return kCommandFailed;
}

// Reads survey `n`'s question file. Returns false, with the line written,
// when it cannot be read; a missing file reads as one without questions,
// and `missing` is set.
bool readSurvey(CommandContext& context, int n, QuestionFileContent& content,
                bool& missing) {
  missing = false;
  const std::string name = questionFileName(n);
  Status status = readQuestionFile(context.fileSystem, name, content);
  if (status.code() == StatusCode::kNotFound) {
    missing = true;
    return true;
  }
  if (status.ok()) return true;
  context.output.writeError("Cannot read " + name + ": " + status.message() +
                            "\n");
  return false;
}

// The figures line of one response: its tally right-aligned in
// `tallyWidth` columns, its share, and a bar of `barWidth` columns at 100%.
std::string figuresLine(std::uint64_t tally, TallySum total,
                        std::size_t tallyWidth, std::size_t barWidth) {
  std::string digits = std::to_string(tally);
  std::string line(kFigureIndent, ' ');
  line.append(tallyWidth - std::min(tallyWidth, digits.size()), ' ');
  line += digits;
  std::string share = shareText(shareInTenths(tally, total));
  line.append(kGap + kShareWidth - share.size(), ' ');
  line += share;
  const std::size_t bar =
      total == 0 ? 0
                 : static_cast<std::size_t>(
                       (static_cast<TallySum>(tally) * barWidth * 2 + total) /
                       (total * 2));
  if (bar > 0) {
    line.append(kGap, ' ');
    line.append(bar, '#');
  }
  line += "\n";
  return line;
}

int showSurvey(CommandContext& context, int n) {
  SurveyCatalog catalog;
  if (!readCatalogFor(context, catalog)) return kCommandFailed;
  std::string out = emphasised("Survey " + std::to_string(n) + ":", context);
  out += " " + shownText(description(catalog.slot(n)), context) + "\n";
  QuestionFileContent content;
  bool missing = false;
  if (!readSurvey(context, n, content, missing)) {
    context.output.writeOut(out);
    return kCommandFailed;
  }
  const std::string name = questionFileName(n);
  if (content.questions.empty() && !content.departed()) {
    out += "\nNo questions: " + name +
           (missing              ? " does not exist.\n"
            : content.lines == 0 ? " is empty.\n"
                                 : " holds none.\n");
    context.output.writeOut(out);
    return kCommandDone;
  }

  // One tally width for the whole survey, so that the bars start in one
  // column; the line with the bar fits the width, its last column left free.
  std::size_t tallyWidth = 1;
  for (const QuestionRecord& question : content.questions) {
    for (const ResponseRecord& response : question.responses) {
      tallyWidth = std::max(tallyWidth, std::to_string(response.tally).size());
    }
  }
  const std::size_t used =
      kFigureIndent + tallyWidth + kGap + kShareWidth + kGap + 1;
  const auto columns =
      static_cast<std::size_t>(std::max(context.output.width(), 0));
  const std::size_t barWidth = columns > used ? columns - used : 0;

  std::size_t k = 0;
  for (const QuestionRecord& question : content.questions) {
    out += "\n" + emphasised("Question " + std::to_string(++k) + ":", context);
    out += " " + shownText(restoredCommas(question.text), context) + "\n";
    const TallySum total = tallyTotal(question);
    std::size_t r = 0;
    for (const ResponseRecord& response : question.responses) {
      out += "  " + std::to_string(++r) + ". " +
             shownText(restoredCommas(response.text), context) + "\n";
      out += figuresLine(response.tally, total, tallyWidth, barWidth);
    }
    out += "  Total: " + tallySumText(total) + "\n";
  }
  context.output.writeOut(out);
  if (!content.departed()) return kCommandDone;
  context.output.writeError(departureLine(name, content));
  return kCommandFailed;
}

int showCsv(CommandContext& context, int n) {
  SurveyCatalog catalog;
  if (!readCatalogFor(context, catalog)) return kCommandFailed;
  QuestionFileContent content;
  bool missing = false;
  if (!readSurvey(context, n, content, missing)) return kCommandFailed;
  std::string out = "question,question_text,response,response_text,tally\r\n";
  std::size_t k = 0;
  for (const QuestionRecord& question : content.questions) {
    const std::string questionText = csvField(restoredCommas(question.text));
    ++k;
    std::size_t r = 0;
    for (const ResponseRecord& response : question.responses) {
      out += std::to_string(k) + "," + questionText + "," +
             std::to_string(++r) + "," +
             csvField(restoredCommas(response.text)) + "," +
             std::to_string(response.tally) + "\r\n";
    }
  }
  context.output.writeOut(out);
  if (!content.departed()) return kCommandDone;
  context.output.writeError(departureLine(questionFileName(n), content));
  return kCommandFailed;
}

}  // namespace

int runShow(std::span<const std::string_view> arguments,
            CommandContext& context) {
  if (arguments.empty()) return showCatalog(context);
  // An option in the place of N, or arguments the command does not take,
  // are a command line not understood; a number that is no survey's gets
  // a line of its own.
  if (arguments[0].starts_with('-') || arguments.size() > 2 ||
      (arguments.size() == 2 && arguments[1] != "--csv")) {
    return kCommandUsage;
  }
  const int n = slotArgument(arguments[0]);
  if (n == 0) return noSuchSurvey(arguments[0], context);
  if (arguments.size() == 1) return showSurvey(context, n);
  return showCsv(context, n);
}

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace survey
