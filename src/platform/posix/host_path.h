// How a stored file name reaches a POSIX file system.
#ifndef SURVEY_PLATFORM_POSIX_HOST_PATH_H_
#define SURVEY_PLATFORM_POSIX_HOST_PATH_H_

#include <string>
#include <string_view>

namespace survey {

// Returns the name handed to a POSIX file system for a stored file name:
// each backslash becomes '/'. A drive letter thus stays a folder name
// relative to the current directory ("e:\x\A.BBS" opens "e:/x/A.BBS"), and
// a name that starts with a backslash starts at the root. The stored name
// never changes.
std::string hostPath(std::string_view storedName);

}  // namespace survey

#endif  // SURVEY_PLATFORM_POSIX_HOST_PATH_H_
