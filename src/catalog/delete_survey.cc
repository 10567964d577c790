#include "catalog/delete_survey.h"

#include <string>

#include "catalog/slot_names.h"
#include "catalog/survey_list.h"
#include "console/number_text.h"
#include "console/text_file.h"

namespace survey {

bool emptySlotFiles(Console& console, FileSystem& fileSystem,
                    const SurveySlot& slot) {
  const std::string names[] = {
      slot.monoPath,
      slot.colorPath,
      slot.baseName + ".QST",
      slot.baseName.substr(0, 8) + ".USR",
  };
  bool inputOpen = true;
  for (const std::string& name : names) {
    if (name.find_first_not_of(' ') == std::string::npos) continue;
    TextFile file = TextFile::openForWriting(fileSystem, name);
    if (!file.close() && inputOpen) {
      inputOpen = showNotice(console, file.error());
    }
  }
  return inputOpen;
}

ScreenState runDeleteSurvey(Console& console, RunContext& context) {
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

  int number = toIndex(*reply);
  SurveySlot& slot = context.catalog.slot(number);
  // Once the number is given the deletion is completed, even when the
  // input ends at a failure notice, so the catalogue matches the files.
  bool inputOpen = emptySlotFiles(console, *context.fileSystem, slot);
  slot = SurveySlot{"", " ", " ", " "};
  for (int n = 1; n <= kSlotCount; ++n) {
    if (context.catalog.slot(n).description.empty()) {
      fillEmptySlot(context.catalog, n);
    }
  }
  std::string error;
  if (!saveCatalog(*context.fileSystem, context.catalog, error) && inputOpen) {
    inputOpen = showNotice(console, error);
  }
  return inputOpen ? ScreenState::MainMenu : ScreenState::Exit;
}

}  // namespace survey
