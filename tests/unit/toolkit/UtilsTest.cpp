/*
 * Checks how file names are resolved against the data folder and how values are turned into text,
 * by comparing exact strings.
 */
#include "ofUtils.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(DataPathTest, RelativeNamesLiveUnderTheDataRoot) {
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"frabk.ttf", "../../../data/frabk.ttf"},
      {"fonts/a.ttf", "../../../data/fonts/a.ttf"},
      {"", "../../../data/"},
      {"/usr/share/fonts/a.ttf", "/usr/share/fonts/a.ttf"},  // absolute: kept
  };
  for (const Case& c : cases) EXPECT_EQ(ofToDataPath(c.name), c.path) << c.name;
}

TEST(ToStringTest, IntegersAsPlainDecimalDigits) {
  struct Case {
    int value;
    const char* text;
  };
  const Case cases[] = {{0, "0"}, {7, "7"}, {16, "16"}, {-42, "-42"}, {INT32_MAX, "2147483647"}};
  for (const Case& c : cases) EXPECT_EQ(ofToString(c.value), c.text);
}

TEST(ToStringTest, OtherValuesAsTheyStream) {
  // The largest unsigned 64-bit value: a conversion through a signed type would print -1 instead.
  EXPECT_EQ(ofToString(18446744073709551615ULL), "18446744073709551615");
  // 2.5 is exact in binary, so no rounding digits can appear.
  EXPECT_EQ(ofToString(2.5f), "2.5");
  EXPECT_EQ(ofToString(std::string("text")), "text");
}

}  // namespace
