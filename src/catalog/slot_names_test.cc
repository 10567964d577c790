/*
 * Checks slot naming on fresh catalogues: the numbers 1 to 10, the exact marker that brings in the
 * default paths, and the filling of a slot.
 */
#include "catalog/slot_names.h"

#include "gtest/gtest.h"

namespace survey {
namespace {

TEST(SlotNamesTest, EverySlotGetsItsNumberAndNames) {
  for (int n = 1; n <= 10; ++n) {
    std::string number = (n < 10 ? "0" : "") + std::to_string(n);
    EXPECT_EQ(twoDigitNumber(n), number);
    SurveyCatalog catalog;
    catalog.slot(n).monoPath = "None";
    // A typed COLOR path must give way too, since the MONO marker decides for both.
    catalog.slot(n).colorPath = "typed";
    nameSlot(catalog, n);
    EXPECT_EQ(catalog.slot(n),
              (SurveySlot{"", "e:\\qx\\doors\\test5\\MONO" + number + ".BBS",
                          "e:\\qx\\doors\\test5\\COLOR" + number + ".CLR",
                          "SURVEY" + number}));
    SurveySlot once = catalog.slot(n);
    nameSlot(catalog, n);
    EXPECT_EQ(catalog.slot(n), once) << n;
  }
}

TEST(SlotNamesTest, OnlyExactlyNoneTakesTheDefaults) {
  // Another case, added blanks or an empty path must count as typed, so that only the base name
  // changes.
  const char* kNotNone[] = {"none", "NONE", " None", "None ", "", " "};
  for (const char* mono : kNotNone) {
    SurveyCatalog catalog;
    catalog.slot(3) = {"None", mono, "c", ""};
    nameSlot(catalog, 3);
    EXPECT_EQ(catalog.slot(3), (SurveySlot{"None", mono, "c", "SURVEY03"}))
        << '"' << mono << '"';
  }
}

TEST(SlotNamesTest, FillEmptySlotSetsNoneAndNames) {
  SurveyCatalog catalog;
  // MONO holds the marker beforehand, because filling sets just the description and leaves the
  // paths to nameSlot.
  catalog.slot(10) = {"", "None", "", ""};
  fillEmptySlot(catalog, 10);
  EXPECT_EQ(catalog.slot(10),
            (SurveySlot{"None", "e:\\qx\\doors\\test5\\MONO10.BBS",
                        "e:\\qx\\doors\\test5\\COLOR10.CLR", "SURVEY10"}));
}

}  // namespace
}  // namespace survey
