// What a file was known to hold, which its reader records and a
// replacement may be told to go ahead only over.
#ifndef SURVEY_FILES_KNOWN_CONTENT_H_
#define SURVEY_FILES_KNOWN_CONTENT_H_

#include <string>

namespace survey {

// What a file held as this program last read or wrote it: its first bytes,
// as far as they were read, or all of them (`whole`). Knowing nothing (no
// byte, not whole) matches any file, even a missing one.
struct KnownContent {
  std::string bytes;
  bool whole = false;
};

}  // namespace survey

#endif  // SURVEY_FILES_KNOWN_CONTENT_H_
