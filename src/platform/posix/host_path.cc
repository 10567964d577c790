/*
 * Copies the stored name and swaps separators in place, so its length never changes.
 */
#include "platform/posix/host_path.h"

namespace survey {

std::string hostPath(std::string_view storedName) {
  std::string path(storedName);
  for (std::size_t at = path.find('\\'); at != std::string::npos;
       at = path.find('\\', at + 1)) {
    path[at] = '/';
  }
  return path;
}

}  // namespace survey
