// The record of the replacements' temporaries that the signal handler reads:
// a signal that comes while a temporary is created, and the removal of
// every temporary named.
#include "platform/posix/replacement_temporary.h"

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

volatile sig_atomic_t handled = 0;

// What the terminating signals' handler does, but ending the run.
void onSignal(int) {
  handled = 1;
  abandonPendingReplacement();
}

TEST(ReplacementTemporaryTest, SignalWhileCreatedWaitsForTheName) {
  TempDir dir;
  struct sigaction action = {}, previous;
  action.sa_handler = onSignal;
  ASSERT_EQ(::sigaction(SIGTERM, &action, &previous), 0);
  handled = 0;
  {
    pending::Creation creation;
    writeFile(".DATA.aBcDeF", "");
    ::raise(SIGTERM);
    EXPECT_EQ(handled, 0);
    EXPECT_NE(creation.name(".DATA.aBcDeF"), pending::kNoSlot);
    EXPECT_EQ(handled, 0);
  }
  // Delivered as the creation ended, and the named temporary removed.
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(fileExists(".DATA.aBcDeF"));
  handled = 0;
  ::raise(SIGTERM);  // No longer blocked.
  EXPECT_EQ(handled, 1);
  ::sigaction(SIGTERM, &previous, nullptr);
}

TEST(ReplacementTemporaryTest, SignalWaitsEvenWhenNoSlotIsFree) {
  TempDir dir;
  struct sigaction action = {}, previous;
  action.sa_handler = onSignal;
  ASSERT_EQ(::sigaction(SIGTERM, &action, &previous), 0);
  handled = 0;
  std::vector<std::unique_ptr<Replacement>> open(24);
  for (std::size_t i = 0; i < open.size(); ++i) {
    ASSERT_TRUE(systemFileSystem()
                    .beginReplacement("F" + std::to_string(i), open[i])
                    .ok());
  }
  {
    pending::Creation creation;
    ::raise(SIGTERM);
    EXPECT_EQ(handled, 0);
  }
  EXPECT_EQ(handled, 1);
  ::sigaction(SIGTERM, &previous, nullptr);
}

TEST(ReplacementTemporaryTest, AbandonRemovesEveryTemporaryNamed) {
  TempDir dir;
  FileSystem& fileSystem = systemFileSystem();
  std::unique_ptr<Replacement> replacement;
  // Temporaries never made give their slots back.
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(fileSystem.beginReplacement("NOWHERE/A", replacement).ok());
  }
  std::unique_ptr<Replacement> first, second, done;
  ASSERT_TRUE(fileSystem.beginReplacement("FIRST", first).ok());
  ASSERT_TRUE(fileSystem.beginReplacement("SECOND", second).ok());
  ASSERT_TRUE(fileSystem.beginReplacement("DONE", done).ok());
  ASSERT_TRUE(done->commit().ok());
  EXPECT_EQ(listFolder(".").size(), 3u);
  abandonPendingReplacement();
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"DONE"});
}

}  // namespace
}  // namespace survey
