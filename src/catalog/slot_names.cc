#include "catalog/slot_names.h"

namespace survey {

// The last two digits of the number, with a "0" before a single digit.
std::string twoDigitNumber(int slot) {
  unsigned n = static_cast<unsigned>(slot);
  char digits[2] = {n < 10 ? '0' : static_cast<char>('0' + n / 10 % 10),
                    static_cast<char>('0' + n % 10)};
  return std::string(digits, 2);
}

void nameSlot(SurveyCatalog& catalog, int slot) {
  SurveySlot& s = catalog.slot(slot);
  std::string number = twoDigitNumber(slot);
  if (s.monoPath == kDefaultPathMarker) {
    s.monoPath = "e:\\qx\\doors\\test5\\MONO" + number + ".BBS";
    s.colorPath = "e:\\qx\\doors\\test5\\COLOR" + number + ".CLR";
  }
  // Assigned in place: the list names every slot each time it is shown.
  char baseName[8] = {'S', 'U', 'R', 'V', 'E', 'Y', number[0], number[1]};
  s.baseName.assign(baseName, sizeof baseName);
}

void fillEmptySlot(SurveyCatalog& catalog, int slot) {
  catalog.slot(slot).description = kNoDescription;
  nameSlot(catalog, slot);
}

}  // namespace survey
