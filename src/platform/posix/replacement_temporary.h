// The record of a replacement's temporary file, which the signal handler
// that ends the run reads to remove it (keepTerminatingSignal and
// abandonPendingReplacement in files/file_system.h).
#ifndef SURVEY_PLATFORM_POSIX_REPLACEMENT_TEMPORARY_H_
#define SURVEY_PLATFORM_POSIX_REPLACEMENT_TEMPORARY_H_

#include <string>

namespace survey {

// The hand-off between a replacement under way and the signal handler that
// ends the run: the name of the temporary file, kept in storage that the
// handler may read at any moment. While a temporary is created and named
// here (`Creation`), a terminating signal waits: the handler keeps it, and
// it is raised again once the name is recorded, so that no signal can end
// the run between the two and leave the temporary behind. Waiting so costs
// no system call, where blocking the signals would cost two a save.
namespace pending {

// While it lives a terminating signal waits; it is raised again when it
// ends.
class Creation {
 public:
  Creation();
  ~Creation();
  Creation(const Creation&) = delete;
  Creation& operator=(const Creation&) = delete;
};

// Records `path` as the temporary of the replacement under way.
void name(const std::string& path);

// Forgets the temporary: it was renamed into place or removed.
void forget();

}  // namespace pending
}  // namespace survey

#endif  // SURVEY_PLATFORM_POSIX_REPLACEMENT_TEMPORARY_H_
