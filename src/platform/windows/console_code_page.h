// The console's code pages while the program runs: the OEM one, in which
// the file calls and the survey door read names and texts.
#ifndef SURVEY_PLATFORM_WINDOWS_CONSOLE_CODE_PAGE_H_
#define SURVEY_PLATFORM_WINDOWS_CONSOLE_CODE_PAGE_H_

#include "text/visible_text.h"

namespace survey {

// How a console in the code page `codePage` reads the bytes from 0x80 up:
// UTF-8 for 65001; else each byte as the character the code page gives it,
// of which those it maps to a control (below U+0020, or from U+007F to
// U+009F) are controls. Code page 0, a process's without a console, is the
// ANSI one.
Charset charsetOf(unsigned codePage);

// Sets the input and output code pages of the console that this process
// is attached to, if any, to the OEM code page, once, keeping those found
// (terminal_console_windows.cc).
void useOemCodePages();

// Puts back the code pages that useOemCodePages found; does nothing when
// they were not changed or are back already. Safe from the console-control
// handler's thread and from an exit handler alike.
void restoreCodePages();

}  // namespace survey

#endif  // SURVEY_PLATFORM_WINDOWS_CONSOLE_CODE_PAGE_H_
