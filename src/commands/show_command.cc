#include "commands/show_command.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "catalog/slot_names.h"
#include "catalog/survey_catalog.h"
#include "files/failure_line.h"
#include "questions/question_file_reader.h"
#include "text/utf8.h"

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

std::string plural(std::uint64_t n, std::string_view one,
                   std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string description(const SurveySlot& slot) {
  return slot.description.empty() ? std::string(kNoDescription)
                                  : slot.description;
}

// A question's or response's text as show gives it, commas restored: the
// whole text, or of one longer than kLongestText its first bytes up to the
// end of a character, "..." and its length in bytes.
std::string recordText(const QuestionFileScanner::Record& record) {
  if (record.textLength <= kLongestText) return restoredCommas(record.text);
  // The text holds at least kLongestText bytes, which may end inside a
  // character: a lead byte that starts no whole sequence within its last
  // three bytes is taken for the start of one cut there.
  const std::string_view text = record.text.substr(0, kLongestText);
  std::size_t cut = 0;
  for (std::size_t length = 0; cut < text.size(); cut += length) {
    length = utf8SequenceLength(text, cut);
    if (length == 0 && static_cast<unsigned char>(text[cut]) >= 0xC0 &&
        text.size() - cut < 4) {
      break;
    }
    length = std::max<std::size_t>(length, 1);
  }
  return restoredCommas(text.substr(0, cut)) + "... (" +
         std::to_string(record.textLength) + " bytes)";
}

std::string shareText(unsigned tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// What show tells of a question file, read through once: its figures and
// where it departs from its format, without its texts.
struct QuestionSummary {
  std::uint64_t questions = 0;  // The question lines read.
  TallySum answers = 0;         // The sum of the tallies read.
  std::size_t tallyWidth = 1;   // The digits of the largest tally read.
  std::size_t lines = 0;
  std::size_t departureLine = 0;
  std::string departure;

  bool departed() const { return departureLine != 0; }
};

// Reads the question file `name` through, for its summary.
Status summarizeQuestionFile(FileSystem& fileSystem, std::string_view name,
                             QuestionSummary& summary) {
  summary = QuestionSummary();
  QuestionFileScanner scanner(fileSystem, name);
  QuestionFileScanner::Record record;
  std::uint64_t largest = 0;
  while (scanner.next(record)) {
    if (record.kind == QuestionFileScanner::Kind::kQuestion) {
      ++summary.questions;
    } else {
      summary.answers += record.number;
      largest = std::max(largest, record.number);
    }
  }
  if (!scanner.status().ok()) {
    summary = QuestionSummary();
    return scanner.status();
  }
  summary.tallyWidth = std::to_string(largest).size();
  summary.lines = scanner.lines();
  summary.departureLine = scanner.departureLine();
  summary.departure = scanner.departure();
  return Status();
}

std::string summaryDepartureLine(std::string_view name,
                                 const QuestionSummary& summary) {
  return survey::departureLine(name, summary.departureLine, summary.departure) +
         "\n";
}

// What is written to standard output, handed on a block at a time, so
// that what a long survey shows is never held whole.
class OutputBlocks {
 public:
  explicit OutputBlocks(CommandOutput& output) : output_(output) {}
  OutputBlocks(const OutputBlocks&) = delete;
  OutputBlocks& operator=(const OutputBlocks&) = delete;
  ~OutputBlocks() { flush(); }

  void add(std::string_view text) {
    pending_ += text;
    if (pending_.size() >= kBlock) flush();
  }
  void flush() {
    if (!pending_.empty()) output_.writeOut(pending_);
    pending_.clear();
  }
  // False once standard output has failed: nothing more can reach it.
  bool open() const { return output_.outputStatus().ok(); }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  CommandOutput& output_;
  std::string pending_;
};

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

// What a slot's question file and user file hold, read once for the
// overview's row or a survey's details.
struct SlotFiles {
  std::string questionFile;
  Status questionStatus;  // kNotFound where it does not exist.
  QuestionSummary content;
  std::string userFile;
  Status userStatus;
  std::uint64_t userBytes = 0;
  std::uint64_t userLines = 0;

  bool questionsRead() const { return questionStatus.ok(); }
  bool userFileRead() const { return userStatus.ok(); }
};

SlotFiles readSlotFiles(CommandContext& context, int n) {
  SlotFiles files;
  files.questionFile = questionFileName(n);
  files.questionStatus = summarizeQuestionFile(
      context.fileSystem, files.questionFile, files.content);
  files.userFile = userFileName(n);
  files.userStatus = measureFile(context.fileSystem, files.userFile,
                                 files.userBytes, files.userLines);
  return files;
}

// The lines for standard error of what could not be read in `files`, or
// departs from its format; empty when all is well. A missing file is no
// failure.
std::string failureLines(const SlotFiles& files) {
  std::string lines;
  const StatusCode question = files.questionStatus.code();
  if (question != StatusCode::kOk && question != StatusCode::kNotFound) {
    lines +=
        failureLine("read", files.questionFile, files.questionStatus) + "\n";
  } else if (files.content.departed()) {
    lines += summaryDepartureLine(files.questionFile, files.content);
  }
  const StatusCode user = files.userStatus.code();
  if (user != StatusCode::kOk && user != StatusCode::kNotFound) {
    lines += failureLine("read", files.userFile, files.userStatus) + "\n";
  }
  return lines;
}

// `text` (already shown) cut to fit `columns` columns, a cut text ending
// in kCutMark, and blanks after it to fill them. A TAB is a blank here,
// so that it cannot move the columns after it.
std::string fittedCell(std::string_view text, std::size_t columns) {
  constexpr std::string_view kCutMark = "...";
  std::size_t total = 0;
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    total += columnsAt(text, i, length);
  }
  const std::size_t room =
      total <= columns ? columns : columns - std::min(columns, kCutMark.size());
  std::string cell;
  std::size_t used = 0;
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    const std::size_t width = columnsAt(text, i, length);
    if (used + width > room) break;
    if (text[i] == '\t') {
      cell += ' ';
    } else {
      cell.append(text.substr(i, length));
    }
    used += width;
  }
  if (total > columns) {
    cell += kCutMark.substr(0, columns - used);
    used += std::min(kCutMark.size(), columns - used);
  }
  cell.append(columns - used, ' ');
  return cell;
}

