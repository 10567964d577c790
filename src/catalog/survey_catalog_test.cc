#include "catalog/survey_catalog.h"

#include <functional>
#include <string>

#include "files/file_system.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

std::string blanks(std::size_t n) { return std::string(n, ' '); }

SurveyCatalog catalogOf(std::vector<SurveySlot> slots) {
  SurveyCatalog catalog;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    catalog.slot(static_cast<int>(i) + 1) = slots[i];
  }
  return catalog;
}

// The file that saveCatalog writes when slot 1 holds `first` and the others
// are empty.
std::string fileWithFirstLine(const std::string& first) {
  return catalogFile({first + "\r\n"});
}

TEST(SaveCatalogTest, WorkedLines) {
  struct {
    SurveySlot slot;
    std::string line;
  } kCases[] = {
      {{"", "", "", ""}, "," + blanks(13) + "," + blanks(13)},
      {{"None", "", "", ""}, "None," + blanks(9) + "," + blanks(13)},
      {{"None", " ", " ", ""}, "None," + blanks(9) + " ," + blanks(12) + " "},
      {{"Computer you use", "e:\\qx\\doors\\test5\\MONO01.BBS",
        "e:\\qx\\doors\\test5\\COLOR01.CLR", "SURVEY01"},
       "Computer you use," + blanks(11) + "e:\\qx\\doors\\test5\\MONO01.BBS," +
           blanks(13) + "e:\\qx\\doors\\test5\\COLOR01.CLR"},
      {{"Favorite food", "D:\\BULL\\FOOD.BBS", "D:\\BULL\\FOOD.CLR", ""},
       "Favorite food," + blanks(14) + "D:\\BULL\\FOOD.BBS," + blanks(11) +
           "D:\\BULL\\FOOD.CLR"},
  };
  const std::size_t kLengths[] = {28, 28, 29, 99, 72};
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    MemoryFileSystem fs;
    ASSERT_TRUE(saveCatalog(fs, catalogOf({c.slot})).ok());
    EXPECT_EQ(c.line.size(), kLengths[i]) << c.line;
    EXPECT_EQ(fs.content("SURVEY.DAT"), fileWithFirstLine(c.line)) << c.line;

    SurveyCatalog back;
    ASSERT_TRUE(readCatalog(fs, back).ok());
    SurveySlot expected = c.slot;
    expected.baseName = "";
    if (expected.monoPath == " ") expected.monoPath = expected.colorPath = "";
    EXPECT_EQ(back.slot(1), expected) << c.line;
    EXPECT_EQ(back.slot(2), SurveySlot{}) << c.line;
  }
}

// A save of a changed slot tells its failures by their code: a file that
// had to be read again and could not be is kStale, one that keeps changing
// under the save kChangedElsewhere, and a write that fails keeps its own.
// What the program knows SURVEY.DAT to hold stays what it last read or
// wrote when a save fails at any step: the file still holds that, and the
// next save must not take it for a change made elsewhere.
TEST(SaveCatalogTest, AFailedSaveKeepsWhatWasKnown) {
  using Step = MemoryFileSystem::Step;
  const std::string kOld = catalogFile({"Old,,\r\n"});
  for (Step step : {Step::kCreate, Step::kWrite, Step::kSync, Step::kClose,
                    Step::kRename}) {
    for (bool slotChange : {false, true}) {
      MemoryFileSystem fs;
      fs.addFile("SURVEY.DAT", kOld);
      SurveyCatalog catalog;
      KnownContent known;
      ASSERT_TRUE(readCatalog(fs, catalog, &known).ok());
      catalog.slot(1).description = "New";
      fs.failStep(step, StatusCode::kOther, "Input/output error");
      bool reread = false;
      Status saved = slotChange ? saveSlotChange(fs, catalog, known, 1, reread)
                                : saveCatalog(fs, catalog, &known);
      EXPECT_FALSE(saved.ok());
      EXPECT_EQ(fs.content("SURVEY.DAT"), kOld);
      EXPECT_EQ(known.bytes, kOld) << static_cast<int>(step) << slotChange;
      EXPECT_TRUE(known.whole);
      // The next save goes over the file as known, without a reread.
      ASSERT_TRUE(saveSlotChange(fs, catalog, known, 1, reread).ok());
      EXPECT_FALSE(reread) << static_cast<int>(step) << slotChange;
    }
  }
}

TEST(SaveSlotChangeTest, FailuresAreToldByTheirCode) {
  struct {
    const char* name;
    std::function<void(MemoryFileSystem&)> meddle;
    StatusCode code;
    const char* line;
  } kCases[] = {
      {"changed, then unreadable",
       [](MemoryFileSystem& fs) {
         fs.addFile("SURVEY.DAT", "Other,,\r\n");
         fs.setReadable("SURVEY.DAT", false);
       },
       StatusCode::kStale, "Cannot read SURVEY.DAT: Permission denied"},
      {"changed at every save",
       [](MemoryFileSystem& fs) {
         fs.onStep(MemoryFileSystem::Step::kSync, [&fs, n = 0]() mutable {
           fs.addFile("SURVEY.DAT", "Other" + std::to_string(++n) + ",,\r\n");
         });
       },
       StatusCode::kChangedElsewhere,
       "Cannot write SURVEY.DAT: it keeps being changed elsewhere"},
      {"no room",
       [](MemoryFileSystem& fs) {
         fs.failStep(MemoryFileSystem::Step::kWrite, StatusCode::kNoSpace,
                     "No space left on device");
       },
       StatusCode::kNoSpace,
       "Cannot write SURVEY.DAT: No space left on device"},
  };
  for (const auto& c : kCases) {
    MemoryFileSystem fs;
    fs.addFile("SURVEY.DAT", "Pets,P.BBS,P.CLR\r\n");
    SurveyCatalog catalog;
    KnownContent known;
    ASSERT_TRUE(readCatalog(fs, catalog, &known).ok());
    c.meddle(fs);
    catalog.slot(1).description = "Cats";
    bool reread = true;
    Status status = saveSlotChange(fs, catalog, known, 1, reread);
    EXPECT_EQ(status.code(), c.code) << c.name;
    EXPECT_EQ(status.message(), c.line) << c.name;
    EXPECT_FALSE(reread) << c.name;
  }
}

}  // namespace
}  // namespace survey
