#include "platform/posix/replacement_temporary.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "files/file_system.h"

namespace survey {
namespace pending {
namespace {

enum State : sig_atomic_t { kFree = 0, kCreated, kNamed };

// A replacement is mostly alone; the other slots record those begun while
// another is still open, more than any step of the program holds at once.
constexpr int kSlots = 16;

// The slot of a temporary. Static storage starts every slot free (kFree is
// 0) before any code runs, so that the handler never finds one unset.
struct Slot {
  volatile sig_atomic_t state;  // A State.
  char name[PATH_MAX + 1];
};

Slot slots[kSlots];

}  // namespace

Creation::Creation() {
  sigset_t terminating;
  sigemptyset(&terminating);
  for (int sig : kTerminatingSignals) sigaddset(&terminating, sig);
  ::pthread_sigmask(SIG_BLOCK, &terminating, &previous_);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].state == kFree) {
      slots[i].state = kCreated;
      slot_ = i;
      return;
    }
  }
}

Creation::~Creation() {
  if (slot_ != kNoSlot && slots[slot_].state == kCreated) {
    slots[slot_].state = kFree;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int Creation::name(const std::string& path) {
  if (slot_ == kNoSlot || path.size() > PATH_MAX) return kNoSlot;
  std::memcpy(slots[slot_].name, path.c_str(), path.size() + 1);
  // The handler must find the whole name once it finds the slot named.
  std::atomic_signal_fence(std::memory_order_release);
  slots[slot_].state = kNamed;
  return slot_;
}

void forget(int slot) {
  if (slot != kNoSlot) slots[slot].state = kFree;
}

}  // namespace pending

void abandonPendingReplacement() {
  for (pending::Slot& slot : pending::slots) {
    if (slot.state == pending::kNamed) {
      std::atomic_signal_fence(std::memory_order_acquire);
      ::unlink(slot.name);
      slot.state = pending::kFree;
    }
  }
}

}  // namespace survey