// The cells of the overview's figures for one slot: its questions, the
// answers its tallies count and the lines of its user file.
struct RowFigures {
  std::string questions, answers, userLines;
};

RowFigures rowFigures(const SlotFiles& files) {
  RowFigures row;
  const StatusCode question = files.questionStatus.code();
  if (question == StatusCode::kNotFound) {
    row.questions = "no file";
    row.answers = "-";
  } else if (question != StatusCode::kOk) {
    row.questions = "unreadable";
    row.answers = "-";
  } else if (files.content.departed()) {
    row.questions = "damaged";
    row.answers = "-";
  } else if (files.content.lines == 0) {
    row.questions = "empty";
    row.answers = "-";
  } else {
    row.questions = std::to_string(files.content.questions);
    row.answers = tallySumText(files.content.answers);
  }
  const StatusCode user = files.userStatus.code();
  row.userLines = user == StatusCode::kOk ? std::to_string(files.userLines)
                  : user == StatusCode::kNotFound ? "no file"
                                                  : "unreadable";
  return row;
}

// The overview: a header line, then one line a slot, each at most 80
// columns (the terminal's width, where it is narrower) with the last left
// free, as the bars of a survey leave it. Where the description would get
// fewer than kMinDescription columns, the figures' columns are left out
// from the right (the user file's lines, then the answers), so that a
// 40-column terminal shows every line whole; the question count stays.
int showCatalog(CommandContext& context) {
  SurveyCatalog catalog;
  if (!readCatalogFor(context, catalog)) return kCommandFailed;
  constexpr std::string_view kNumber = " N", kDescription = "Description";
  constexpr std::size_t kMinDescription = 12;
  std::vector<RowFigures> rows;
  std::string errors;
  for (int n = 1; n <= kSlotCount; ++n) {
    SlotFiles files = readSlotFiles(context, n);
    errors += failureLines(files);
    rows.push_back(rowFigures(files));
  }
  struct FigureColumn {
    std::string_view header;
    std::string RowFigures::*cell;
    std::size_t width;
  };
  std::vector<FigureColumn> columns = {
      {"Questions", &RowFigures::questions, 0},
      {"Answers", &RowFigures::answers, 0},
      {"User lines", &RowFigures::userLines, 0}};
  std::size_t figures = kNumber.size() + kGap;
  for (FigureColumn& column : columns) {
    column.width = column.header.size();
    for (const RowFigures& row : rows) {
      column.width = std::max(column.width, (row.*column.cell).size());
    }
    figures += kGap + column.width;
  }
  const auto width =
      static_cast<std::size_t>(std::clamp(context.output.width(), 1, 80) - 1);
  while (columns.size() > 1 && width < figures + kMinDescription) {
    figures -= kGap + columns.back().width;
    columns.pop_back();
  }
  const std::size_t descriptionWidth =
      width > figures + kMinDescription ? width - figures : kMinDescription;

  std::string header(kNumber);
  header += std::string(kGap, ' ') + fittedCell(kDescription, descriptionWidth);
  for (const FigureColumn& column : columns) {
    header += std::string(kGap, ' ') + rightAligned(column.header, column.width,
                                                    context.output.charset());
  }
  std::string out = emphasised(header, context) + "\n";
  for (int n = 1; n <= kSlotCount; ++n) {
    const RowFigures& row = rows[static_cast<std::size_t>(n - 1)];
    std::string line = rightAligned(std::to_string(n), kNumber.size(),
                                    context.output.charset());
    line += std::string(kGap, ' ') +
            fittedCell(shownText(description(catalog.slot(n)), context),
                       descriptionWidth);
    for (const FigureColumn& column : columns) {
      line +=
          std::string(kGap, ' ') + rightAligned(row.*column.cell, column.width,
                                                context.output.charset());
    }
    out += line + "\n";
  }
  context.output.writeOut(out);
  if (errors.empty()) return kCommandDone;
  context.output.writeError(errors);
  return kCommandFailed;
}

