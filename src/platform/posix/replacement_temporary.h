// The record of the temporary files of the replacements under way, which
// the signal handler that ends the run reads to remove them
// (keepTerminatingSignal and abandonPendingReplacement in
// files/file_system.h). Each temporary holds a slot of a fixed table, in
// storage that the handler may read at any moment, and its slot goes
// through these states:
//
//            Creation                  name
//    free ──────────────> created ──────────────> named
//     ^ ^                    │                      │
//     │ └────────────────────┘                      │
//     │   ~Creation: not made, or its name          │ forget: renamed into
//     │   too long to record                        │ place, or removed
//     └─────────────────────────────────────────────┘
//
// While a Creation lives, a terminating signal waits: the handler keeps
// it, and it is raised again as the last Creation ends, once the name is
// recorded, so that no signal can end the run between the two and leave
// the temporary behind. Waiting so costs no system call, where blocking
// the signals would cost two a save. The handler removes the temporary of
// each named slot; a temporary that finds no free slot is not recorded.
#ifndef SURVEY_PLATFORM_POSIX_REPLACEMENT_TEMPORARY_H_
#define SURVEY_PLATFORM_POSIX_REPLACEMENT_TEMPORARY_H_

#include <string>

namespace survey {
namespace pending {

// The slot of no temporary: forget does nothing with it.
inline constexpr int kNoSlot = -1;

// While it lives, a free slot is created, and a terminating signal waits;
// the signal is raised again when it ends.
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
};

// Frees `slot`: its temporary was renamed into place or removed.
void forget(int slot);

}  // namespace pending
}  // namespace survey

#endif  // SURVEY_PLATFORM_POSIX_REPLACEMENT_TEMPORARY_H_
