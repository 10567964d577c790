// Question entry and the review screens.
#ifndef SURVEY_SCREENS_QUESTION_ENTRY_H_
#define SURVEY_SCREENS_QUESTION_ENTRY_H_

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "questions/question_set.h"
#include "screens/run_context.h"

namespace survey {

// The line shown when a question is typed after the tenth.
inline constexpr std::string_view kTooManyQuestions =
    "A survey holds at most ten questions: this one is not kept.";

// The lines shown when a question or response text holds a carriage
// return, which a reader of the question file would take for the end of
// the line, or a NUL byte; the prompt is asked again.
inline constexpr std::string_view kNoReturnInQuestionFile =
    "A carriage return cannot be used here: it would split the line in the "
    "question file.";
inline constexpr std::string_view kNoNulInQuestionFile =
    "A NUL byte cannot be used here: the survey door would cut the text "
    "short at it.";
// Shown under a question or response text that holds the byte BF, which
// is stored as it is typed and which the survey door reads as a comma.
inline constexpr std::string_view kByteReadAsComma =
    "Note: this text holds the byte BF, which the survey door will read as "
    "a comma.";

// Handler of QuestionEntry: makes sure the slot's question file exists,
// collects the questions, shows the review screens, then replaces the
// question file and empties the user file, through the step
// (GuardedStep). The warning screen has looked at both files already
// (questionEntryRefusals); right before anything is written they are
// looked at again, then kept in a snapshot (none when both are missing or
// empty and the record holds nothing), which is brought up to date right
// before each file is replaced or emptied. When a file is
// refused, the snapshot cannot be written, or the question file cannot be
// written, nothing is written: the typed set is kept in a snapshot of the
// kind "not written", from which a restore writes it, the snapshot of the
// old files is removed, and one line says why and where the set is kept
// ("Cannot write SURVEY02.QST: No space left on device: the questions
// typed are kept in snapshot 7"); ENTER is awaited. Returns MainMenu, or
// Exit at the end of input, in which case no file is written.
ScreenState runQuestionEntry(Console& console, RunContext& context);

// The lines that refuse question entry for the selected slot of `context`
// now, none when it may go ahead: asked at C on the warning screen, so that
// nothing is typed in vain. The question file must not be another
// protected file, and must be readable for the snapshot and replaceable;
// the user file must not be another protected file, and must be readable
// and emptiable; and, unless the step would destroy nothing, a snapshot
// must be writable (GuardedStep::check). One line for each file refused.
std::vector<std::string> questionEntryRefusals(RunContext& context);

// Asks for questions until an empty question text, and for each up to eight
// responses until an empty one; "Other ..." ends every question. A text
// holding a carriage return or a NUL byte is refused with its line and its
// prompt asked again. A question typed after the tenth is refused and ends
// entry. Returns nullopt at the end of input.
std::optional<QuestionSet> enterQuestions(Console& console);

// Shows one screen per question of `set`, its responses numbered from 1,
// each held until ENTER. Returns false at the end of input.
bool reviewQuestions(Console& console, const QuestionSet& set);

}  // namespace survey

#endif  // SURVEY_SCREENS_QUESTION_ENTRY_H_
