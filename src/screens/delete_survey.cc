#include "screens/delete_survey.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/protected_files.h"
#include "catalog/slot_names.h"
#include "catalog/snapshot.h"
#include "console/number_reply.h"
#include "files/failure_line.h"
#include "screens/load_catalog.h"
#include "screens/survey_list.h"

namespace survey {

bool emptySlotFiles(Console& console, FileSystem& fileSystem, Clock& clock,
                    const SurveySlot& slot, int number, KeptCopy* kept) {
  using Kind = ProtectedFile::Kind;
  // Emptying the slot's own question and user file is what a deletion
  // does, whichever of the two names reaches them; a bulletin path that
  // names either is spared all the same, as it is a slip.
  const ProtectedFile ownFiles[] = {{Kind::kQuestionFile, number},
                                    {Kind::kUserFile, number}};
  const SlotFileNames own = slotFileNames(slot.baseName);
  struct SlotFile {
    std::string name;
    std::span<const ProtectedFile> exempt;
  };
  const SlotFile files[] = {
      {slot.monoPath, {}},
      {slot.colorPath, {}},
      {own.questionFile, ownFiles},
      {own.userFile, ownFiles},
  };
  bool inputOpen = true;
  for (const SlotFile& file : files) {
    if (file.name.find_first_not_of(' ') == std::string::npos) continue;
    std::optional<std::string> failure;
    if (std::optional<ProtectedFile> named =
            protectedFileNamed(fileSystem, file.name, file.exempt)) {
      failure = protectedFileLine(file.name, *named, "not emptied");
    } else if (kept != nullptr) {
      failure = kept->refusal(file.name);
    }
    // What the door wrote since the copy is kept before it goes.
    if (!failure && kept != nullptr) {
      if (Status fresh =
              bringSnapshotUpToDate(fileSystem, clock, *kept, file.name);
          !fresh.ok()) {
        failure = fresh.message() + ": not emptied";
      }
    }
    if (!failure) {
      if (Status status = emptyWithLine(fileSystem, file.name); !status.ok()) {
        failure = status.message();
      }
    }
    if (failure && inputOpen) inputOpen = showNotice(console, *failure);
  }
  return inputOpen;
}

namespace {

// The lines that stop the deletion of `slot` before anything is touched:
// one for each file it would empty that could not be kept and emptied
// now, and one for SURVEY.DAT when the cleared slot could not be saved.
// None when it may go ahead.
std::vector<std::string> deletionRefusals(FileSystem& fileSystem,
                                          std::span<const std::string> files) {
  std::vector<std::string> lines;
  auto look = [&](std::string_view name, StepUse use) {
    if (Status status = lookBeforeStep(fileSystem, name, use); !status.ok()) {
      lines.push_back(status.message() + ": nothing is emptied");
    }
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Both bulletin paths may name one file: it is looked at once.
    if (std::find(files.begin(), files.begin() + i, files[i]) ==
        files.begin() + i) {
      look(files[i], StepUse::kEmptied);
    }
  }
  look(kCatalogFileName, StepUse::kReplaced);
  return lines;
}

}  // namespace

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

  int number = nearestWhole(*reply);
  SurveySlot& slot = context.catalog.slot(number);
  FileSystem& fileSystem = *context.fileSystem;
  // A deletion is whole or does nothing: every file it would empty, and
  // SURVEY.DAT, is looked at before the first is touched.
  const std::vector<std::string> files =
      filesOfDeletion(fileSystem, slot, number);
  if (std::vector<std::string> refusals = deletionRefusals(fileSystem, files);
      !refusals.empty()) {
    return showNotices(console, refusals) ? ScreenState::MainMenu
                                          : ScreenState::Exit;
  }
  // Once the number is given and the files pass, the deletion is
  // completed, even when the input ends at a failure notice, so the
  // catalogue matches the files. Nothing is emptied before what it holds
  // is kept.
  KeptCopy kept = keepSnapshot(
      fileSystem, *context.clock, SnapshotKind::kDeleted, number,
      context.loadedRecord(number), files, true, "nothing is emptied");
  if (!kept.status.ok()) {
    return showNotice(console, kept.status.message()) ? ScreenState::MainMenu
                                                      : ScreenState::Exit;
  }
  bool inputOpen =
      emptySlotFiles(console, fileSystem, *context.clock, slot, number, &kept);
  // The slot is cleared to an empty description and a blank in each path
  // and in the base name; the walk below then fills it as any empty slot,
  // with "None" and its base name again (the blank paths stay).
  slot = SurveySlot{"", " ", " ", " "};
  for (int n = 1; n <= kSlotCount; ++n) {
    if (context.catalog.slot(n).description.empty()) {
      fillEmptySlot(context.catalog, n);
    }
  }
  bool reread = false;
  Status saved = saveRunCatalog(context, number, reread);
  if (saved.ok()) pruneSnapshots(*context.fileSystem);
  if (inputOpen) inputOpen = showFailure(console, saved);
  if (reread && inputOpen) {
    inputOpen = showNotice(console, savedIntoNewVersionLine(number));
  }
  return inputOpen ? ScreenState::MainMenu : ScreenState::Exit;
}

}  // namespace survey
