/*
 * Checks how question files are read back, from the bytes the program writes to hand-edited,
 * damaged, oversized and failing ones. The format cases are tables of bytes for parseQuestionFile,
 * whose result questionsOf reduces to the texts and tallies that a row states. The cases about
 * opening and reading files run through kReaders, so that the reader of whole files and the
 * scanner meet the same demands. Long lines are checked by scanning the same bytes from a file and
 * from memory and comparing the two. The last tests cover the restoring of commas and the
 * arithmetic of tallies.
 */
#include "questions/question_file_reader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "questions/question_file.h"
#include "test_support.h"

namespace survey {
namespace {

// The worked example of the Doc file, as the program writes it.
constexpr std::string_view kWorkedExample =
    " 2 \r\n"
    "Best pet\xbf cat or dog?, 3\r\n"
    "Cat,0\r\n"
    "Dog,0\r\n"
    "Other ...,0\r\n"
    "Any comments, 1\r\n"
    "Other ...,0\r\n";

// A question and its responses as {text, tally}, for the tables.
struct Expected {
  // As stored: a comma inside the text is the byte BF here too.
  std::string text;
  // The response lines read, which are fewer than the question's own count where the file departs
  // early.
  std::vector<ResponseRecord> responses;
};

// Leaves out the response counts and the departure. A row can so expect two responses of a
// question that announces four, and the tests check the departure apart from it.
std::vector<Expected> questionsOf(const QuestionFileContent& content) {
  std::vector<Expected> out;
  for (const QuestionRecord& q : content.questions) {
    out.push_back({q.text, q.responses});
  }
  return out;
}

// Lets EXPECT_EQ compare whole vectors: the vector's own == finds this one through the namespace
// of Expected.
bool operator==(const Expected& a, const Expected& b) {
  return a.text == b.text && a.responses == b.responses;
}

// GoogleTest finds this by argument-dependent lookup and words a failed row as "Q" {"A"=1 "B"=2 }
// rather than as raw bytes.
void PrintTo(const Expected& e, std::ostream* os) {
  *os << '"' << e.text << "\" {";
  for (const ResponseRecord& r : e.responses) {
    *os << '"' << r.text << "\"=" << r.tally << ' ';
  }
  *os << '}';
}

// What QuestionFileScanner reads of the file `name`, in the form that
// readQuestionFile gives: each text copied, the content left empty on a
// failure.
Status scanQuestionFile(FileSystem& fs, std::string_view name,
                        QuestionFileContent& content) {
  // Cleared before the file is opened, so that nothing the caller had in it outlasts a failure.
  content = QuestionFileContent();
  QuestionFileScanner scanner(fs, name);
  // Gathered apart from `content`, because a read can still fail after some records were handed
  // on.
  QuestionFileContent read;
  QuestionFileScanner::Record record;
  while (scanner.next(record)) {
    if (record.kind == QuestionFileScanner::Kind::kQuestion) {
      // The record's text is a view that ends with the next call of next(), so it is copied now.
      read.questions.push_back({std::string(record.text), record.number, {}});
    } else {
      // The scanner gives a response only after its question, so there is a last question to add
      // to.
      read.questions.back().responses.push_back(
          {std::string(record.text), record.number});
    }
  }
  // next() returns false at the end, at a departure and at a failed read alike, so the status is
  // asked after the loop. A departure is no failure: its records are kept and its line is passed
  // on.
  if (!scanner.status().ok()) return scanner.status();
  read.questionCount = scanner.questionCount();
  read.lines = scanner.lines();
  read.departureLine = scanner.departureLine();
  read.departure = scanner.departure();
  content = std::move(read);
  return Status();
}

// readQuestionFile, which reads the file whole, and the scanner, which
// reads it a block at a time, as the tests run both.
using FileReader = Status (*)(FileSystem&, std::string_view,
                              QuestionFileContent&);
// A function pointer does not carry default arguments, so the lambda leaves out the fourth
// parameter of readQuestionFile.
const FileReader kReaders[] = {
    [](FileSystem& fs, std::string_view name, QuestionFileContent& content) {
      return readQuestionFile(fs, name, content);
    },
    scanQuestionFile};

const std::vector<Expected> kWorkedQuestions = {
    {"Best pet\xbf cat or dog?", {{"Cat", 0}, {"Dog", 0}, {"Other ...", 0}}},
    {"Any comments", {{"Other ...", 0}}}};

TEST(QuestionFileReaderTest, ReadsWhatTheProgramWrites) {
  MemoryFileSystem fs;
  QuestionSet set;
  set.questionCount = 2;
  set.questions[1] = {"Best pet, cat or dog?", 3};
  set.questions[2] = {"Any comments", 1};
  // The responses are numbered on through all questions: with 3 for question 1, numbers 1 to 3 are
  // its own and 4 belongs to question 2.
  set.responses[1] = {"Cat", "0"};
  set.responses[2] = {"Dog", "0"};
  set.responses[3] = {"Other ...", "0"};
  set.responses[4] = {"Other ...", "0"};
  ASSERT_TRUE(writeQuestionFile(fs, set, "SURVEY01.QST").ok());
  // The written bytes are checked before they are read back, so a change in the writer stops the
  // test here and is not mistaken for one in the reader.
  ASSERT_EQ(fs.content("SURVEY01.QST"), std::string(kWorkedExample));

  QuestionFileContent content;
  ASSERT_TRUE(readQuestionFile(fs, "SURVEY01.QST", content).ok());
  EXPECT_FALSE(content.departed()) << content.departure;
  EXPECT_EQ(content.questionCount, 2u);
  // One line for the count, two for the questions and 3 + 1 for the responses.
  EXPECT_EQ(content.lines, 7u);
  EXPECT_EQ(questionsOf(content), kWorkedQuestions);
  EXPECT_EQ(content.questions[0].responseCount, 3u);
}

TEST(QuestionFileReaderTest, ToleratedVariants) {
  // Covers a tally with no blank before it, one with blanks on both sides and one with two blanks
  // before it. The second is 2^64-1, the largest that fits.
  const std::string tallied =
      " 1 \r\nPets, 3\r\nCats,6\r\nDogs, 18446744073709551615 \r\n"
      "Other ...,  0\r\n";
  const std::vector<Expected> talliedQuestions = {
      {"Pets", {{"Cats", 6}, {"Dogs", UINT64_MAX}, {"Other ...", 0}}}};
  const struct {
    std::string name;
    // The rows that take 2 from the size cut off the last CR LF. The text of 100,002 bytes comes
    // back whole although it is longer than kLongestText, because a scanner of bytes in memory
    // never has to cut a line.
    std::string bytes;
    std::vector<Expected> questions;
  } kCases[] = {
      {"as written", std::string(kWorkedExample), kWorkedQuestions},
      {"LF alone",
       " 2\nBest pet\xbf cat or dog?,3\nCat,0\nDog,0\n"
       "Other ...,0\nAny comments,1\nOther ...,0\n",
       kWorkedQuestions},
      {"no last line end",
       std::string(kWorkedExample.substr(0, kWorkedExample.size() - 2)),
       kWorkedQuestions},
      {"a DOS end-of-file mark", std::string(kWorkedExample) + "\x1a",
       kWorkedQuestions},
      {"the mark, no last line end",
       std::string(kWorkedExample.substr(0, kWorkedExample.size() - 2)) +
           "\x1a",
       kWorkedQuestions},
      {"blank lines after the last", std::string(kWorkedExample) + "\r\n  \n",
       kWorkedQuestions},
      {"tallies by hand, blanks around", tallied, talliedQuestions},
      {"no questions", " 0 \r\n", {}},
      {"an empty file (a deleted survey)", "", {}},
      {"texts of any bytes",
       " 1 \r\n\x1b[2J\t\"q\"\r\x01, 1\r\n" + std::string(100000, 'x') +
           "\xbf\xff,7\r\n",
       {{"\x1b[2J\t\"q\"\r\x01",
         {{std::string(100000, 'x') + "\xbf\xff", 7}}}}},
      {"empty texts", " 1 \r\n, 1\r\n,0\r\n", {{"", {{"", 0}}}}},
  };
  for (const auto& c : kCases) {
    QuestionFileContent content = parseQuestionFile(c.bytes);
    EXPECT_FALSE(content.departed())
        << c.name << ": line " << content.departureLine << ": "
        << content.departure;
    EXPECT_EQ(questionsOf(content), c.questions) << c.name;
  }
}

// A number of 2^64 departs where 2^64-1 is read: after the digits 1844674407370955161 a last digit
// 5 still fits in 64 bits and a 6 does not.
TEST(QuestionFileReaderTest, DepartureShowsWhatWasReadAndTheLine) {
  const std::vector<Expected> firstQuestion = {
      {"Best pet\xbf cat or dog?", {{"Cat", 0}, {"Dog", 0}, {"Other ...", 0}}}};
  const struct {
    std::string name;
    // substr(5) drops the example's own count line, " 2 \r\n", so that a row can put another count
    // before the same records. Rows with a NUL byte give the length, 13 or 17, since the literal
    // would otherwise end at the NUL.
    std::string bytes;
    std::size_t line;
    std::string departure;
    std::vector<Expected> questions;
  } kCases[] = {
      {"count not a number",
       "two\r\nQ, 1\r\nA,0\r\n",
       1,
       "the first line is not the number of questions",
       {}},
      {"binary data",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\n\0,\xff",
                   13),
       1,
       "the first line is not the number of questions",
       {}},
      {"a count past 2^64-1",
       " 18446744073709551616 \r\n",
       1,
       "the first line is not the number of questions",
       {}},
      {"more questions counted than there are",
       " 3 \r\n" + std::string(kWorkedExample.substr(5)), 8,
       "the file ends where question 3 should be", kWorkedQuestions},
      {"fewer questions counted than there are",
       " 1 \r\n" + std::string(kWorkedExample.substr(5)), 6,
       "the line follows the last of the 1 questions", firstQuestion},
      {"more responses counted than there are",
       " 1 \r\nQ, 4\r\nA,1\r\nB,2\r\n",
       5,
       "the file ends where response 3 of question 1 should be",
       {{"Q", {{"A", 1}, {"B", 2}}}}},
      {"a response line taken for a question",
       " 2 \r\nQ, 1\r\nA,1\r\nB,2\r\nR,0\r\n",
       6,
       "the file ends where response 2 of question 2 should be",
       {{"Q", {{"A", 1}}}, {"B", {{"R", 0}}}}},
      {"a tally not a number",
       " 1 \r\nQ, 2\r\nA,6\r\nB,six\r\n",
       4,
       "the tally is not a whole number from 0 to 18446744073709551615",
       {{"Q", {{"A", 6}}}}},
      {"a negative tally",
       " 1 \r\nQ, 1\r\nA,-1\r\n",
       3,
       "the tally is not a whole number from 0 to 18446744073709551615",
       {{"Q", {}}}},
      {"a tally past 2^64-1",
       " 1 \r\nQ, 1\r\nA,18446744073709551616\r\n",
       3,
       "the tally is not a whole number from 0 to 18446744073709551615",
       {{"Q", {}}}},
      {"a response count not a number",
       " 1 \r\nQ, x\r\n",
       2,
       "the number of responses of question 1 is not a whole number",
       {}},
      {"a comma typed into a text",
       " 1 \r\nQ, 1\r\nCats, dogs,0\r\n",
       3,
       "the line holds more than one comma (a comma inside a text is stored "
       "as the byte BF)",
       {{"Q", {}}}},
      {"no comma",
       " 1 \r\nQ, 1\r\nA 0\r\n",
       3,
       "the line holds no comma before its number",
       {{"Q", {}}}},
      {"an empty line in the middle",
       " 1 \r\n\r\nQ, 1\r\n",
       2,
       "the line holds no comma before its number",
       {}},
      {"a NUL in a tally",
       std::string(" 1 \r\nQ, 1\r\nA,1\0\r\n", 17),
       3,
       "the tally is not a whole number from 0 to 18446744073709551615",
       {{"Q", {}}}},
      {"lone CR line ends",
       " 1 \rQ, 1\rA,0\r",
       1,
       "the first line is not the number of questions",
       {}},
      // A CR goes with a line end only before its LF: before a missing last
      // line end it is a byte of the line, and the door reads no number.
      {"a CR before a missing last line end",
       " 1 \r\nQ, 1\r\nA,0\r",
       3,
       "the tally is not a whole number from 0 to 18446744073709551615",
       {{"Q", {}}}},
  };
  for (const auto& c : kCases) {
    QuestionFileContent content = parseQuestionFile(c.bytes);
    EXPECT_EQ(content.departureLine, c.line) << c.name;
    EXPECT_EQ(content.departure, c.departure) << c.name;
    EXPECT_EQ(questionsOf(content), c.questions) << c.name;
  }
}

// Memory set aside or loops run by these counts would never do: only the two lines present may
// cost anything.
TEST(QuestionFileReaderTest, HugeCountsAreNotTrusted) {
  QuestionFileContent content = parseQuestionFile(
      " 18446744073709551615 \r\nQ, 18446744073709551615\r\n");
  EXPECT_EQ(content.departureLine, 3u);
  // Asserted, since the next line reads the first element.
  ASSERT_EQ(content.questions.size(), 1u);
  EXPECT_TRUE(content.questions[0].responses.empty());
  EXPECT_EQ(content.lines, 2u);
}

// A file that grows past the limit while it is read is refused, however
// small it was when it was opened.
TEST(QuestionFileReaderTest, RefusesAFileThatGrowsPastTheLimitWhileRead) {
  // Claims 10 bytes and never ends, so the check of the size at opening passes and only the count
  // of the bytes read can stop a reader.
  class GrowingFile final : public ReadableFile {
   public:
    std::uint64_t size() const override { return 10; }
    // Fills each request whole and never gives 0 bytes, the sign of the end. The scanner passes
    // the limit with its 1025th block of 64 KiB. readQuestionFile asks for 11 bytes first, then
    // for blocks, the last one cut so that it ends up with one byte more than the limit.
    Status read(char* dest, std::size_t count, std::size_t& got) override {
      std::fill(dest, dest + count, 'x');
      got = count;
      return Status();
    }
    Status seek(std::uint64_t) override { return Status(); }
  };
  // Hands out the growing file for whatever name is asked.
  class GrowingFileSystem final : public MemoryFileSystem {
   public:
    Status openForReading(std::string_view,
                          std::unique_ptr<ReadableFile>& file) override {
      file = std::make_unique<GrowingFile>();
      return Status();
    }
  };
  for (FileReader read : kReaders) {
    GrowingFileSystem fs;
    QuestionFileContent content;
    Status status = read(fs, "GROWS.QST", content);
    EXPECT_EQ(status.message(), kQuestionFileTooLarge);
    EXPECT_TRUE(content.questions.empty());
  }
}

TEST(QuestionFileReaderTest, RefusesWhatIsNotASmallRegularFile) {
  for (FileReader read : kReaders) {
    // New for each reader, so that the read failure set at the end of one pass does not reach the
    // next.
    MemoryFileSystem fs;
    fs.addFolder("FOLDER.QST");
    fs.addSpecial("FIFO.QST");
    // The content keeps to the format, so the only thing to refuse is the missing permission.
    fs.addFile("LOCKED.QST", " 0 \r\n");
    fs.setReadable("LOCKED.QST", false);
    fs.addFile("BIG.QST", std::string(kMaxQuestionFileSize + 1, 'x'));
    // Exactly at the limit: 11 bytes of lines before the text, the limit less 13 of text and 2 for
    // ",3". One byte more would be refused, as BIG.QST is.
    fs.addFile(
        "FULL.QST",
        " 1 \r\nQ, 1\r\n" + std::string(kMaxQuestionFileSize - 13, 'a') + ",3");
    const struct {
      std::string name;
      std::string reason;
    } kCases[] = {
        {"MISSING.QST", "No such file or directory"},
        {"FOLDER.QST", "Is a directory"},
        {"FIFO.QST", std::string(kNotARegularFile)},
        {"LOCKED.QST", "Permission denied"},
        {"BIG.QST", std::string(kQuestionFileTooLarge)},
    };
    for (const auto& c : kCases) {
      QuestionFileContent content;
      // A leftover value, which the comparison below would find if a refused read did not clear
      // the content.
      content.questionCount = 9;
      Status status = read(fs, c.name, content);
      EXPECT_EQ(status.message(), c.reason) << c.name;
      EXPECT_EQ(content, QuestionFileContent()) << c.name;
    }

    QuestionFileContent content;
    ASSERT_TRUE(read(fs, "FULL.QST", content).ok());
    ASSERT_FALSE(content.departed()) << content.departure;
    // The tally stands after a text far longer than a block, so the scanner has to read on to it
    // although it keeps only the start of the text.
    EXPECT_EQ(content.questions.at(0).responses.at(0).tally, 3u);

    // Set after the good read above: the file still opens, and now the reading itself fails.
    fs.failStep(MemoryFileSystem::Step::kRead, StatusCode::kOther,
                "Input/output error");
    EXPECT_EQ(read(fs, "FULL.QST", content).message(), "Input/output error");
  }
}

// What a scanner hands on, each text cut to its first kLongestText bytes
// (all that a scanner of a file keeps of a longer line), with its length.
struct Scanned {
  std::vector<std::string> records;  // "Q|R text length number"
  std::size_t lines = 0, departureLine = 0;
  std::string departure;
  bool operator==(const Scanned&) const = default;
};

// Puts both kinds of scanner in one form. In memory a long text comes whole, from a file it may
// come cut, so each is cut to 4096 bytes before they are compared; the true length is kept beside
// it.
Scanned scanned(QuestionFileScanner& scanner) {
  Scanned out;
  QuestionFileScanner::Record record;
  while (scanner.next(record)) {
    // At least the promised first bytes must be there. More is allowed, as a long line that lies
    // within one block is not cut.
    EXPECT_GE(record.text.size(),
              std::min<std::uint64_t>(record.textLength, kLongestText));
    EXPECT_LE(record.text.size(), record.textLength);
    out.records.push_back(
        std::string(
            record.kind == QuestionFileScanner::Kind::kQuestion ? "Q " : "R ") +
        std::string(record.text.substr(0, kLongestText)) + " " +
        std::to_string(record.textLength) + " " +
        std::to_string(record.number));
  }
  // EXPECT rather than ASSERT, because a fatal assertion can stand only in a function that returns
  // void.
  EXPECT_TRUE(scanner.status().ok()) << scanner.status().message();
  out.lines = scanner.lines();
  out.departureLine = scanner.departureLine();
  out.departure = scanner.departure();
  return out;
}

// A file is read in blocks of 64 KiB: a line, a CR LF, a comma, a number
// or a last byte 0x1A that falls across two blocks, or a line that runs
// over many, reads as it does in one piece; of a long text only its first
// bytes are kept, and its length.
TEST(QuestionFileReaderTest, LinesAcrossBlocksReadAsInOnePiece) {
  // Has to match the block size of the scanner's LineReader, which is private to it; the lengths
  // below are chosen around it too.
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::string> files;
  // With 11 bytes before the text, the comma is at offset length + 11, so from 65526 to 65541. The
  // last byte of the first block, offset 65535, is thus the comma at length 65524, the 7 at 65523
  // and the CR at 65522.
  for (std::size_t length = 65515; length <= 65530; ++length) {
    // A CR or 0x1A at the end of a block can be judged only once the next block is there. In "\r"
    // and "\r\x1a" no LF follows the CR, so it counts as part of the number and the line departs.
    for (std::string_view ending :
         {"\r\n", "", "\r\n\x1a", "\x1a", "\r", "\r\x1a", "  \r\n   \r\n"}) {
      files.push_back(" 1 \r\nQ, 1\r\n" + std::string(length, 'a') + ",7" +
                      std::string(ending));
    }
    // The comma, the blanks around a number or a second comma at the end
    // of a block.
    files.push_back(" 1 \r\nQ, 1\r\n" + std::string(length, 'b') + ", " +
                    std::string(40, ' ') + "12 \r\n");
    // Digits, blanks and digits again are no number, also when the blanks run over the end of the
    // block.
    files.push_back(" 1 \r\nQ, 1\r\n" + std::string(length, 'c') + ",1" +
                    std::string(40, ' ') + "2\r\n");
    // The second comma is at offset length + 14, so at length 65522 it is the first byte of the
    // second block. The line departs although its number was already read.
    files.push_back(" 1 \r\nQ, 1\r\nd," + std::string(length, ' ') + "3,\r\n");
  }
  const std::string many(3 * kBlock + 17, 'e');
  // Both the question's text and the blanks around the largest tally run over blocks. The checks
  // after the loop read this file again.
  files.push_back(" 1 \r\n" + many + ", 1\r\nf," + std::string(kBlock, ' ') +
                  "18446744073709551615" + std::string(kBlock, ' ') + "\r\n");
  // The number is too large at its last digit, and the two blocks of blanks after it must not make
  // it valid again.
  files.push_back(" 1 \r\nQ, 1\r\nA,18446744073709551616" +
                  std::string(2 * kBlock, ' ') + "\r\n");
  // Here the count line itself is the long one. Its 65536 leading zeros add nothing to the value,
  // so the count is 1.
  files.push_back(std::string(2 * kBlock, ' ') + std::string(kBlock, '0') +
                  "1\r\nQ, 0\r\n");
  // After the last question a blank line of any length is passed over, while the next line departs
  // for an x that comes only after two blocks of blanks.
  files.push_back(" 0 \r\n" + std::string(3 * kBlock, ' ') + "\r\n" +
                  std::string(2 * kBlock, ' ') + "x\r\n");
  // A long line without a comma, which is known only once its last block is read.
  files.push_back(" 1 \r\n" + many + "\r\n");
  for (const std::string& bytes : files) {
    SCOPED_TRACE(testing::Message()
                 << bytes.size() << " bytes ending "
                 << testing::PrintToString(bytes.substr(bytes.size() - 8)));
    MemoryFileSystem fs;
    fs.addFile("LONG.QST", bytes);
    // The scanner in memory is the measure: it has all bytes from the start and never carries a
    // line from one block to the next. It only views `bytes`, which stays in `files` meanwhile.
    QuestionFileScanner inFile(fs, "LONG.QST"), inMemory(bytes);
    EXPECT_EQ(scanned(inFile), scanned(inMemory));
  }
  // The long text's first bytes, and its length.
  MemoryFileSystem fs;
  // Counted from the end: the first of the five files added after the loop. Adding another one
  // behind it shifts this index.
  fs.addFile("LONG.QST", files[files.size() - 5]);
  QuestionFileScanner scanner(fs, "LONG.QST");
  QuestionFileScanner::Record record;
  ASSERT_TRUE(scanner.next(record));
  EXPECT_EQ(record.text, many.substr(0, kLongestText));
  EXPECT_EQ(record.textLength, many.size());
  ASSERT_TRUE(scanner.next(record));
  EXPECT_EQ(record.number, UINT64_MAX);
}

TEST(QuestionFileReaderTest, StoredCommasRestored) {
  // "a\xbf\xbf" and "b" are separate literals because a hex escape would take the b as one more
  // digit.
  const struct {
    std::string stored;
    std::string shown;
  } kCases[] = {
      {"Best pet\xbf cat or dog?", "Best pet, cat or dog?"},
      {"a\xbf\xbf"
       "b",
       "a,,b"},
      {"\xbf", ","},
      // Also where it ends a UTF-8 letter, as the door reads it.
      {"\xc2\xbf"
       "Qu\xc3\xa9?",
       "\xc2,"
       "Qu\xc3\xa9?"},
      {"\xd0\xa1\xd0\xbf\xd0\xb0", "\xd0\xa1\xd0,\xd0\xb0"},  // "Спа"
      {"caf\xc3\xa9\xbf t\xe2\x82\xac\xbf", "caf\xc3\xa9, t\xe2\x82\xac,"},
      {"\xe2\x82\xbf", "\xe2\x82,"},
      {"\xf0\x9f\x98\xbf", "\xf0\x9f\x98,"},
      {"\"quoted\"\r\t", "\"quoted\"\r\t"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(restoredCommas(c.stored), c.shown) << c.stored;
  }
}

TEST(QuestionFileReaderTest, SharesAndSumsWithoutOverflow) {
  EXPECT_EQ(shareInTenths(0, 0), 0u);
  EXPECT_EQ(shareInTenths(6, 10), 600u);
  // 2003 / 6 cuts to 333, and for 2 of 3 it is 4003 / 6, which cuts to 667.
  EXPECT_EQ(shareInTenths(1, 3), 333u);
  EXPECT_EQ(shareInTenths(2, 3), 667u);
  EXPECT_EQ(shareInTenths(1, 2000), 1u);  // 0.05% rounds up.
  // 4001 / 4002 falls just short of 1, where the line above gives 4000 / 4000.
  EXPECT_EQ(shareInTenths(1, 2001), 0u);
  EXPECT_EQ(shareInTenths(UINT64_MAX, UINT64_MAX), 1000u);

  QuestionRecord question;
  // Three of the largest tallies need more than 64 bits, so a sum kept in that width would wrap.
  for (int i = 0; i < 3; ++i) question.responses.push_back({"x", UINT64_MAX});
  const TallySum total = tallyTotal(question);
  EXPECT_EQ(tallySumText(total), "55340232221128654845");
  EXPECT_EQ(shareInTenths(UINT64_MAX, total), 333u);
  // Zero still has to give one digit.
  EXPECT_EQ(tallySumText(0), "0");
  // Close to the top of 128 bits, far above what the tallies of a file can add up to.
  EXPECT_EQ(tallySumText(TallySum(UINT64_MAX) * UINT64_MAX),
            "340282366920938463426481119284349108225");
}

}  // namespace
}  // namespace survey
