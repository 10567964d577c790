// The warning screen, question entry and the review screens.
#ifndef SURVEY_SCREENS_QUESTION_ENTRY_H_
#define SURVEY_SCREENS_QUESTION_ENTRY_H_

#include <optional>

#include "console/console.h"
#include "questions/question_set.h"
#include "screens/run_context.h"

namespace survey {

// The line shown when a question is typed after the tenth.
inline constexpr std::string_view kTooManyQuestions =
    "A survey holds at most ten questions: this one is not kept.";

// Handler of Warning: saves the catalogue with the slot's change over what
// SURVEY.DAT holds now (saveSlotChange, showing what it reports), then
// warns that the slot's questions will be replaced and asks to continue or
// abort. Returns QuestionEntry for C, MainMenu for A (either case), Warning
// for any other reply, and Exit at the end of input. When the file was
// changed elsewhere and cannot be read, nothing is saved and MainMenu
// follows the notice.
ScreenState runWarning(Console& console, RunContext& context);

// Handler of QuestionEntry: makes sure the slot's question file exists,
// collects the questions, shows the review screens, then replaces the
// question file and empties the user file. When the question file cannot
// be written, the user file is left as it was. Returns MainMenu, or Exit at
// the end of input, in which case no file is written.
ScreenState runQuestionEntry(Console& console, RunContext& context);

// Asks for questions until an empty question text, and for each up to eight
// responses until an empty one; "Other ..." ends every question. A question
// typed after the tenth is refused and ends entry. Returns nullopt at the
// end of input.
std::optional<QuestionSet> enterQuestions(Console& console);

// Shows one screen per question of `set`, its responses numbered from 1,
// each held until ENTER. Returns false at the end of input.
bool reviewQuestions(Console& console, const QuestionSet& set);

}  // namespace survey

#endif  // SURVEY_SCREENS_QUESTION_ENTRY_H_
