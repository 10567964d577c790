// The claim of a new name for a complete file: the file is put under the
// name only where no entry holds it, so that two writers who chose one
// name never replace each other's file.
#ifndef SURVEY_PLATFORM_POSIX_CLAIM_NAME_H_
#define SURVEY_PLATFORM_POSIX_CLAIM_NAME_H_

#include <string>

namespace survey {

// The ways of claiming a name, in the order they are tried: each next one
// only where the file system has not the one before.
enum class ClaimWay {
  // renameat2 with RENAME_NOREPLACE: one step, the file has one name
  // throughout.
  kRenameNoReplace,
  // A hard link under the new name, then the old name removed.
  kHardLink,
  // The new name created empty with O_EXCL, then the file renamed over it:
  // a reader may meet the empty file for a moment.
  kPlaceholder,
};

// Puts the file `from` under the name `to`, in the same folder, unless an
// entry of that name exists (a dangling link included), from the way
// `first` on. Returns 0 once `to` names the file and `from` is gone, or
// the errno of the failure, EEXIST when `to` is taken; `from` then stays
// as it was.
int claimName(const std::string& from, const std::string& to,
              ClaimWay first = ClaimWay::kRenameNoReplace);

// As claimName, with `from` and `to` names in the folder open as `folder`.
int claimNameIn(int folder, const std::string& from, const std::string& to,
                ClaimWay first = ClaimWay::kRenameNoReplace);

}  // namespace survey

#endif  // SURVEY_PLATFORM_POSIX_CLAIM_NAME_H_
