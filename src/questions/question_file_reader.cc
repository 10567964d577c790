#include "questions/question_file_reader.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "questions/question_file.h"

namespace survey {
namespace {

constexpr char kEndOfFileMark = '\x1A';

// The lines of a file, one after another, each without its line end (LF,
// with a CR right before it dropped), counted from 1.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : rest_(bytes) {}

  // The next line, or nullopt after the last.
  std::optional<std::string_view> next() {
    if (rest_.empty()) return std::nullopt;
    std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    ++number_;
    return line;
  }

  // The number of the line last given; 0 before the first.
  std::size_t number() const { return number_; }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

// A whole number from 0 to 2^64-1, with blanks before and after it.
std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (digits == 0) return std::nullopt;
  if (text.find_first_not_of(' ', i) != std::string_view::npos) {
    return std::nullopt;
  }
  return value;
}

bool onlyBlanks(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

// Takes the parts of a question or response line. Each holds one comma,
// the separator: a comma inside a text is stored as the comma substitute.
// Returns what is wrong with the line, or empty text.
std::string_view splitRecord(std::string_view line, std::string_view& text,
                             std::string_view& value) {
  std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) {
    return "the line holds no comma before its number";
  }
  if (line.find(',', comma + 1) != std::string_view::npos) {
    return "the line holds more than one comma (a comma inside a text is "
           "stored as the byte BF)";
  }
  text = line.substr(0, comma);
  value = line.substr(comma + 1);
  return {};
}

}  // namespace

QuestionFileContent parseQuestionFile(std::string_view bytes) {
  QuestionFileContent content;
  if (!bytes.empty() && bytes.back() == kEndOfFileMark) bytes.remove_suffix(1);
  Lines lines(bytes);
  auto depart = [&content](std::size_t line, std::string what) {
    content.departureLine = line;
    content.departure = std::move(what);
  };
  // Reads to the end, so that the count of lines is the file's.
  auto finish = [&content, &lines]() -> QuestionFileContent& {
    while (lines.next()) {
    }
    content.lines = lines.number();
    return content;
  };

  std::optional<std::string_view> line = lines.next();
  if (!line) return content;  // An empty file: no question.
  std::optional<std::uint64_t> questionCount = wholeNumber(*line);
  if (!questionCount) {
    depart(1, "the first line is not the number of questions");
    return finish();
  }
  content.questionCount = *questionCount;

  for (std::uint64_t k = 1; k <= content.questionCount; ++k) {
    line = lines.next();
    if (!line) {
      depart(lines.number() + 1, "the file ends where question " +
                                     std::to_string(k) + " should be");
      return finish();
    }
    std::string_view text, value;
    if (std::string_view wrong = splitRecord(*line, text, value);
        !wrong.empty()) {
      depart(lines.number(), std::string(wrong));
      return finish();
    }
    std::optional<std::uint64_t> responseCount = wholeNumber(value);
    if (!responseCount) {
      depart(lines.number(), "the number of responses of question " +
                                 std::to_string(k) + " is not a whole number");
      return finish();
    }
    QuestionRecord& question = content.questions.emplace_back();
    question.text = text;
    question.responseCount = *responseCount;

    for (std::uint64_t r = 1; r <= question.responseCount; ++r) {
      line = lines.next();
      if (!line) {
        depart(lines.number() + 1, "the file ends where response " +
                                       std::to_string(r) + " of question " +
                                       std::to_string(k) + " should be");
        return finish();
      }
      if (std::string_view wrong = splitRecord(*line, text, value);
          !wrong.empty()) {
        depart(lines.number(), std::string(wrong));
        return finish();
      }
      std::optional<std::uint64_t> tally = wholeNumber(value);
      if (!tally) {
        depart(lines.number(),
               "the tally is not a whole number from 0 to "
               "18446744073709551615");
        return finish();
      }
      question.responses.push_back({std::string(text), *tally});
    }
  }

  while ((line = lines.next())) {
    if (!onlyBlanks(*line)) {
      depart(lines.number(), "the line follows the last of the " +
                                 std::to_string(content.questionCount) +
                                 " questions");
      return finish();
    }
  }
  content.lines = lines.number();
  return content;
}

Status readQuestionFile(FileSystem& fileSystem, std::string_view name,
                        QuestionFileContent& content, std::string* read) {
  content = QuestionFileContent();
  std::unique_ptr<ReadableFile> file;
  if (Status status = fileSystem.openForReading(name, file); !status.ok()) {
    return status;
  }
  const Status tooLarge =
      Status::failure(StatusCode::kOther, std::string(kQuestionFileTooLarge));
  if (file->size() > kMaxQuestionFileSize) return tooLarge;
  // The first read asks for one byte more than the size, so that a file
  // that is as large as it says is read whole in one read, and one that
  // grew since it was opened is still refused.
  std::string bytes;
  constexpr std::size_t kBlock = 64 * 1024;
  std::size_t room = static_cast<std::size_t>(file->size()) + 1;
  for (;;) {
    room = static_cast<std::size_t>(
        std::min<std::uint64_t>(room, kMaxQuestionFileSize + 1 - bytes.size()));
    const std::size_t before = bytes.size();
    bytes.resize(before + room);
    std::size_t got = 0;
    Status status = file->read(bytes.data() + before, room, got);
    bytes.resize(before + got);
    if (!status.ok()) return status;
    if (bytes.size() > kMaxQuestionFileSize) return tooLarge;
    if (got == 0) break;
    room = kBlock;
  }
  content = parseQuestionFile(bytes);
  if (read != nullptr) *read = std::move(bytes);
  return Status();
}

std::string restoredCommas(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), kCommaSubstitute, ',');
  return out;
}

TallySum tallyTotal(const QuestionRecord& question) {
  TallySum total = 0;
  for (const ResponseRecord& response : question.responses) {
    total += response.tally;
  }
  return total;
}

std::string tallySumText(TallySum sum) {
  std::string digits;
  do {
    digits += static_cast<char>('0' + static_cast<int>(sum % 10));
    sum /= 10;
  } while (sum != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

unsigned shareInTenths(std::uint64_t tally, TallySum total) {
  if (total == 0) return 0;
  // tally * 2000 is below 2^75 and 2 * total below 2^90: no overflow.
  const TallySum tenths =
      (static_cast<TallySum>(tally) * 2000 + total) / (total * 2);
  return static_cast<unsigned>(std::min<TallySum>(tenths, 1000));
}

}  // namespace survey
