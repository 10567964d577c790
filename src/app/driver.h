// The screen-flow driver.
#ifndef SURVEY_APP_DRIVER_H_
#define SURVEY_APP_DRIVER_H_

#include "console/console.h"
#include "files/file_system.h"
#include "screens/run_context.h"

namespace survey {

// A screen: does its work and names the next screen.
using Handler = ScreenState (*)(Console&, RunContext&);

// Returns the handler of `state`, which must not be Exit.
Handler handlerFor(ScreenState state);

// Runs the program on `console` over the files of `fileSystem`: creates the
// RunContext, starts at the main menu and runs one handler after another
// until a handler returns Exit. The loop holds no state of its own, so a run
// of any length does not grow.
void runProgram(Console& console, FileSystem& fileSystem);

}  // namespace survey

#endif  // SURVEY_APP_DRIVER_H_
