#include "questions/question_file_reader.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "questions/question_file.h"
#include "text/number_text.h"

namespace survey {
namespace {

constexpr char kEndOfFileMark = '\x1A';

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

// The lines of a file, one after another, each without its line end (LF,
// with a CR right before it dropped), counted from 1, read a block at a
// time. A last byte 0x1A is dropped. Only a line that runs past the block
// it starts in is copied, into a string of its own.
class QuestionFileScanner::LineReader {
 public:
  // Over `bytes`, which must outlive it.
  explicit LineReader(std::string_view bytes) : block_(bytes), eof_(true) {}
  // Over `file`, refused once more than `limit` bytes are read from it.
  LineReader(std::unique_ptr<ReadableFile> file, std::uint64_t limit)
      : file_(std::move(file)), limit_(limit), buffer_(kBlock, '\0') {}

  // The next line, or false after the last or when a read fails (status).
  bool next(std::string_view& line) {
    long_.clear();
    bool copied = false;
    for (;;) {
      const std::size_t end = block_.find('\n');
      if (end != std::string_view::npos) {
        line = block_.substr(0, end);
        block_.remove_prefix(end + 1);
        if (copied) {
          long_.append(line);
          line = long_;
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number_;
        return true;
      }
      if (!eof_) {
        // The rest of the block starts a line that the next block goes on.
        long_.append(block_);
        copied = true;
        block_ = {};
        if (!fill()) return false;
        continue;
      }
      // The last line, without its line end.
      if (copied) {
        long_.append(block_);
        line = long_;
      } else {
        line = block_;
      }
      block_ = {};
      if (!line.empty() && line.back() == kEndOfFileMark) line.remove_suffix(1);
      if (line.empty()) return false;
      ++number_;
      return true;
    }
  }

  // The number of the line last given; 0 before the first.
  std::size_t number() const { return number_; }
  const Status& status() const { return status_; }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;

  // Reads the next block; false when a read failed or the file passed the
  // limit (status_ says which). At the end of the file block_ stays empty
  // and eof_ is set.
  bool fill() {
    std::size_t got = 0;
    if (Status status = file_->read(buffer_.data(), buffer_.size(), got);
        !status.ok()) {
      status_ = status;
      eof_ = true;
      return false;
    }
    read_ += got;
    if (read_ > limit_) {
      status_ = Status::failure(StatusCode::kOther,
                                std::string(kQuestionFileTooLarge));
      eof_ = true;
      return false;
    }
    if (got == 0) eof_ = true;
    block_ = std::string_view(buffer_.data(), got);
    return true;
  }

  std::unique_ptr<ReadableFile> file_;
  std::uint64_t limit_ = 0;
  std::uint64_t read_ = 0;
  std::string buffer_;      // The block read last.
  std::string_view block_;  // What is left of it, or of the bytes.
  std::string long_;        // A line that runs past its block.
  bool eof_ = false;
  std::size_t number_ = 0;
  Status status_;
};

QuestionFileScanner::QuestionFileScanner(std::string_view bytes)
    : reader_(std::make_unique<LineReader>(bytes)) {}

QuestionFileScanner::QuestionFileScanner(FileSystem& fileSystem,
                                         std::string_view name) {
  std::unique_ptr<ReadableFile> file;
  status_ = fileSystem.openForReading(name, file);
  if (status_.ok() && file->size() > kMaxQuestionFileSize) {
    status_ =
        Status::failure(StatusCode::kOther, std::string(kQuestionFileTooLarge));
  }
  if (!status_.ok()) {
    phase_ = Phase::kDone;
    return;
  }
  reader_ = std::make_unique<LineReader>(std::move(file), kMaxQuestionFileSize);
}

QuestionFileScanner::~QuestionFileScanner() = default;

void QuestionFileScanner::depart(std::size_t line, std::string what) {
  departureLine_ = line;
  departure_ = std::move(what);
  finish();
}

void QuestionFileScanner::finish() {
  std::string_view line;
  while (reader_->next(line)) {
  }
  lines_ = reader_->number();
  if (!reader_->status().ok()) status_ = reader_->status();
  phase_ = Phase::kDone;
}

bool QuestionFileScanner::next(Record& record) {
  std::string_view line;
  std::string_view text, value;
  for (;;) {
    switch (phase_) {
      case Phase::kDone:
        return false;
      case Phase::kStart: {
        if (!reader_->next(line)) {  // An empty file: no question.
          finish();
          return false;
        }
        std::optional<std::uint64_t> count = wholeNumberIn(line, " ");
        if (!count) {
          depart(1, "the first line is not the number of questions");
          return false;
        }
        questionCount_ = *count;
        phase_ = Phase::kQuestion;
        break;
      }
      case Phase::kQuestion: {
        if (question_ == questionCount_) {
          phase_ = Phase::kTrailing;
          break;
        }
        const std::uint64_t k = question_ + 1;
        if (!reader_->next(line)) {
          if (!reader_->status().ok()) {
            finish();
          } else {
            depart(reader_->number() + 1, "the file ends where question " +
                                              std::to_string(k) + " should be");
          }
          return false;
        }
        if (std::string_view wrong = splitRecord(line, text, value);
            !wrong.empty()) {
          depart(reader_->number(), std::string(wrong));
          return false;
        }
        std::optional<std::uint64_t> responses = wholeNumberIn(value, " ");
        if (!responses) {
          depart(reader_->number(), "the number of responses of question " +
                                        std::to_string(k) +
                                        " is not a whole number");
          return false;
        }
        question_ = k;
        responseCount_ = *responses;
        response_ = 0;
        phase_ = Phase::kResponse;
        record = {Kind::kQuestion, text, *responses};
        return true;
      }
      case Phase::kResponse: {
        if (response_ == responseCount_) {
          phase_ = Phase::kQuestion;
          break;
        }
        const std::uint64_t r = response_ + 1;
        if (!reader_->next(line)) {
          if (!reader_->status().ok()) {
            finish();
          } else {
            depart(reader_->number() + 1,
                   "the file ends where response " + std::to_string(r) +
                       " of question " + std::to_string(question_) +
                       " should be");
          }
          return false;
        }
        if (std::string_view wrong = splitRecord(line, text, value);
            !wrong.empty()) {
          depart(reader_->number(), std::string(wrong));
          return false;
        }
        std::optional<std::uint64_t> tally = wholeNumberIn(value, " ");
        if (!tally) {
          depart(reader_->number(),
                 "the tally is not a whole number from 0 to "
                 "18446744073709551615");
          return false;
        }
        response_ = r;
        record = {Kind::kResponse, text, *tally};
        return true;
      }
      case Phase::kTrailing:
        while (reader_->next(line)) {
          if (!onlyBlanks(line)) {
            depart(reader_->number(), "the line follows the last of the " +
                                          std::to_string(questionCount_) +
                                          " questions");
            return false;
          }
        }
        finish();
        return false;
    }
  }
}

namespace {

QuestionFileContent contentOf(QuestionFileScanner& scanner) {
  QuestionFileContent content;
  QuestionFileScanner::Record record;
  while (scanner.next(record)) {
    if (record.kind == QuestionFileScanner::Kind::kQuestion) {
      QuestionRecord& question = content.questions.emplace_back();
      question.text = record.text;
      question.responseCount = record.number;
    } else {
      content.questions.back().responses.push_back(
          {std::string(record.text), record.number});
    }
  }
  content.questionCount = scanner.questionCount();
  content.lines = scanner.lines();
  content.departureLine = scanner.departureLine();
  content.departure = scanner.departure();
  return content;
}

}  // namespace

QuestionFileContent parseQuestionFile(std::string_view bytes) {
  QuestionFileScanner scanner(bytes);
  return contentOf(scanner);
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
