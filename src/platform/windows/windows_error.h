// The failure of a Windows error, as every Windows file of the program
// words it.
#ifndef SURVEY_PLATFORM_WINDOWS_WINDOWS_ERROR_H_
#define SURVEY_PLATFORM_WINDOWS_WINDOWS_ERROR_H_

#include <windows.h>

#include "files/status.h"

namespace survey {

// The failure of the Windows error `code` (from GetLastError): its code,
// and its reason worded as the POSIX build words the matching errno, or
// in the system's words (file_system_windows.cc).
Status windowsFailure(DWORD code);

}  // namespace survey

#endif  // SURVEY_PLATFORM_WINDOWS_WINDOWS_ERROR_H_
