// The local time on Windows.
#include <windows.h>

#include "files/clock.h"

namespace survey {
namespace {

class WindowsClock : public Clock {
 public:
  LocalTime now() override {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    // Months count from 1; the weekday and the milliseconds are dropped.
    return LocalTime{local.wYear, local.wMonth,  local.wDay,
                     local.wHour, local.wMinute, local.wSecond};
  }
};

}  // namespace

Clock& systemClock() {
  // Never deleted, so that destructors of other statics may still ask the time at exit.
  static WindowsClock* clock = new WindowsClock;
  return *clock;
}

}  // namespace survey
