// The record of the temporary files of the replacements under way, which
// the signal handler that ends the run reads to remove them
// (abandonPendingReplacement in files/file_system.h). Each temporary holds a
// slot of a fixed table, in storage that the handler may read at any moment,
// and its slot goes through these states:
//
//            Creation                  name
//    free ──────────────> created ──────────────> named
//     ^ ^                    │                      │
//     │ └────────────────────┘                      │
//     │   ~Creation: not made, or its name          │ forget: renamed into
//     │   too long to record                        │ place, or removed
//     └─────────────────────────────────────────────┘
//
// While a Creation lives, the terminating signals are blocked, and one
// that comes is delivered as the Creation ends, once the name is
// recorded, so that no signal can end the run between the two and leave
// the temporary behind. The handler removes the temporary of each named
// slot; a temporary that finds no free slot is not recorded.
#ifndef SURVEY_PLATFORM_POSIX_REPLACEMENT_TEMPORARY_H_
#define SURVEY_PLATFORM_POSIX_REPLACEMENT_TEMPORARY_H_

#include <signal.h>

#include <string>

namespace survey {

// The signals that end the run, whose handler removes the temporaries.
inline constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

namespace pending {

// The slot of no temporary: forget does nothing with it.
inline constexpr int kNoSlot = -1;

// While it lives, a free slot is created, and the terminating signals are
// blocked; one that came meanwhile is delivered when it ends.
class Creation {
 public:
  Creation();
  // The slot goes free again unless a name was recorded in it.
  ~Creation();
  Creation(const Creation&) = delete;
  Creation& operator=(const Creation&) = delete;

  // Records `path` as the name of the temporary just made, and returns its
  // slot, now named; kNoSlot where it could not be recorded.
  int name(const std::string& path);

 private:
  int slot_ = kNoSlot;
  sigset_t previous_;  // The signal mask it found, put back as it ends.
};

// Frees `slot`: its temporary was renamed into place or removed.
void forget(int slot);

}  // namespace pending
}  // namespace survey

#endif  // SURVEY_PLATFORM_POSIX_REPLACEMENT_TEMPORARY_H_
