#include "questions/survey_form.h"

#include <string>

#include "gtest/gtest.h"

namespace survey {
namespace {

// Each reopening puts its own faults at the top in place of the last
// ones, numbered by the lines of the form as it is reopened.
TEST(SurveyFormTest, FaultsAtTheTopReplaceTheLastOnesAndNumberTheNewForm) {
  const std::string saved =
      "Description: D\nMONO bulletin: m\nCOLOR bulletin: c\nQuestion:\n";
  FormReading form = readSurveyForm(saved);
  ASSERT_EQ(form.faults, (std::vector<FormFault>{{4,
                                                  "the question has no "
                                                  "text"}}));
  const std::string once = formWithFaults(saved, form.faults);
  EXPECT_EQ(once,
            "#! The form was not installed. Mend what these lines name:\n"
            "#! line 6: the question has no text\n" +
                saved);
  form = readSurveyForm(once + "Response: r\nx\n");
  ASSERT_EQ(form.faults.size(), 2u);
  EXPECT_EQ(form.faults[0].line, 6u);
  EXPECT_EQ(form.faults[1].line, 8u);
  const std::string twice =
      formWithFaults(once + "Response: r\nx\n", form.faults);
  EXPECT_EQ(twice.substr(0, twice.find("Description: D")),
            "#! The form was not installed. Mend what these lines name:\n"
            "#! line 7: the question has no text\n"
            "#! line 9: the line has no label of the form (Description:, "
            "MONO bulletin:, COLOR bulletin:, Question:, Response:); a "
            "comment starts with #\n");
  EXPECT_EQ(readSurveyForm(twice).faults[0].line, 7u);
}

}  // namespace
}  // namespace survey
