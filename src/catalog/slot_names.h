// Slot numbers, base names and the default bulletin paths.
#ifndef SURVEY_CATALOG_SLOT_NAMES_H_
#define SURVEY_CATALOG_SLOT_NAMES_H_

#include <string>
#include <string_view>

#include "catalog/survey_catalog.h"

namespace survey {

// The MONO path that stands for "use the default bulletin paths".
inline constexpr std::string_view kDefaultPathMarker = "None";

// The folder of the snapshots, in the survey folder: what a step is about
// to destroy is kept there. The survey door reads nothing in it.
inline constexpr std::string_view kSnapshotFolder = "SNAPSHOT";

// The description of a slot that has none.
inline constexpr std::string_view kNoDescription = "None";

// Returns the two-digit number of slot `slot` (1 to 10): "01" to "10".
std::string twoDigitNumber(int slot);

// The names of a slot's question file and user file.
struct SlotFileNames {
  std::string questionFile;
  std::string userFile;
};

// The files of the slot whose base name is `baseName`: the base name
// followed by ".QST", and its first eight characters followed by ".USR"
// (all of it: nameSlot gives eight).
SlotFileNames slotFileNames(std::string_view baseName);

// The files of slot `slot` (1 to 10) under the base name nameSlot gives
// it: "SURVEY01.QST" and "SURVEY01.USR" for slot 1.
SlotFileNames slotFileNames(int slot);

// Gives slot `slot` its base name, "SURVEY" and the two-digit number. When
// its MONO path is exactly "None", sets both bulletin paths to their
// defaults: e:\qx\doors\test5\MONOnn.BBS and e:\qx\doors\test5\COLORnn.CLR.
// The description is neither read nor changed.
void nameSlot(SurveyCatalog& catalog, int slot);

// Sets the description of slot `slot` to "None", then names the slot.
void fillEmptySlot(SurveyCatalog& catalog, int slot);

}  // namespace survey

#endif  // SURVEY_CATALOG_SLOT_NAMES_H_
