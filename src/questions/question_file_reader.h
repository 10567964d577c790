// Reading a question file back: its questions, their responses, and the
// tallies that the survey door keeps in the response lines.
#ifndef SURVEY_QUESTIONS_QUESTION_FILE_READER_H_
#define SURVEY_QUESTIONS_QUESTION_FILE_READER_H_

#include <cstddef>
#include <cstdint>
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

}  // namespace survey

#endif  // SURVEY_QUESTIONS_QUESTION_FILE_READER_H_
