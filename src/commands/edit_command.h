// The edit command: a survey's texts changed in the operator's editor, as
// a form (questions/survey_form.h), with every tally and the user file
// kept.
#ifndef SURVEY_COMMANDS_EDIT_COMMAND_H_
#define SURVEY_COMMANDS_EDIT_COMMAND_H_

#include <span>
#include <string_view>

#include "commands/command_line.h"

namespace survey {

// The most bytes of a form read back, from the editor or standard input:
// room for a question file of the most it may hold, and its labels.
inline constexpr std::size_t kMaxFormSize = 80u << 20;

// survey-maint edit N [--print | -]:
//   edit N          writes survey N's form to a private temporary file,
//                   opens it in the operator's editor, reads it back by its
//                   name when the editor ends, checks it and installs it;
//                   a form that does not pass is offered again with its
//                   faults at its top, or kept, named, when declined;
//   edit N --print  writes the form to standard output;
//   edit N -        reads a form from standard input and installs it.
// Installing keeps a snapshot ("edited") first, then replaces the question
// file only over what it held when it was read, with the tallies it holds
// then, and saves the record over changes made elsewhere. The user file is
// emptied only where the survey had no question. Status 0 when the form
// was installed, unchanged or empty (cancelled); 1 when it did not pass or
// could not be installed; 2 for any other arguments.
int runEdit(std::span<const std::string_view> arguments,
            CommandContext& context);

}  // namespace survey

#endif  // SURVEY_COMMANDS_EDIT_COMMAND_H_
