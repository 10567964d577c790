#include "screens/delete_survey.h"

#include <string>
#include <vector>

#include "catalog/slot_names.h"
#include "console/number_reply.h"
#include "screens/load_catalog.h"
#include "screens/survey_list.h"
#include "undo/slot_files.h"
#include "undo/step.h"

namespace survey {

ScreenState runDeleteSurvey(Console& console, RunContext& context) {
  if (!context.catalogRead) return refuseUnreadCatalog(console);
  showSurveyList(console, context.catalog);
  console.printLine("When you delete a survey all related files will be made");
  console.printLine("into ZERO byte files");
  console.printLine("YOU May then delete all the zero byte files or save them");
  console.printText("For future surveys. ");
  console.printLine("");
  std::optional<float> reply = console.askNumber(
      "Enter number of survey to delete (0 to exit delete) >>> ");
  if (!reply) return ScreenState::Exit;
  if (*reply < 1.0f || *reply > 10.0f) return ScreenState::LoadCatalog;

  const int number = nearestWhole(*reply);
  FileSystem& fileSystem = *context.fileSystem;
  // A deletion is whole or does nothing: the step looks at every file it
  // would empty, and at SURVEY.DAT, and keeps them, before the first is
  // touched. Once it goes ahead it is completed, even when the input ends
  // at a notice, so that the catalogue matches the files.
  // The files are named by the slot before it is cleared.
  std::vector<SlotFile> files = slotFiles(
      fileSystem, context.catalog.slot(number), number, SlotUse::kDeleted);
  GuardedStep step(fileSystem, *context.clock, SnapshotKind::kDeleted, number,
                   context.loadedRecord(number), "nothing is emptied");
  step.emptiesWhatItCan();
  // The record is the commit point: the door lists a survey only while
  // its files are whole, so the slot is cleared and saved first, and the
  // files emptied after; a save that fails empties nothing.
  step.saveRecord(
      [&context, number](bool& reread) {
        // The slot is cleared to an empty description and a blank in each
        // path and in the base name; the walk below then fills it as any
        // empty slot, with "None" and its base name again (the blank
        // paths stay).
        context.catalog.slot(number) = SurveySlot{"", " ", " ", " "};
        for (int n = 1; n <= kSlotCount; ++n) {
          if (context.catalog.slot(n).description.empty()) {
            fillEmptySlot(context.catalog, n);
          }
        }
        return saveRunCatalog(context, number, reread);
      },
      "survey " + std::to_string(number) + " is deleted");
  for (SlotFile& file : files) {
    if (file.standsFor) {
      step.spare(file.name,
                 protectedFileLine(file.name, *file.standsFor, "not emptied"));
    } else {
      step.empty(std::move(file.name), std::move(file.exempt));
    }
  }
  const StepOutcome outcome = step.run();
  if (!outcome.refusals.empty()) {
    return showNotices(console, outcome.refusals) ? ScreenState::MainMenu
                                                  : ScreenState::Exit;
  }
  bool inputOpen = showFailure(console, outcome.status);
  if (outcome.savedIntoNewVersion && inputOpen) {
    inputOpen = showNotice(console, savedIntoNewVersionLine(number));
  }
  for (const std::string& line : outcome.notices) {
    if (inputOpen) inputOpen = showNotice(console, line);
  }
  return inputOpen ? ScreenState::MainMenu : ScreenState::Exit;
}

}  // namespace survey
