// Reading a question file back: its questions, their responses, and the
// tallies that the survey door keeps in the response lines.
#ifndef SURVEY_QUESTIONS_QUESTION_FILE_READER_H_
#define SURVEY_QUESTIONS_QUESTION_FILE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace survey {

// The largest question file read: 64 MiB. The program writes far less (ten
// questions of nine responses), but a text may be of any length.
inline constexpr std::uint64_t kMaxQuestionFileSize = 64u << 20;

// The reason a larger file is refused with.
inline constexpr std::string_view kQuestionFileTooLarge =
    "Larger than 64 MiB, the most a question file may hold";

// The longest text that show shows and an edit takes whole: 4 KiB. The
// program types far shorter ones; a longer one, which only a hand or
// another program writes, is read for its first bytes and its length, so
// that a line of any length is read in the memory of a short one.
inline constexpr std::size_t kLongestText = 4096;

// A sum of tallies. Each tally is below 2^64, and a file of at most 64 MiB
// holds fewer than 2^25 response lines (each is at least a comma, a digit
// and a line end), so any sum of its tallies is below 2^89: 128 bits hold
// it without overflow.
__extension__ typedef unsigned __int128 TallySum;

struct ResponseRecord {
  std::string text;  // As stored: commas as the comma substitute.
  std::uint64_t tally = 0;

  bool operator==(const ResponseRecord&) const = default;
};

struct QuestionRecord {
  std::string text;                       // As stored.
  std::uint64_t responseCount = 0;        // As its line gives it.
  std::vector<ResponseRecord> responses;  // The response lines read.

  bool operator==(const QuestionRecord&) const = default;
};

// What a question file holds, as far as it keeps to its format.
struct QuestionFileContent {
  std::uint64_t questionCount = 0;        // As the first line gives it.
  std::vector<QuestionRecord> questions;  // The question lines read.
  std::size_t lines = 0;  // Lines in the file (a last one without its end
                          // included).
  // The first line at which the file departs from its format, counted from
  // 1, and what is wrong there ("the tally is not a whole number"). 0 when
  // the whole file keeps to it. A file that ends too early departs at the
  // line after its last.
  std::size_t departureLine = 0;
  std::string departure;

  bool departed() const { return departureLine != 0; }
  bool operator==(const QuestionFileContent&) const = default;
};

// Reads the bytes of a question file. The format is the one the program
// writes: the question count; per question its text, a comma and its
// response count; per response its text, a comma and its tally. Every
// number may be any whole number from 0 to 2^64-1 with blanks (spaces)
// around it. Lines may end in CR LF or LF alone, the last line may lack its
// end, a last byte 0x1A (the end-of-file mark of DOS editors) is dropped,
// and so are lines of nothing but blanks after the last response. An empty
// file holds no question. No count is trusted: whatever the counts say, only
// the lines present are read, and where the file departs from its format
// reading stops, with what was read before kept.
QuestionFileContent parseQuestionFile(std::string_view bytes);

// Reads the question file `name` whole and parses it into `content`. Only
// an existing regular file of at most kMaxQuestionFileSize bytes is read;
// otherwise the reason is returned ("No such file or directory", "Not a
// regular file", kQuestionFileTooLarge...) and `content` is left empty.
// When `bytes` is given, it is set to the bytes read.
Status readQuestionFile(FileSystem& fileSystem, std::string_view name,
                        QuestionFileContent& content,
                        std::string* bytes = nullptr);

// A question file read record by record, as parseQuestionFile reads it,
// through a buffer of a fixed size: a line that runs past the block it
// starts in is kept only for its first kLongestText bytes, and read on for
// its length, its commas and its number, so that what the scanner holds
// is a block and those bytes, however long the line and the file. What a
// record gives is valid until the next call of `next`.
class QuestionFileScanner {
 public:
  enum class Kind { kQuestion, kResponse };
  struct Record {
    Kind kind = Kind::kQuestion;
    // As stored. Whole where textLength is at most kLongestText; of a
    // longer text at least its first kLongestText bytes.
    std::string_view text;
    std::uint64_t textLength = 0;  // The bytes of the whole text.
    std::uint64_t number = 0;      // The response count, or the tally.
  };

  // A scanner of `bytes` (not copied: they must outlive it), which has no
  // size limit.
  explicit QuestionFileScanner(std::string_view bytes);
  // A scanner of the question file `name`, which must be an existing
  // regular file of at most kMaxQuestionFileSize bytes: otherwise, and when
  // a read fails or the file grows past the limit, `status` tells why.
  QuestionFileScanner(FileSystem& fileSystem, std::string_view name);
  ~QuestionFileScanner();
  QuestionFileScanner(const QuestionFileScanner&) = delete;
  QuestionFileScanner& operator=(const QuestionFileScanner&) = delete;

  // Reads on to the next question or response line that keeps to the
  // format. False after the last, at a departure (the rest of the file is
  // then read through, for its count of lines) and once reading failed.
  bool next(Record& record);

  // Success, or the failure of the opening or of a read. Once it fails,
  // what was read is not to be trusted.
  const Status& status() const { return status_; }
  // As QuestionFileContent has them, once `next` has returned false.
  std::uint64_t questionCount() const { return questionCount_; }
  std::size_t lines() const { return lines_; }
  std::size_t departureLine() const { return departureLine_; }
  const std::string& departure() const { return departure_; }
  bool departed() const { return departureLine_ != 0; }

 private:
  class LineReader;
  enum class Phase { kStart, kQuestion, kResponse, kTrailing, kDone };

  // Reads the next question or response line into `record`, of `kind`:
  // false, the reading stopped, where the file ends before `what` or the
  // line departs from the format (`notANumber` after its comma).
  bool readRecord(Kind kind, const std::string& what,
                  std::string_view notANumber, Record& record);
  // Records the departure at `line` and reads the rest of the file.
  void depart(std::size_t line, std::string what);
  // Reads to the end, so that the count of lines is the file's.
  void finish();

  std::unique_ptr<LineReader> reader_;
  Status status_;
  Phase phase_ = Phase::kStart;
  std::uint64_t questionCount_ = 0;
  std::uint64_t question_ = 0;       // The question read last, from 1.
  std::uint64_t responseCount_ = 0;  // Of that question.
  std::uint64_t response_ = 0;       // The response read last, from 1.
  std::size_t lines_ = 0;
  std::size_t departureLine_ = 0;
  std::string departure_;
};

// `text` as the survey door reads it: every byte 0xBF becomes a comma,
// also where it ends a UTF-8 letter ("п" is D0 BF, "¿" C2 BF), which the
// door takes apart as it does any other byte. What is left of such a
// letter is not valid UTF-8; every other byte stays as stored.
std::string restoredCommas(std::string_view text);

// The sum of the tallies of the responses read for `question`.
TallySum tallyTotal(const QuestionRecord& question);

// The decimal digits of `sum`.
std::string tallySumText(TallySum sum);

// The share of `tally` in `total` in tenths of a percent, rounded to the
// nearest tenth (a half upwards): 0 to 1000. 0 when `total` is 0.
unsigned shareInTenths(std::uint64_t tally, TallySum total);

// The line of a question file `name` that departs from its format at line
// `line`: "SURVEY02.QST departs from its format at line 4: WHAT".
std::string departureLine(std::string_view name, std::size_t line,
                          std::string_view departure);

}  // namespace survey

#endif  // SURVEY_QUESTIONS_QUESTION_FILE_READER_H_