// A bulletin path as a deletion of the slot would use it: the default
// path where the record's MONO path is "None", marked so.
std::string bulletinLine(std::string_view label, std::string_view path,
                         bool byDefault, const CommandContext& context) {
  std::string line = "  " + std::string(label);
  if (path.find_first_not_of(' ') == std::string_view::npos) {
    return line + "(none: a deletion skips it)\n";
  }
  line += shownText(path, context);
  if (byDefault) line += " (default: the record says None)";
  return line + "\n";
}

// The details of survey `n`: its bulletin paths as a deletion would use
// them, and what its question and user files hold.
std::string detailLines(const SurveyCatalog& catalog, int n,
                        const SlotFiles& files, CommandContext& context) {
  SurveyCatalog named = catalog;
  nameSlot(named, n);
  const SurveySlot& slot = named.slot(n);
  const bool byDefault = catalog.slot(n).monoPath == kDefaultPathMarker;
  std::string out =
      bulletinLine("MONO bulletin:   ", slot.monoPath, byDefault, context);
  out += bulletinLine("COLOR bulletin:  ", slot.colorPath, byDefault, context);

  out += "  Question file:   " + files.questionFile;
  const StatusCode question = files.questionStatus.code();
  if (question == StatusCode::kNotFound) {
    out += " does not exist\n";
  } else if (question != StatusCode::kOk) {
    out += " cannot be read: " + files.questionStatus.message() + "\n";
  } else if (files.content.lines == 0 && !files.content.departed()) {
    out += ", empty\n";
  } else {
    out += ", " + plural(files.content.questions, "question", "questions") +
           (files.content.departed() ? " read" : "") +
           ", tallies adding up to " + tallySumText(files.content.answers) +
           "\n";
    if (files.content.departed()) {
      out += "                   departs from its format at line " +
             std::to_string(files.content.departureLine) + "\n";
    }
  }

  out += "  User file:       " + files.userFile;
  const StatusCode user = files.userStatus.code();
  if (user == StatusCode::kNotFound) {
    out += " does not exist\n";
  } else if (user != StatusCode::kOk) {
    out += " cannot be read: " + files.userStatus.message() + "\n";
  } else {
    out += ", " + plural(files.userBytes, "byte", "bytes") + " in " +
           plural(files.userLines, "line", "lines") + "\n";
  }
  return out;
}

// The line for standard error of a question file that cannot be read.
std::string cannotRead(std::string_view name, const Status& status) {
  return failureLine("read", name, status) + "\n";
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
  // A tally larger than its total, where the file changed between the
  // readings, draws no more than the full bar.
  if (bar > 0) {
    line.append(kGap, ' ');
    line.append(std::min(bar, barWidth), '#');
  }
  line += "\n";
  return line;
}

