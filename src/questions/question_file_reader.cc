#include "questions/question_file_reader.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "questions/question_file.h"
#include "text/number_text.h"

namespace survey {
namespace {

constexpr char kEndOfFileMark = '\x1A';

// Reads a whole number from 0 to 2^64-1 with blanks before and after it,
// fed in pieces: the part of a line after its comma, or a whole line.
class NumberScan {
 public:
  void feed(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size();) {
      switch (phase_) {
        case Phase::kLead:
          i = piece.find_first_not_of(' ', i);
          if (i == std::string_view::npos) return;
          phase_ = isDigit(piece[i]) ? Phase::kDigits : Phase::kWrong;
          break;
        case Phase::kDigits:
          for (; i < piece.size() && isDigit(piece[i]); ++i) {
            const auto digit = static_cast<std::uint64_t>(piece[i] - '0');
            if (value_ > (UINT64_MAX - digit) / 10) {
              phase_ = Phase::kWrong;
              return;
            }
            value_ = value_ * 10 + digit;
          }
          if (i < piece.size()) {
            phase_ = piece[i] == ' ' ? Phase::kTrail : Phase::kWrong;
          }
          break;
        case Phase::kTrail:
          if (piece.find_first_not_of(' ', i) != std::string_view::npos) {
            phase_ = Phase::kWrong;
          }
          return;
        case Phase::kWrong:
          return;
      }
    }
  }

  // The number, where what was fed is one.
  std::optional<std::uint64_t> value() const {
    if (phase_ == Phase::kDigits || phase_ == Phase::kTrail) return value_;
    return std::nullopt;
  }

 private:
  enum class Phase { kLead, kDigits, kTrail, kWrong };
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  Phase phase_ = Phase::kLead;
  std::uint64_t value_ = 0;
};

}  // namespace

namespace {

// One line of a question file as the scanner reads it: its first bytes,
// and what its format asks of the whole of it, gathered as its pieces are
// fed (without its line end).
struct QuestionFileLine {
  // The line; where it ran past the block it started in, its first
  // kLongestText bytes.
  std::string_view head;
  std::uint64_t length = 0;
  std::uint64_t firstComma = kNoComma;  // Where the first comma is.
  bool moreCommas = false;              // Whether another follows it.
  NumberScan afterComma;                // The part after the first comma.
  NumberScan whole;                     // The line as one number.
  bool blank = true;                    // Nothing but blanks, or empty.

  static constexpr std::uint64_t kNoComma = UINT64_MAX;

  void feed(std::string_view piece) {
    const std::uint64_t before = length;
    length += piece.size();
    whole.feed(piece);
    if (blank) blank = piece.find_first_not_of(' ') == std::string_view::npos;
    if (moreCommas) return;
    std::size_t from = 0;
    if (firstComma == kNoComma) {
      const std::size_t comma = piece.find(',');
      if (comma == std::string_view::npos) return;
      firstComma = before + comma;
      from = comma + 1;
    }
    if (piece.find(',', from) != std::string_view::npos) {
      moreCommas = true;
      return;
    }
    afterComma.feed(piece.substr(from));
  }

  // The text before the comma, as far as `head` holds it.
  std::string_view text() const {
    return head.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(
                              firstComma, head.size())));
  }
};

}  // namespace

// The lines of a file, one after another, each without its line end (LF,
// with a CR right before it dropped), counted from 1, read a block at a
// time. A last byte 0x1A is dropped. A line that runs past the block it
// starts in is fed on a piece at a time, and only its first kLongestText
// bytes are copied.
class QuestionFileScanner::LineReader {
 public:
  // Over `bytes`, which must outlive it.
  explicit LineReader(std::string_view bytes) : block_(bytes), eof_(true) {}
  // Over `file`, refused once more than `limit` bytes are read from it.
  LineReader(std::unique_ptr<ReadableFile> file, std::uint64_t limit)
      : file_(std::move(file)), limit_(limit), buffer_(kBlock, '\0') {}

