// The warning screen, shown before a slot's questions are typed anew.
#ifndef SURVEY_SCREENS_WARNING_H_
#define SURVEY_SCREENS_WARNING_H_

#include "console/console.h"
#include "screens/run_context.h"

namespace survey {

// Handler of Warning: saves the catalogue with the slot's change over what
// SURVEY.DAT holds now (saveRunCatalog, showing what it reports), then
// warns that the slot's questions will be replaced and asks to continue or
// abort. Returns QuestionEntry for C, MainMenu for A (either case), Warning
// for any other reply, and Exit at the end of input. When the file was
// changed elsewhere and cannot be read, nothing is saved and MainMenu
// follows the notice.
ScreenState runWarning(Console& console, RunContext& context);

}  // namespace survey

#endif  // SURVEY_SCREENS_WARNING_H_
