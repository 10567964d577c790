// The line of a failed operation on a file, as the operator reads it, and
// the operations on files that are only emptied or made sure to exist,
// whose failures come with that line.
#ifndef SURVEY_FILES_FAILURE_LINE_H_
#define SURVEY_FILES_FAILURE_LINE_H_

#include <string>
#include <string_view>

#include "files/file_system.h"

namespace survey {

// The line of a failed operation on the file `name`, as every message
// words it: "Cannot VERB NAME: reason", with " in the folder F" before the
// reason when the folder is what refused, a NUL byte of a name shown as ^@.
std::string failureLine(std::string_view verb, std::string_view name,
                        const Status& status);

// The failure `status` of the operation VERB on the file `name` as the
// operator reads it: its failureLine, of the code of `status`.
Status fileFailure(std::string_view verb, std::string_view name,
                   const Status& status);

// Creates the file `name`, empty, when it does not exist, and leaves an
// existing file as it was. A failure tells why ("Cannot create ...").
Status ensureExistsWithLine(FileSystem& fileSystem, std::string_view name);

// Cuts the file `name` to zero bytes, or creates it empty. A failure tells
// why ("Cannot empty ...").
Status emptyWithLine(FileSystem& fileSystem, std::string_view name);

// Tells whether emptyWithLine could empty the file now, touching nothing
// (FileSystem::mayEmpty): success, or the failure that emptying it would
// give, with its line ("Cannot empty NAME: Permission denied").
Status mayEmptyWithLine(FileSystem& fileSystem, std::string_view name);

}  // namespace survey

#endif  // SURVEY_FILES_FAILURE_LINE_H_
