// The show command: the surveys of the catalogue, one survey's questions
// and tallies, or its tallies as CSV. It only reads.
#ifndef SURVEY_COMMANDS_SHOW_COMMAND_H_
#define SURVEY_COMMANDS_SHOW_COMMAND_H_

#include <span>
#include <string>
#include <string_view>

#include "commands/command_line.h"

namespace survey {

// survey-maint show [N [--csv]]:
//   show           each of the ten slots: its number, description, bulletin
//                  paths, what its question file holds (questions, the sum
//                  of its tallies) and the size of its user file;
//   show N         survey N (1 to 10): each question, each response with
//                  its tally, its share of the question's total and a bar;
//   show N --csv   survey N's responses as CSV (RFC 4180), one row each.
// Reads SURVEY.DAT and the slots' files and writes none. Status 1 when the
// catalogue or a question or user file cannot be read, or a question file
// departs from its format (what could be read is shown first); 2 for any
// other arguments.
int runShow(std::span<const std::string_view> arguments,
            CommandContext& context);

// `text` as one CSV field: in double quotes, each quote doubled, when it
// holds a comma, a double quote, a CR or an LF; else as it is.
std::string csvField(std::string_view text);

}  // namespace survey

#endif  // SURVEY_COMMANDS_SHOW_COMMAND_H_
