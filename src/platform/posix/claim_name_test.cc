// The claim of a name, by each of its ways on a real folder: a free name
// is taken and the old one is gone; a name that any entry holds is never
// replaced, and the file stays under its old name for another claim; a
// claim that fails leaves the name free.
#include "platform/posix/claim_name.h"

#include <errno.h>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

TEST(ClaimNameTest, EachWayTakesAFreeNameAndNoTakenOne) {
  for (ClaimWay way : {ClaimWay::kRenameNoReplace, ClaimWay::kHardLink,
                       ClaimWay::kPlaceholder}) {
    SCOPED_TRACE(static_cast<int>(way));
    TempDir dir;
    writeFile(".NEW.aBcDeF", "new");
    writeFile("TAKEN", "another writer's");
    makeLink("DANGLING", "NOWHERE");
    EXPECT_EQ(claimName(".NEW.aBcDeF", "TAKEN", way), EEXIST);
    EXPECT_EQ(claimName(".NEW.aBcDeF", "DANGLING", way), EEXIST);
    EXPECT_EQ(readFile("TAKEN"), "another writer's");
    EXPECT_FALSE(fileExists("NOWHERE"));
    EXPECT_EQ(claimName(".NEW.aBcDeF", "FREE", way), 0);
    EXPECT_EQ(readFile("FREE"), "new");
    EXPECT_EQ(listFolder("."),
              (std::vector<std::string>{"DANGLING", "FREE", "TAKEN"}));
  }
}

// A claim that fails once the name is taken for it leaves the name free:
// the empty placeholder made for it goes, or it would be listed as a
// snapshot, and taken for the newest.
TEST(ClaimNameTest, AFailedClaimLeavesNoPlaceholder) {
  TempDir dir;
  EXPECT_EQ(claimName(".GONE.aBcDeF", "FREE", ClaimWay::kPlaceholder), ENOENT);
  EXPECT_EQ(listFolder("."), std::vector<std::string>{});
}

}  // namespace
}  // namespace survey
