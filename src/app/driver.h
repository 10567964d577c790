// The screen-flow driver.
#ifndef SURVEY_APP_DRIVER_H_
#define SURVEY_APP_DRIVER_H_

#include <initializer_list>
#include <span>

#include "console/console.h"
#include "files/file_system.h"
#include "screens/run_context.h"

namespace survey {

// A screen: does its work and names the next screen.
using Handler = ScreenState (*)(Console&, RunContext&);

// A set of screen states.
class ScreenStates {
 public:
  constexpr ScreenStates(std::initializer_list<ScreenState> states) {
    for (ScreenState state : states) bits_ |= bit(state);
  }
  constexpr bool contains(ScreenState state) const {
    return (bits_ & bit(state)) != 0;
  }

 private:
  static constexpr unsigned bit(ScreenState state) {
    return 1u << static_cast<unsigned>(state);
  }
  unsigned bits_ = 0;
};

// One row of the screen flow: a state, its handler, and every state the
// handler may return.
struct ScreenFlowRow {
  ScreenState state;
  Handler handler;
  ScreenStates leadsTo;
};

// The screen flow, one row for each state but Exit (src/app/driver.cc).
std::span<const ScreenFlowRow> screenFlow();

// The row of `state`, which must not be Exit.
const ScreenFlowRow& screenFlowRow(ScreenState state);

// Returns the handler of `state`, which must not be Exit.
Handler handlerFor(ScreenState state);

// Runs the program on `console` over the files of `fileSystem`: creates the
// RunContext, starts at the main menu and runs one handler after another
// until a handler returns Exit. The loop holds no state of its own, so a run
// of any length does not grow.
void runProgram(Console& console, FileSystem& fileSystem);

}  // namespace survey

#endif  // SURVEY_APP_DRIVER_H_
