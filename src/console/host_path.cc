/*
 * Turns each backslash of a stored name into a slash, changing nothing else.
 */
#include "console/host_path.h"

namespace survey {

std::string hostPath(std::string_view storedName) {
  std::string path(storedName);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace survey
