// The local time on POSIX systems.
#include <time.h>

#include "files/clock.h"

namespace survey {
namespace {

class PosixClock : public Clock {
 public:
  LocalTime now() override {
    time_t seconds = ::time(nullptr);
    struct tm local;
    LocalTime time;
    // A failed conversion gives the LocalTime as default-constructed.
    if (::localtime_r(&seconds, &local) == nullptr) return time;
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    return time;
  }
};

}  // namespace

Clock& systemClock() {
  // Never deleted, so destructors of static objects can still use it at exit.
  static PosixClock* clock = new PosixClock;
  return *clock;
}

}  // namespace survey
