// Whether the owner of a file keeps access to it once a replacement that
// may not be given that owner takes its place: the access ACL as the system
// stores it, the groups of a user, and the check the system makes of them.
#ifndef SURVEY_PLATFORM_POSIX_OWNER_ACCESS_H_
#define SURVEY_PLATFORM_POSIX_OWNER_ACCESS_H_

#include <sys/types.h>

#include <span>
#include <string>
#include <vector>

namespace survey {

// The access ACL of a file as the system stores it (the extended attribute
// "system.posix_acl_access"): a version word, then entries of a tag, the
// permission bits and an id.
inline constexpr const char* kAccessAcl = "system.posix_acl_access";
// The default ACL of a folder, which files and folders made in it inherit.
inline constexpr const char* kDefaultAcl = "system.posix_acl_default";

// Reads the access ACL of `path` into `acl`; empty when it has none.
// Returns false, with errno telling why, when it cannot be read.
bool readAccessAcl(const std::string& path, std::string& acl);
// The same, of the file open as `fd`.
bool readAccessAcl(int fd, std::string& acl);

// The groups that `uid` is a member of, its own group first; none when the
// user is unknown. `name` is the user's name, or its number when unknown.
std::vector<gid_t> groupsOf(uid_t uid, std::string& name);

// True when `uid`, a member of `groups` and no longer the owner, still has
// every permission of `needed` (read, write, execute bits) on a file of
// group `gid`, mode `mode` and access ACL `acl`, as the system checks them:
// a named user entry; else the group entries that match, one of them
// granting all; else the bits of others. Any ACL mask limits the named
// entries and the file's group. It asks nothing of the system: groupsOf
// finds the groups.
bool keepsAccess(uid_t uid, std::span<const gid_t> groups, mode_t needed,
                 gid_t gid, mode_t mode, const std::string& acl);

// The least that any user but the owner may do (read, write, execute bits)
// with a file of mode `mode` and access ACL `acl`, each ACL entry within
// the mask: `anyone` is what every such user may do (the others' bits, the
// group entry and every named entry alike); `member` what every member of
// the file's group may do (its group entry and every named user entry, one
// of which may stand in a member's place).
struct LeastAccess {
  mode_t anyone = 0;
  mode_t member = 0;
};
LeastAccess leastAccess(mode_t mode, const std::string& acl);

// Who but its owner may write a file of mode `mode` and access ACL `acl`,
// as a line names them: "its group", "everyone", "the user NAME", "the
// group NAME"; empty when no one. Each ACL entry counts within the mask.
std::string otherWriter(mode_t mode, const std::string& acl);

// The group's bits of a file of mode `mode` and access ACL `acl` once its
// ACL is gone: what its group entry granted within the mask, where it has
// an ACL (the mode's group bits are then the mask).
mode_t groupBitsWithoutAcl(mode_t mode, const std::string& acl);

}  // namespace survey

#endif  // SURVEY_PLATFORM_POSIX_OWNER_ACCESS_H_
