#include "platform/posix/replacement_temporary.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "files/file_system.h"

namespace survey {
namespace pending {
namespace {

char tempName[PATH_MAX + 1];
volatile sig_atomic_t named = 0;
volatile sig_atomic_t creating = 0;
volatile sig_atomic_t waiting = 0;  // The signal kept meanwhile, or 0.

// True, keeping `sig`, while a temporary is being created. Async-signal-safe.
bool keep(int sig) {
  if (!creating) return false;
  waiting = sig;
  return true;
}

// Removes the temporary, if one is named. Async-signal-safe.
void abandon() {
  if (named) {
    ::unlink(tempName);
    named = 0;
  }
}

}  // namespace

Creation::Creation() { creating = 1; }

Creation::~Creation() {
  creating = 0;
  if (int sig = waiting) {
    waiting = 0;
    ::raise(sig);
  }
}

void name(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  named = 0;
  std::memcpy(tempName, path.c_str(), path.size() + 1);
  named = 1;
}

void forget() { named = 0; }

}  // namespace pending

bool keepTerminatingSignal(int sig) { return pending::keep(sig); }

void abandonPendingReplacement() { pending::abandon(); }

}  // namespace survey
