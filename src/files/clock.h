// The local date and time, as the system's clock gives them. Abstract so
// that what records the time can be tested on a clock that a test sets;
// each platform supplies the real one (clock_posix.cc, clock_windows.cc).
#ifndef SURVEY_FILES_CLOCK_H_
#define SURVEY_FILES_CLOCK_H_

namespace survey {

// A moment of the local calendar, as a person reads it.
struct LocalTime {
  int year = 1980;
  int month = 1;  // 1 to 12.
  int day = 1;    // 1 to 31.
  int hour = 0;   // 0 to 23.
  int minute = 0;
  int second = 0;

  bool operator==(const LocalTime&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time now.
  virtual LocalTime now() = 0;
};

// The system's clock; it lives for the whole run.
Clock& systemClock();

}  // namespace survey

#endif  // SURVEY_FILES_CLOCK_H_