int showSurvey(CommandContext& context, int n) {
  SurveyCatalog catalog;
  if (!readCatalogFor(context, catalog)) return kCommandFailed;
  std::string out = emphasised("Survey " + std::to_string(n) + ":", context);
  out += " " + shownText(description(catalog.slot(n)), context) + "\n";
  const SlotFiles files = readSlotFiles(context, n);
  out += detailLines(catalog, n, files, context);
  std::string errors = failureLines(files);
  const QuestionSummary& summary = files.content;
  OutputBlocks blocks(context.output);
  blocks.add(out);
  if (summary.questions > 0) {
    // One tally width for the whole survey, so that the bars start in one
    // column; the line with the bar fits the width, its last column left
    // free.
    const std::size_t tallyWidth = summary.tallyWidth;
    const std::size_t used =
        kFigureIndent + tallyWidth + kGap + kShareWidth + kGap + 1;
    const auto columns =
        static_cast<std::size_t>(std::max(context.output.width(), 0));
    const std::size_t barWidth = columns > used ? columns - used : 0;

    // The file is read once more, by two readers: the one ahead sums each
    // question's tallies before the other shows its responses, whose
    // shares need that total.
    QuestionFileScanner shown(context.fileSystem, files.questionFile);
    QuestionFileScanner ahead(context.fileSystem, files.questionFile);
    QuestionFileScanner::Record record, next;
    ahead.next(next);  // The first question's line.
    std::uint64_t k = 0, r = 0;
    TallySum total = 0;
    while (blocks.open() && shown.next(record)) {
      if (record.kind == QuestionFileScanner::Kind::kQuestion) {
        if (k > 0) blocks.add("  Total: " + tallySumText(total) + "\n");
        total = 0;
        while (ahead.next(next) &&
               next.kind == QuestionFileScanner::Kind::kResponse) {
          total += next.number;
        }
        blocks.add("\n" + emphasised("Question " + std::to_string(++k) + ":",
                                     context));
        blocks.add(" " + shownText(recordText(record), context) + "\n");
        r = 0;
      } else {
        blocks.add("  " + std::to_string(++r) + ". " +
                   shownText(recordText(record), context) + "\n");
        blocks.add(figuresLine(record.number, total, tallyWidth, barWidth));
      }
    }
    if (k > 0 && blocks.open()) {
      blocks.add("  Total: " + tallySumText(total) + "\n");
    }
    for (const QuestionFileScanner* scanner : {&shown, &ahead}) {
      if (!scanner->status().ok()) {
        errors += cannotRead(files.questionFile, scanner->status());
        break;
      }
    }
  }
  blocks.flush();
  if (errors.empty()) return kCommandDone;
  context.output.writeError(errors);
  return kCommandFailed;
}

int showCsv(CommandContext& context, int n) {
  SurveyCatalog catalog;
  if (!readCatalogFor(context, catalog)) return kCommandFailed;
  // Read through once first, so that a file that cannot be read shows
  // nothing but its line; a missing file reads as one without questions.
  const std::string name = questionFileName(n);
  QuestionSummary summary;
  Status status = summarizeQuestionFile(context.fileSystem, name, summary);
  if (!status.ok() && status.code() != StatusCode::kNotFound) {
    context.output.writeError(cannotRead(name, status));
    return kCommandFailed;
  }
  OutputBlocks blocks(context.output);
  blocks.add("question,question_text,response,response_text,tally\r\n");
  if (status.ok()) {
    QuestionFileScanner scanner(context.fileSystem, name);
    QuestionFileScanner::Record record;
    std::string questionText;
    std::uint64_t k = 0, r = 0;
    while (blocks.open() && scanner.next(record)) {
      if (record.kind == QuestionFileScanner::Kind::kQuestion) {
        questionText = csvField(recordText(record));
        ++k;
        r = 0;
        continue;
      }
      blocks.add(std::to_string(k) + "," + questionText + "," +
                 std::to_string(++r) + "," + csvField(recordText(record)) +
                 "," + std::to_string(record.number) + "\r\n");
    }
    blocks.flush();
    if (!scanner.status().ok()) {
      context.output.writeError(cannotRead(name, scanner.status()));
      return kCommandFailed;
    }
    if (scanner.departed()) {
      context.output.writeError(survey::departureLine(name,
                                                      scanner.departureLine(),
                                                      scanner.departure()) +
                                "\n");
      return kCommandFailed;
    }
  }
  return kCommandDone;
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
  const int n = surveyNumber(arguments[0]);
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
