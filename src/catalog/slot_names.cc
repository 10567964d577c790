/*
 * Builds every name of a slot on one two-digit form of its number, so that base name, files and
 * default bulletin paths agree.
 */
#include "catalog/slot_names.h"

namespace survey {

std::string twoDigitNumber(int slot) {
  unsigned n = static_cast<unsigned>(slot);
  // Slot 10 gives 10 / 10 % 10 = 1 and 10 % 10 = 0, hence "10".
  const char digits[2] = {n < 10 ? '0' : static_cast<char>('0' + n / 10 % 10),
                          static_cast<char>('0' + n % 10)};
  return std::string(digits, 2);
}

SlotFileNames slotFileNames(std::string_view baseName) {
  std::string questionFile(baseName);
  questionFile += ".QST";
  std::string userFile(baseName.substr(0, 8));
  userFile += ".USR";
  return {std::move(questionFile), std::move(userFile)};
}

SlotFileNames slotFileNames(int slot) {
  return slotFileNames("SURVEY" + twoDigitNumber(slot));
}

void nameSlot(SurveyCatalog& catalog, int slot) {
  SurveySlot& s = catalog.slot(slot);
  // The defaults overwrite the marker, so naming a slot again leaves its paths alone.
  if (s.monoPath == kDefaultPathMarker) {
    std::string number = twoDigitNumber(slot);
    s.monoPath = "e:\\qx\\doors\\test5\\MONO" + number + ".BBS";
    s.colorPath = "e:\\qx\\doors\\test5\\COLOR" + number + ".CLR";
  }
  s.baseName = "SURVEY" + twoDigitNumber(slot);
}

void fillEmptySlot(SurveyCatalog& catalog, int slot) {
  catalog.slot(slot).description = kNoDescription;
  nameSlot(catalog, slot);
}

}  // namespace survey
