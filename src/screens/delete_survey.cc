#include "screens/delete_survey.h"

#include <optional>
#include <string>

#include "catalog/slot_names.h"
#include "files/text_file.h"
#include "screens/load_catalog.h"
#include "screens/survey_list.h"
#include "text/number_text.h"

namespace survey {
namespace {

// Returns the line shown in place of emptying the bulletin `path` when it
// names the catalogue or the question or user file of any slot; nullopt
// when it names none of them.
std::optional<std::string> protectedFileNotice(FileSystem& fileSystem,
                                               const std::string& path) {
  auto notice = [&path](std::string_view what) {
    return path + " is " + std::string(what) + ": not emptied";
  };
  if (fileSystem.sameFile(path, kCatalogFileName)) {
    return notice("the survey catalogue");
  }
  for (int n = 1; n <= kSlotCount; ++n) {
    std::string baseName = "SURVEY" + twoDigitNumber(n);
    std::string survey = " of survey " + std::to_string(n);
    if (fileSystem.sameFile(path, baseName + ".QST")) {
      return notice("the question file" + survey);
    }
    if (fileSystem.sameFile(path, baseName + ".USR")) {
      return notice("the user file" + survey);
    }
  }
  return std::nullopt;
}

}  // namespace

bool emptySlotFiles(Console& console, FileSystem& fileSystem,
                    const SurveySlot& slot) {
  struct SlotFile {
    std::string name;
    bool bulletin;
  };
  const SlotFile files[] = {
      {slot.monoPath, true},
      {slot.colorPath, true},
      {slot.baseName + ".QST", false},
      // The user file is named by the first eight bytes of the base name,
      // which is all of it: base names are eight bytes long.
      {slot.baseName.substr(0, 8) + ".USR", false},
  };
  bool inputOpen = true;
  for (const SlotFile& file : files) {
    if (file.name.find_first_not_of(' ') == std::string::npos) continue;
    std::optional<std::string> failure;
    if (file.bulletin) failure = protectedFileNotice(fileSystem, file.name);
    if (!failure) {
      TextFile emptied = TextFile::openForWriting(fileSystem, file.name);
      if (Status status = emptied.close(); !status.ok()) {
        failure = status.message();
      }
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
  bool inputOpen = emptySlotFiles(console, *context.fileSystem, slot);
  // The slot is cleared to an empty description and a blank in each path
  // and in the base name; the walk below then fills it as any empty slot,
  // with "None" and its base name again (the blank paths stay).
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
