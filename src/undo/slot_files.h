// The files a step over a slot acts on, and which of them it spares.
#ifndef SURVEY_UNDO_SLOT_FILES_H_
#define SURVEY_UNDO_SLOT_FILES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalog/protected_files.h"
#include "catalog/survey_catalog.h"
#include "files/file_system.h"

namespace survey {

// The most files a slot names, and so a snapshot keeps: two bulletins,
// the question file and the user file.
inline constexpr std::size_t kMostSlotFiles = 4;

// How a step uses the slot's question and user file.
enum class SlotUse {
  // Emptied by a deletion: either may be, by a link or a second name, the
  // other one, and is emptied all the same.
  kDeleted,
  // Written by question entry, an edit or a restore: each must be itself.
  kWritten,
};

// One file a slot names.
struct SlotFile {
  enum class Role { kMono, kColor, kQuestionFile, kUserFile };
  Role role;
  std::string name;
  // The protected files it may be without standing for one.
  std::vector<ProtectedFile> exempt;
  // The protected file it stands for, which the step spares or refuses.
  std::optional<ProtectedFile> standsFor;
};

// The files of `slot`, numbered `number`, as a step uses them (`use`), in
// the order a deletion empties them: the MONO and the COLOR bulletin,
// where the path is not blank, then the question file and the user file
// named by the slot's base name. A bulletin is exempt from nothing: one
// that names the slot's own question or user file is spared too.
std::vector<SlotFile> slotFiles(FileSystem& fileSystem, const SurveySlot& slot,
                                int number, SlotUse use);

// The question file and the user file of `slot`, as `slotFiles` gives them.
SlotFile slotFile(FileSystem& fileSystem, const SurveySlot& slot, int number,
                  SlotFile::Role role, SlotUse use);

}  // namespace survey

#endif  // SURVEY_UNDO_SLOT_FILES_H_
