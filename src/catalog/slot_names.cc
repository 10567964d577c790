#include "catalog/slot_names.h"

namespace survey {

namespace {

// The two digits of twoDigitNumber, into `digits`.
void formTwoDigits(int slot, char digits[2]) {
  unsigned n = static_cast<unsigned>(slot);
  digits[0] = n < 10 ? '0' : static_cast<char>('0' + n / 10 % 10);
  digits[1] = static_cast<char>('0' + n % 10);
}

}  // namespace

std::string twoDigitNumber(int slot) {
  char digits[2];
  formTwoDigits(slot, digits);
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
  if (s.monoPath == kDefaultPathMarker) {
    std::string number = twoDigitNumber(slot);
    s.monoPath = "e:\\qx\\doors\\test5\\MONO" + number + ".BBS";
    s.colorPath = "e:\\qx\\doors\\test5\\COLOR" + number + ".CLR";
  }
  // Formed in place, and written only when it differs: the list names
  // every slot each time it is shown, and writing all ten each time costs
  // more than comparing them (docs/performance.md has the figure).
  char baseName[8] = {'S', 'U', 'R', 'V', 'E', 'Y'};
  formTwoDigits(slot, baseName + 6);
  if (s.baseName != std::string_view(baseName, sizeof baseName)) {
    s.baseName.assign(baseName, sizeof baseName);
  }
}

void fillEmptySlot(SurveyCatalog& catalog, int slot) {
  catalog.slot(slot).description = kNoDescription;
  nameSlot(catalog, slot);
}

}  // namespace survey
