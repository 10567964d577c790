/*
 * Turns a catalog slot into the files a step touches, each marked with the protected file it
 * stands for, if there is one. slotFiles picks the roles in order, and slotFile resolves each from
 * the slot's paths or base name, with exemptions set by role and use.
 */
#include "undo/slot_files.h"

#include "catalog/slot_names.h"

namespace survey {
namespace {

std::vector<ProtectedFile> exemptOf(SlotFile::Role role, int number,
                                    SlotUse use) {
  using Kind = ProtectedFile::Kind;
  using Role = SlotFile::Role;
  const ProtectedFile question{Kind::kQuestionFile, number};
  const ProtectedFile user{Kind::kUserFile, number};
  switch (role) {
    case Role::kMono:
    case Role::kColor:
      return {};
    case Role::kQuestionFile:
      // With number 2, a deletion exempts both files of slot 2 under either role, while a write
      // exempts just the role's own file.
      if (use == SlotUse::kDeleted) return {question, user};
      return {question};
    case Role::kUserFile:
      if (use == SlotUse::kDeleted) return {question, user};
      return {user};
  }
  return {};
}

bool isBlank(const std::string& text) {
  // An empty path is blank too, but a tab is not.
  return text.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

SlotFile slotFile(FileSystem& fileSystem, const SurveySlot& slot, int number,
                  SlotFile::Role role, SlotUse use) {
  using Role = SlotFile::Role;
  SlotFile file{role, {}, exemptOf(role, number, use), std::nullopt};
  switch (role) {
    case Role::kMono:
      file.name = slot.monoPath;
      break;
    case Role::kColor:
      file.name = slot.colorPath;
      break;
    case Role::kQuestionFile:
      file.name = slotFileNames(slot.baseName).questionFile;
      break;
    case Role::kUserFile:
      file.name = slotFileNames(slot.baseName).userFile;
      break;
  }
  // Needs both the name chosen above and the exemptions.
  file.standsFor = protectedFileNamed(fileSystem, file.name, file.exempt);
  return file;
}

std::vector<SlotFile> slotFiles(FileSystem& fileSystem, const SurveySlot& slot,
                                int number, SlotUse use) {
  using Role = SlotFile::Role;
  std::vector<SlotFile> files;
  for (Role role : {Role::kMono, Role::kColor}) {
    const std::string& path =
        role == Role::kMono ? slot.monoPath : slot.colorPath;
    // A skipped bulletin leaves no placeholder, so the result holds two to four entries: tell them
    // apart by role, not index.
    if (isBlank(path)) continue;
    files.push_back(slotFile(fileSystem, slot, number, role, use));
  }
  for (Role role : {Role::kQuestionFile, Role::kUserFile}) {
    files.push_back(slotFile(fileSystem, slot, number, role, use));
  }
  return files;
}

}  // namespace survey
