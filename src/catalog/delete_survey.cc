#include "catalog/delete_survey.h"

#include <optional>
#include <string>

#include "catalog/slot_names.h"
#include "catalog/survey_catalog.h"
#include "catalog/survey_list.h"
#include "console/number_text.h"
#include "console/text_file.h"

namespace survey {
namespace {

// Returns the line shown in place of emptying the bulletin `path` when it
// names the catalogue or the question or user file of any slot; nullopt
// when it names none of them.
std::optional<std::string> protectedFileNotice(const std::string& path) {
  auto notice = [&path](std::string_view what) {
    return path + " is " + std::string(what) + ": not emptied";
  };
  if (namesSameFile(path, kCatalogFileName)) {
    return notice("the survey catalogue");
  }
  for (int n = 1; n <= kSlotCount; ++n) {
    std::string baseName = "SURVEY" + twoDigitNumber(n);
    std::string survey = " of survey " + std::to_string(n);
    if (namesSameFile(path, baseName + ".QST")) {
      return notice("the question file" + survey);
    }
    if (namesSameFile(path, baseName + ".USR")) {
      return notice("the user file" + survey);
    }
  }
  return std::nullopt;
}

}  // namespace

bool emptySlotFiles(Console& console, const SurveySlot& slot) {
  struct SlotFile {
    std::string name;
    bool bulletin;
  };
  const SlotFile files[] = {
      {slot.monoPath, true},
      {slot.colorPath, true},
      {slot.baseName + ".QST", false},
      {slot.baseName.substr(0, 8) + ".USR", false},
  };
  bool inputOpen = true;
  for (const SlotFile& file : files) {
    if (file.name.find_first_not_of(' ') == std::string::npos) continue;
    std::optional<std::string> failure;
    if (file.bulletin) failure = protectedFileNotice(file.name);
    if (!failure) {
      TextFile emptied = TextFile::openForWriting(file.name);
      if (!emptied.close()) failure = emptied.error();
    }
    if (failure && inputOpen) inputOpen = showNotice(console, *failure);
  }
  return inputOpen;
}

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

  int number = toIndex(*reply);
  SurveySlot& slot = context.catalog.slot(number);
  // Once the number is given the deletion is completed, even when the
  // input ends at a failure notice, so the catalogue matches the files.
  bool inputOpen = emptySlotFiles(console, slot);
  slot = SurveySlot{"", " ", " ", " "};
  for (int n = 1; n <= kSlotCount; ++n) {
    if (context.catalog.slot(n).description.empty()) {
      fillEmptySlot(context.catalog, n);
    }
  }
  std::string message;
  saveSlotChange(context, number, message);
  if (!message.empty() && inputOpen) inputOpen = showNotice(console, message);
  return inputOpen ? ScreenState::MainMenu : ScreenState::Exit;
}

}  // namespace survey
