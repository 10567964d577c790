/*
 * Builds the input files for the benchmarks on disk and question data in memory.
 * createScratchFiles must run first: it sets the shared scratch path from which catalogFolder and
 * writeFolder derive their results, then generates each catalogue as one string and writes it out.
 * Benchmarks then move into a folder with enterFolder and use bare file names, so the current
 * directory is shared state too. Failed setup calls end the process through die, whereas
 * removeScratchFiles gives up quietly.
 */
#include "bench_files.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace survey::bench {
namespace {

// Empty until createScratchFiles succeeds and again after removeScratchFiles, which takes empty to
// mean there is nothing to remove.
std::string scratch;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "survey_bench: %s: %s\n", what.c_str(),
               std::strerror(errno));
  std::exit(2);
}

void makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) die("cannot create " + path);
}

void writeBytes(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot create " + path);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) die("cannot write " + path);
    // write() may take fewer bytes than asked, so the loop goes on with what is left.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

// Appends `text` and the blanks that carry the line to the next 14-column
// zone, as the program writes its catalogue.
void appendZoned(std::string& line, std::string_view text) {
  line += text;
  // The test comes after the append, so at least one blank is added: text that ends exactly on a
  // zone boundary gets a whole zone of 14. In record 1 the first item ends at 22 and is padded to
  // 28; the second then ends at 56 and is padded to 70.
  do {
    line += ' ';
  } while (line.size() % 14 != 0);
}

std::string writtenRecord(int n) {
  std::string number = std::to_string(n);
  std::string line;
  appendZoned(line, "Survey of the month " + number + ",");
  appendZoned(line, "e:\\qx\\doors\\test5\\MONO" + number + ".BBS,");
  line += "e:\\qx\\doors\\test5\\COLOR" + number + ".CLR\r\n";
  return line;
}

std::string writtenCatalog(int records) {
  std::string file;
  for (int n = 1; n <= records; ++n) file += writtenRecord(n);
  return file;
}

// Text of `length` bytes with no comma and no line end.
std::string longText(std::size_t length, char first) {
  static constexpr std::string_view kWords =
      "what the callers of the board think of its message areas ";
  std::string text(1, first);
  while (text.size() < length) text += kWords;
  // The loop adds whole phrases and may overshoot; this cuts the text to the exact length.
  text.resize(length);
  return text;
}

// Ten records of three items of about a third of a megabyte each, laid out
// as a hand edit might leave them: the first five one record a line with
// blanks after the commas, the last five one item a line, some lines ended
// by LF alone.
std::string longItemsCatalog() {
  constexpr std::size_t kTarget = 10 * 1024 * 1024;
  // 10485760 / 30 - 4 = 349521. The 4 bytes leave room for separators: a one-line record takes 3 *
  // 349521 + 8 = 1048571 bytes, under a tenth of kTarget, so the reserved space is never outgrown.
  constexpr std::size_t kItemLength = kTarget / 30 - 4;
  std::string file;
  file.reserve(kTarget);
  for (int n = 1; n <= 10; ++n) {
    char letter = static_cast<char>('A' + n - 1);
    std::string items[3] = {longText(kItemLength, letter),
                            longText(kItemLength, 'm'),
                            longText(kItemLength, 'c')};
    if (n <= 5) {
      file += items[0] + ",  " + items[1] + ",  " + items[2] + "\r\n";
    } else {
      for (const std::string& item : items) {
        // Records 6, 8 and 10 end their lines in LF, 7 and 9 in CR LF.
        file += item + (n % 2 == 0 ? "\n" : "\r\n");
      }
    }
  }
  return file;
}

}  // namespace

std::string catalogFolder(CatalogKind kind) {
  switch (kind) {
    case CatalogKind::kTenRecords:
      return scratch + "/ten";
    case CatalogKind::kManyRecords:
      return scratch + "/many";
    case CatalogKind::kLongItems:
      return scratch + "/long";
  }
  return scratch;
}

std::string writeFolder() { return scratch + "/write"; }

void createScratchFiles() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/survey-bench.XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) die("cannot create " + pattern);
  scratch = pattern;
  for (CatalogKind kind : {CatalogKind::kTenRecords, CatalogKind::kManyRecords,
                           CatalogKind::kLongItems}) {
    makeFolder(catalogFolder(kind));
  }
  makeFolder(writeFolder());
  writeBytes(catalogFolder(CatalogKind::kTenRecords) + "/SURVEY.DAT",
             writtenCatalog(10));
  writeBytes(catalogFolder(CatalogKind::kManyRecords) + "/SURVEY.DAT",
             writtenCatalog(10000));
  writeBytes(catalogFolder(CatalogKind::kLongItems) + "/SURVEY.DAT",
             longItemsCatalog());
}

void removeScratchFiles() {
  if (scratch.empty()) return;
  // The benchmarks leave the current directory inside the scratch folder, so step out before
  // deleting it.
  if (::chdir("/") != 0) return;
  ::nftw(
      scratch.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) {
        return ::remove(path);
      },
      16, FTW_DEPTH | FTW_PHYS);
  // FTW_DEPTH visits a folder's contents before the folder, which remove() needs empty; FTW_PHYS
  // keeps the walk from following symbolic links.
  scratch.clear();
}

void enterFolder(const std::string& folder) {
  if (::chdir(folder.c_str()) != 0) die("cannot enter " + folder);
}

std::size_t fileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) die("cannot stat " + path);
  return static_cast<std::size_t>(st.st_size);
}

QuestionSet largestQuestionSet(std::size_t textLength) {
  // A text with a comma every 40 bytes, so that each one is substituted.
  auto text = [textLength](char first) {
    std::string t = longText(textLength, first);
    for (std::size_t i = 39; i < t.size(); i += 40) t[i] = ',';
    return t;
  };
  QuestionSet set;
  set.questionCount = kMaxQuestions;
  // Rows run on across questions and start at 1, as question numbers do; row 0 stays unused.
  std::size_t row = 1;
  for (int k = 1; k <= kMaxQuestions; ++k) {
    Question& question = set.questions[static_cast<std::size_t>(k)];
    question.text = text('Q');
    // Counts the typed responses plus the closing kOtherResponse row, so it must stay one more
    // than kMaxTypedResponses.
    question.responseCount = 9;
    for (int r = 1; r <= kMaxTypedResponses; ++r) {
      set.responses[row++] = Response{text('R'), std::string(kNewTally)};
    }
    set.responses[row++] =
        Response{std::string(kOtherResponse), std::string(kNewTally)};
  }
  return set;
}

}  // namespace survey::bench
