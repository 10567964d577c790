/*
 * Saves the edited slot, then asks whether its questions may be replaced. The save comes before
 * the question, so aborting does not undo the edit. Notices about the save are shown first, and
 * the end of input at one of them ends the run.
 */
#include "screens/warning.h"

#include <string>
#include <vector>

#include "catalog/survey_catalog.h"
#include "screens/load_catalog.h"
#include "screens/question_entry.h"
#include "text/letter_case.h"

namespace survey {
namespace {

constexpr std::string_view kWarningLines[] = {
    "<<< WARNING >>>",
    "",
    "If you go any farther with this edit",
    "All existing questions IN THIS SURVEY will be DELETED",
    "UNLESS THIS IS GOING TO BE A NEW SURVEY",
    "I recommend you use a Text editor",
    "",
    "",
};

}  // namespace

ScreenState runWarning(Console& console, RunContext& context) {
  if (!context.catalogRead) return refuseUnreadCatalog(console);
  const int slot = context.selectedSlot;
  bool reread = false;
  Status saved = saveRunCatalog(context, slot, reread);
  // A failed save does not stop the screen by itself: once the notice is answered, the warning
  // still follows, except for kStale below.
  if (!showFailure(console, saved) ||
      (reread && !showNotice(console, savedIntoNewVersionLine(slot)))) {
    return ScreenState::Exit;
  }
  if (saved.code() == StatusCode::kStale) return ScreenState::MainMenu;
  console.clearScreen();
  for (std::string_view line : kWarningLines) console.printLine(line);
  std::optional<std::string> reply =
      console.askText("<C>ontinue or <A>bort (C/A) >>> ");
  if (!reply) return ScreenState::Exit;
  std::string answer = asciiUpperCase(*reply);
  if (answer == "C") {
    // Whatever would stop the writing is told now, before anything is
    // typed.
    std::vector<std::string> refusals = questionEntryRefusals(context);
    if (refusals.empty()) return ScreenState::QuestionEntry;
    return showNotices(console, refusals) ? ScreenState::MainMenu
                                          : ScreenState::Exit;
  }
  if (answer == "A") return ScreenState::MainMenu;
  // Only the whole reply C or A counts, so "Continue" brings the screen back, and with it another
  // save.
  return ScreenState::Warning;
}

}  // namespace survey
