#include "platform/posix/owner_access.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace survey {
namespace {

// Mirrors the stored layout, as entries are copied over it bytewise: its 8 bytes must stay free of
// padding.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id;
};
constexpr std::uint16_t kAclUser = 0x02;
constexpr std::uint16_t kAclGroupObj = 0x04;
constexpr std::uint16_t kAclGroup = 0x08;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclOther = 0x20;
constexpr std::size_t kAclHeader = 4;

std::vector<AclEntry> aclEntries(const std::string& acl) {
  std::vector<AclEntry> entries;
  // An empty ACL gives no entries, and a trailing piece shorter than an entry is dropped.
  for (std::size_t at = kAclHeader; at + sizeof(AclEntry) <= acl.size();
       at += sizeof(AclEntry)) {
    AclEntry entry;
    std::memcpy(&entry, acl.data() + at, sizeof entry);
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace

namespace {

// Reads an access ACL with `get`, a getxattr or fgetxattr of one file.
template <typename Get>
bool readAclWith(Get get, std::string& acl) {
  acl.clear();
  for (;;) {
    ssize_t size = get(nullptr, 0);
    // No ACL, or a file system that keeps none; any other failure (EIO)
    // may hide entries that grant anything to anyone.
    if (size < 0) return errno == ENODATA || errno == ENOTSUP;
    acl.resize(static_cast<std::size_t>(size));
    ssize_t got = get(acl.data(), acl.size());
    if (got >= 0) {
      acl.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

}  // namespace

bool readAccessAcl(const std::string& path, std::string& acl) {
  return readAclWith(
      [&](char* into, std::size_t size) {
        return ::getxattr(path.c_str(), kAccessAcl, into, size);
      },
      acl);
}

bool readAccessAcl(int fd, std::string& acl) {
  return readAclWith(
      [&](char* into, std::size_t size) {
        return ::fgetxattr(fd, kAccessAcl, into, size);
      },
      acl);
}

std::vector<gid_t> groupsOf(uid_t uid, std::string& name) {
  name = std::to_string(uid);
  struct passwd* user = ::getpwuid(uid);
  if (user == nullptr) return {};
  name = user->pw_name;
  int count = 64;
  std::vector<gid_t> groups;
  for (int tries = 0; tries < 4; ++tries) {
    groups.resize(static_cast<std::size_t>(count));
    int want = count;
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &want) >=
        0) {
      groups.resize(static_cast<std::size_t>(want));
      return groups;
    }
    // A failed call may report the count it needs; otherwise the room doubles, from 64 to 128 and
    // so on. After four failures only the primary group is returned.
    count = want > count ? want : count * 2;
  }
  return {user->pw_gid};
}

bool keepsAccess(uid_t uid, std::span<const gid_t> groups, mode_t needed,
                 gid_t gid, mode_t mode, const std::string& acl) {
  auto member = [&](gid_t g) {
    for (gid_t own : groups) {
      if (own == g) return true;
    }
    return false;
  };
  mode_t groupBits = (mode >> 3) & 7;
  mode_t mask = 7;
  std::vector<AclEntry> entries = aclEntries(acl);
  // Mask and group entry are gathered first, so the checks below don't depend on entry order.
  for (const AclEntry& e : entries) {
    if (e.tag == kAclMask) mask = e.perm & 7;
    if (e.tag == kAclGroupObj) groupBits = e.perm & 7;
  }
  for (const AclEntry& e : entries) {
    if (e.tag == kAclUser && e.id == uid) {
      // A matching user entry ends the check even when it refuses: permission 6 under mask 4
      // leaves 4, which fails a need of 6.
      return (e.perm & mask & needed) == needed;
    }
  }
  // Remembers that some group applied, even one granting too little, since that rules out the
  // others' bits at the end.
  bool matched = false;
  if (member(gid)) {
    matched = true;
    if ((groupBits & mask & needed) == needed) return true;
  }
  for (const AclEntry& e : entries) {
    if (e.tag == kAclGroup && member(e.id)) {
      matched = true;
      if ((e.perm & mask & needed) == needed) return true;
    }
  }
  return !matched && (mode & needed) == needed;
}

namespace {

// The entries of `acl` with the mask applied to those it limits (the named
// entries and the group entry); without an ACL, the mode's own classes.
struct AclClasses {
  mode_t group;
  mode_t others;
  std::vector<AclEntry> named;  // Named users and groups, masked.
};

AclClasses classesOf(mode_t mode, const std::string& acl) {
  AclClasses classes{
      static_cast<mode_t>((mode >> 3) & 7), static_cast<mode_t>(mode & 7), {}};
  mode_t mask = 7;
  std::vector<AclEntry> entries = aclEntries(acl);
  for (const AclEntry& e : entries) {
    if (e.tag == kAclMask) mask = e.perm & 7;
  }
  // The mask needs its own earlier pass because it may come after the entries it limits.
  for (const AclEntry& e : entries) {
    if (e.tag == kAclGroupObj) classes.group = e.perm & 7;
    if (e.tag == kAclOther) classes.others = e.perm & 7;
    if (e.tag == kAclUser || e.tag == kAclGroup) {
      AclEntry masked = e;
      masked.perm = static_cast<std::uint16_t>(e.perm & mask);
      classes.named.push_back(masked);
    }
  }
  // The others' bits stay unmasked. Without a mask entry, 7 changes nothing here.
  classes.group &= mask;
  return classes;
}

}  // namespace

LeastAccess leastAccess(mode_t mode, const std::string& acl) {
  AclClasses classes = classesOf(mode, acl);
  // A user matched by a group entry or a named entry never falls through
  // to the others' bits, so each of them bounds what everyone may do.
  LeastAccess least{static_cast<mode_t>(classes.others & classes.group),
                    classes.group};
  for (const AclEntry& e : classes.named) {
    // With group 6, others 4 and a named group of 0, `anyone` drops to 0 while `member` stays 6.
    least.anyone &= e.perm;
    // A named user entry takes the place of the group's for that user, who
    // may be a member; another group's entry only adds to a member's.
    if (e.tag == kAclUser) least.member &= e.perm;
  }
  return least;
}

std::string otherWriter(mode_t mode, const std::string& acl) {
  AclClasses classes = classesOf(mode, acl);
  // The first match wins, so a file that both its group and others may write is reported as "its
  // group".
  if (classes.group & 2) return "its group";
  if (classes.others & 2) return "everyone";
  for (const AclEntry& e : classes.named) {
    if (!(e.perm & 2)) continue;
    if (e.tag == kAclUser) {
      struct passwd* user = ::getpwuid(e.id);
      return "the user " + (user != nullptr ? std::string(user->pw_name)
                                            : std::to_string(e.id));
    }
    struct group* entry = ::getgrgid(e.id);
    return "the group " + (entry != nullptr ? std::string(entry->gr_name)
                                            : std::to_string(e.id));
  }
  return "";
}

mode_t groupBitsWithoutAcl(mode_t mode, const std::string& acl) {
  // For mode 0660 with a group entry of 4 and mask 6, this gives 4 rather than the mode's 6.
  return classesOf(mode, acl).group;
}

}  // namespace survey
