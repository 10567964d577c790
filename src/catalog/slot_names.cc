#include "catalog/slot_names.h"

#include "console/number_text.h"

namespace survey {

std::string twoDigitNumber(int slot) {
  std::string text = numberText(static_cast<unsigned>(slot));
  if (slot < 10) return "0" + text.substr(text.size() - 1);
  return text.substr(text.size() - 2);
}

void nameSlot(SurveyCatalog& catalog, int slot) {
  SurveySlot& s = catalog.slot(slot);
  std::string number = twoDigitNumber(slot);
  if (s.monoPath == kDefaultPathMarker) {
    s.monoPath = "e:\\qx\\doors\\test5\\MONO" + number + ".BBS";
    s.colorPath = "e:\\qx\\doors\\test5\\COLOR" + number + ".CLR";
  }
  s.baseName = "SURVEY" + number;
}

void fillEmptySlot(SurveyCatalog& catalog, int slot) {
  catalog.slot(slot).description = kNoDescription;
  nameSlot(catalog, slot);
}

}  // namespace survey