  // The next line, or false after the last or when a read fails (status).
  bool next(QuestionFileLine& line) {
    line = QuestionFileLine();
    kept_.clear();
    bool carried = false;
    // The last byte of a piece that is a CR or a 0x1A waits for the next
    // piece, which tells whether it ends the line or the file.
    char held = '\0';
    for (;;) {
      const std::size_t end = block_.find('\n');
      if (end != std::string_view::npos) {
        std::string_view piece = block_.substr(0, end);
        block_.remove_prefix(end + 1);
        if (!carried) {
          if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
          line.feed(piece);
          line.head = piece;
        } else {
          if (held != '\0' && !(held == '\r' && piece.empty())) {
            carry(line, std::string_view(&held, 1));
          }
          if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
          carry(line, piece);
          line.head = kept_;
        }
        ++number_;
        return true;
      }
      if (!eof_) {
        // The rest of the block starts a line that the next block goes on.
        std::string_view piece = block_;
        if (held != '\0' && !piece.empty()) {
          carry(line, std::string_view(&held, 1));
          held = '\0';
        }
        if (!piece.empty() &&
            (piece.back() == '\r' || piece.back() == kEndOfFileMark)) {
          held = piece.back();
          piece.remove_suffix(1);
        }
        carry(line, piece);
        carried = true;
        block_ = {};
        if (!fill()) return false;
        continue;
      }
      // The last line, without its line end.
      std::string_view piece = block_;
      block_ = {};
      if (!carried) {
        if (!piece.empty() && piece.back() == kEndOfFileMark) {
          piece.remove_suffix(1);
        }
        if (piece.empty()) return false;
        line.feed(piece);
        line.head = piece;
      } else {
        if (held != '\0' && !(held == kEndOfFileMark && piece.empty())) {
          carry(line, std::string_view(&held, 1));
        }
        if (!piece.empty() && piece.back() == kEndOfFileMark) {
          piece.remove_suffix(1);
        }
        carry(line, piece);
        if (line.length == 0) return false;
        line.head = kept_;
      }
      ++number_;
      return true;
    }
  }

  // The number of the line last given; 0 before the first.
  std::size_t number() const { return number_; }
  const Status& status() const { return status_; }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;

  // Feeds a piece of a line that runs past its block, keeping what is
  // still wanted of its first kLongestText bytes.
  void carry(QuestionFileLine& line, std::string_view piece) {
    line.feed(piece);
    if (kept_.size() < kLongestText) {
      kept_.append(piece.substr(0, kLongestText - kept_.size()));
    }
  }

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
  std::string kept_;        // The first bytes of a line past its block.
  bool eof_ = false;
  std::size_t number_ = 0;
  Status status_;
};

namespace {

// What is wrong with the commas of a question or response line, or empty
// text. Each holds one, the separator: a comma inside a text is stored as
// the comma substitute.
std::string_view wrongRecord(const QuestionFileLine& line) {
  if (line.firstComma == QuestionFileLine::kNoComma) {
    return "the line holds no comma before its number";
  }
  if (line.moreCommas) {
    return "the line holds more than one comma (a comma inside a text is "
           "stored as the byte BF)";
  }
  return {};
}

}  // namespace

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
  QuestionFileLine line;
  while (reader_->next(line)) {
  }
  lines_ = reader_->number();
  if (!reader_->status().ok()) status_ = reader_->status();
  phase_ = Phase::kDone;
}

bool QuestionFileScanner::readRecord(Kind kind, const std::string& what,
                                     std::string_view notANumber,
                                     Record& record) {
  QuestionFileLine line;
  if (!reader_->next(line)) {
    if (!reader_->status().ok()) {
      finish();
    } else {
      depart(reader_->number() + 1,
             "the file ends where " + what + " should be");
    }
    return false;
  }
  if (std::string_view wrong = wrongRecord(line); !wrong.empty()) {
    depart(reader_->number(), std::string(wrong));
    return false;
  }
  std::optional<std::uint64_t> value = line.afterComma.value();
  if (!value) {
    depart(reader_->number(), std::string(notANumber));
    return false;
  }
  record = {kind, line.text(), line.firstComma, *value};
  return true;
}

bool QuestionFileScanner::next(Record& record) {
  QuestionFileLine line;
  for (;;) {
    switch (phase_) {
      case Phase::kDone:
        return false;
      case Phase::kStart: {
        if (!reader_->next(line)) {  // An empty file: no question.
          finish();
          return false;
        }
        std::optional<std::uint64_t> count = line.whole.value();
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
        const std::string k = std::to_string(question_ + 1);
        if (!readRecord(Kind::kQuestion, "question " + k,
                        "the number of responses of question " + k +
                            " is not a whole number",
                        record)) {
          return false;
        }
        ++question_;
        responseCount_ = record.number;
        response_ = 0;
        phase_ = Phase::kResponse;
        return true;
      }
      case Phase::kResponse: {
        if (response_ == responseCount_) {
          phase_ = Phase::kQuestion;
          break;
        }
        if (!readRecord(Kind::kResponse,
                        "response " + std::to_string(response_ + 1) +
                            " of question " + std::to_string(question_),
                        "the tally is not a whole number from 0 to "
                        "18446744073709551615",
                        record)) {
          return false;
        }
        ++response_;
        return true;
      }
      case Phase::kTrailing:
        while (reader_->next(line)) {
          if (!line.blank) {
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

std::string departureLine(std::string_view name, std::size_t line,
                          std::string_view departure) {
  return std::string(name) + " departs from its format at line " +
         std::to_string(line) + ": " + std::string(departure);
}

}  // namespace survey
