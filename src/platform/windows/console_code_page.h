// The console's code page and what it makes of the bytes from 0x80 up.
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

}  // namespace survey

#endif  // SURVEY_PLATFORM_WINDOWS_CONSOLE_CODE_PAGE_H_
