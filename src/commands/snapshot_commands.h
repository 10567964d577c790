// The commands over the snapshots that a deletion or a new question set
// leaves: `history` lists them, `restore` puts one back.
#ifndef SURVEY_COMMANDS_SNAPSHOT_COMMANDS_H_
#define SURVEY_COMMANDS_SNAPSHOT_COMMANDS_H_

#include <span>
#include <string_view>

#include "commands/command_line.h"

namespace survey {

// survey-maint history: one line a snapshot, newest first: its id, the
// local date and time, the survey, what happened ("deleted", "questions
// replaced", "restored over"), the description, and how many bytes the
// user file held. A snapshot that cannot be read has its line on standard
// error, and the status is 1.
int runHistory(std::span<const std::string_view> arguments,
               CommandContext& context);

// survey-maint restore [ID]: puts the snapshot ID (the newest without one)
// back (restoreSnapshot, catalog/restore.h) and says what it did: the
// record, then each kept file, one line each. Any failure: its line on
// standard error, status 1, the files restored before it listed.
int runRestore(std::span<const std::string_view> arguments,
               CommandContext& context);

}  // namespace survey

#endif  // SURVEY_COMMANDS_SNAPSHOT_COMMANDS_H_
