#include "app/driver.h"

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

TEST(DriverTest, ExitAtTheFirstMenuTouchesNoFile) {
  MemoryFileSystem fs;
  ScriptedConsole console({"0", "3", "2"});
  runProgram(console, fs);
  EXPECT_EQ(console.screens().size(), 4u);  // The menu three times.
  EXPECT_EQ(console.repliesLeft(), 0u);
  EXPECT_TRUE(fs.names().empty());
}

TEST(DriverTest, EndOfInputAnywhereEndsTheRun) {
  MemoryFileSystem fs;
  ScriptedConsole console({"1", "1", "1"});
  runProgram(console, fs);
  EXPECT_EQ(console.endsOfInput(), 1);
}

}  // namespace
}  // namespace survey
