// Whether a replaced file's old owner keeps access, on access ACLs built
// here byte for byte as the system stores them.
#include "platform/posix/owner_access.h"

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace survey {
namespace {

// The tags of ACL entries, as the system numbers them.
constexpr std::uint16_t kUserObj = 0x01;
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroupObj = 0x04;
constexpr std::uint16_t kGroup = 0x08;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

struct Entry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id = kNoId;
};

void appendLittleEndian(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// The extended attribute of an access ACL of `entries`: version 2, then
// each entry's tag, permission bits and id, little-endian.
std::string aclOf(std::initializer_list<Entry> entries) {
  std::string acl;
  appendLittleEndian(acl, 2, 4);
  for (const Entry& e : entries) {
    appendLittleEndian(acl, e.tag, 2);
    appendLittleEndian(acl, e.perm, 2);
    appendLittleEndian(acl, e.id, 4);
  }
  return acl;
}

constexpr uid_t kOldOwner = 1000;
constexpr gid_t kOwnGroup = 100;    // The old owner's own group.
constexpr gid_t kOtherGroup = 200;  // Another group it is a member of.
constexpr gid_t kStrangeGroup = 300;
const std::vector<gid_t> kGroups = {kOwnGroup, kOtherGroup};

constexpr mode_t kRW = 6;
constexpr mode_t kR = 4;

TEST(OwnerAccessTest, KeepsAccessAsTheSystemChecksIt) {
  const struct {
    const char* what;
    std::string acl;
    gid_t gid;  // The new file's group.
    mode_t mode;
    bool keeps;
  } kCases[] = {
      // A named user entry decides alone, whatever the groups and others
      // grant.
      {"named entry grants",
       aclOf({{kUserObj, 6},
              {kUser, 6, kOldOwner},
              {kGroupObj, 0},
              {kMask, 6},
              {kOther, 0}}),
       kStrangeGroup, 0660, true},
      {"named entry refuses, others would grant",
       aclOf({{kUserObj, 6},
              {kUser, 4, kOldOwner},
              {kGroupObj, 6},
              {kMask, 6},
              {kOther, 6}}),
       kOwnGroup, 0666, false},
      {"another user's entry is passed over",
       aclOf({{kUserObj, 6},
              {kUser, 6, kOldOwner + 1},
              {kGroupObj, 0},
              {kMask, 6},
              {kOther, 0}}),
       kStrangeGroup, 0660, false},
      // The mask limits every named entry and the file's group.
      {"mask limits the named user",
       aclOf({{kUserObj, 6},
              {kUser, 6, kOldOwner},
              {kGroupObj, 0},
              {kMask, 4},
              {kOther, 0}}),
       kStrangeGroup, 0640, false},
      {"mask limits a named group",
       aclOf({{kUserObj, 6},
              {kGroupObj, 0},
              {kGroup, 6, kOtherGroup},
              {kMask, 4},
              {kOther, 0}}),
       kStrangeGroup, 0640, false},
      {"mask limits the file's group",
       aclOf({{kUserObj, 6}, {kGroupObj, 6}, {kMask, 4}, {kOther, 0}}),
       kOwnGroup, 0640, false},
      // The file's group entry counts, not the mode's group bits, which
      // show the mask.
      {"file's group entry under a wider mask",
       aclOf({{kUserObj, 6},
              {kGroupObj, 4},
              {kUser, 6, 1},
              {kMask, 6},
              {kOther, 0}}),
       kOwnGroup, 0660, false},
      // Of the group entries that match, one granting all is enough.
      {"named group grants where the file's group does not",
       aclOf({{kUserObj, 6},
              {kGroupObj, 4},
              {kGroup, 6, kOtherGroup},
              {kMask, 6},
              {kOther, 0}}),
       kOwnGroup, 0660, true},
      {"file's group grants where a named group does not",
       aclOf({{kUserObj, 6},
              {kGroupObj, 6},
              {kGroup, 4, kOtherGroup},
              {kMask, 6},
              {kOther, 0}}),
       kOwnGroup, 0660, true},
      {"a later named group grants",
       aclOf({{kUserObj, 6},
              {kGroupObj, 0},
              {kGroup, 4, kOwnGroup},
              {kGroup, 6, kOtherGroup},
              {kMask, 6},
              {kOther, 0}}),
       kStrangeGroup, 0660, true},
      {"no matching group grants all",
       aclOf({{kUserObj, 6},
              {kGroupObj, 4},
              {kGroup, 4, kOtherGroup},
              {kMask, 6},
              {kOther, 6}}),
       kOwnGroup, 0666, false},
      // The others' bits count only where no group entry matched.
      {"a strange group's entry leaves it to others",
       aclOf({{kUserObj, 6},
              {kGroupObj, 0},
              {kGroup, 0, kStrangeGroup},
              {kMask, 6},
              {kOther, 6}}),
       kStrangeGroup, 0666, true},
      {"others refuse",
       aclOf({{kUserObj, 6},
              {kGroupObj, 0},
              {kGroup, 6, kStrangeGroup},
              {kMask, 6},
              {kOther, 4}}),
       kStrangeGroup, 0664, false},
      // Without an ACL, the mode bits alone.
      {"no ACL, group grants", "", kOtherGroup, 0660, true},
      {"no ACL, group refuses, others would grant", "", kOwnGroup, 0646, false},
      {"no ACL, a strange group, others grant", "", kStrangeGroup, 0606, true},
      {"no ACL, a strange group, others refuse", "", kStrangeGroup, 0664,
       false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(keepsAccess(kOldOwner, kGroups, kRW, c.gid, c.mode, c.acl),
              c.keeps)
        << c.what;
  }
}

TEST(OwnerAccessTest, AsksOnlyForTheBitsTheOwnerHad) {
  // Read alone, where the group grants read but not write.
  std::string acl =
      aclOf({{kUserObj, 6}, {kGroupObj, 4}, {kMask, 6}, {kOther, 0}});
  EXPECT_TRUE(keepsAccess(kOldOwner, kGroups, kR, kOwnGroup, 0640, acl));
  EXPECT_FALSE(keepsAccess(kOldOwner, kGroups, kRW, kOwnGroup, 0640, acl));
  EXPECT_TRUE(keepsAccess(kOldOwner, kGroups, 0, kStrangeGroup, 0600, ""));
}

}  // namespace
}  // namespace survey
