/*
 * Holds the conversion to the letters a to z alone, with a NUL and a high byte in the text.
 */
#include "text/letter_case.h"

#include "gtest/gtest.h"

namespace survey {
namespace {

TEST(LetterCaseTest, OnlyLettersAToZChange) {
  EXPECT_EQ(asciiUpperCase("y"), "Y");
  EXPECT_EQ(asciiUpperCase("yes"), "YES");
  EXPECT_EQ(asciiUpperCase(std::string("a\0z\xe9{", 5)),
            std::string("A\0Z\xe9{", 5));
}

}  // namespace
}  // namespace survey
