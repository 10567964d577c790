/*
 * Runs the file operations that word their own failures against an in-memory file system, so that
 * no real disk is touched. The first test checks what success does to a file's content, the second
 * the exact line of each failure, the last the code kept under that line. Each test builds its own
 * file system, so none depends on another having run.
 */
#include "files/failure_line.h"

#include <string>
#include <vector>

#include "files/text_reader.h"
#include "files/text_replacement.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// A use of a file by its name, whole, beside those of test_support.h: its
// first item read once it is made sure of.
Status readMadeSure(FileSystem& fs, std::string_view name) {
  // Opening hands back a reader, not a status, so a failure here surfaces only from close. For the
  // folder D it is reported as "Cannot create", not "Cannot read".
  TextReader file = TextReader::openMadeSure(fs, name);
  file.readItem();
  return file.close();
}

TEST(FailureLineTest, EnsuringCreatesOrKeepsAndEmptyingEmpties) {
  MemoryFileSystem fs;
  ASSERT_TRUE(ensureExistsWithLine(fs, "NEW").ok());
  EXPECT_EQ(fs.content("NEW"), "");
  fs.addFile("OLD", "keep\r\n");
  ASSERT_TRUE(ensureExistsWithLine(fs, "OLD").ok());
  EXPECT_EQ(fs.content("OLD"), "keep\r\n");
  // Asked before the emptying, so that the unchanged content below shows the question itself cut
  // nothing.
  ASSERT_TRUE(mayEmptyWithLine(fs, "OLD").ok());
  EXPECT_EQ(fs.content("OLD"), "keep\r\n");
  ASSERT_TRUE(emptyWithLine(fs, "OLD").ok());
  EXPECT_EQ(fs.content("OLD"), "");
  ASSERT_TRUE(emptyWithLine(fs, "MADE").ok());
  EXPECT_EQ(fs.content("MADE"), "");
}

TEST(FailureLineTest, FailuresNameTheFileAndTheReason) {
  MemoryFileSystem fs;
  fs.addFolder("D");
  struct {
    const char* name;
    // One signature for every operation lets a row pick it by pointer; on D the reason stays the
    // same and only the verb changes.
    Status (*use)(FileSystem&, std::string_view);
    const char* message;
  } kCases[] = {
      {"D", readFirstItem, "Cannot read D: Is a directory"},
      {"MISSING", readFirstItem,
       "Cannot read MISSING: No such file or directory"},
      {"D", readMadeSure, "Cannot create D: Is a directory"},
      {"D", replaceWithLine, "Cannot write D: Is a directory"},
      {"no\\X", replaceWithLine,
       "Cannot write no\\X: No such file or directory"},
      {"D", emptyWithLine, "Cannot empty D: Is a directory"},
      {"D", mayEmptyWithLine, "Cannot empty D: Is a directory"},
      {"no\\X", ensureExistsWithLine,
       "Cannot create no\\X: No such file or directory"},
  };
  for (const auto& c : kCases) {
    Status status = c.use(fs, c.name);
    EXPECT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(status.message(), c.message);
  }
  // No failed case may leave a file or a temporary behind.
  EXPECT_EQ(fs.names(), std::vector<std::string>{"D"});
}

// The line of a failure keeps the code of the failure under it.
TEST(FailureLineTest, FailureKeepsItsCode) {
  MemoryFileSystem fs;
  fs.addFolder("D");
  EXPECT_EQ(readFirstItem(fs, "MISSING").code(), StatusCode::kNotFound);
  EXPECT_EQ(emptyWithLine(fs, "D").code(), StatusCode::kNotRegularFile);
  // NEW can still be opened; the failure strikes at the write and is read from close.
  fs.failStep(MemoryFileSystem::Step::kWrite, StatusCode::kNoSpace,
              "No space left on device");
  TextReplacement file = TextReplacement::openForReplacing(fs, "NEW");
  file.writeLine("x");
  Status status = file.close();
  EXPECT_EQ(status.message(), "Cannot write NEW: No space left on device");
  EXPECT_EQ(status.code(), StatusCode::kNoSpace);
}

}  // namespace
}  // namespace survey
