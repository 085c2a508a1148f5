/*
 * Checks both directions on texts of each padding length and on bytes above 0x7F, then that
 * malformed or non-canonical texts are refused.
 */
#include "base/base64.h"
#include <gtest/gtest.h>

namespace ov {
TEST(Base64, EncodesAndDecodesTheStandardForm) {
  struct Case { std::string raw, text; } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(base64Encode(c.raw), c.text);
    std::string back;
    ASSERT_TRUE(base64Decode(c.text, back)) << c.text;
    EXPECT_EQ(back, c.raw);
  }
}

TEST(Base64, RefusesAnythingButTheCanonicalForm) {
  // In "Zm9=" the 9 stands for 61, whose low two bits, 01, fall past the second byte.
  for (const char* bad : {"Zg", "Zg=", "Zh==", "Zm9=", "Zm9v\n", "Z===", "Zm 9v", "=Zg=", "Zm9v====", "Zm-v"}) {
    std::string out;
    EXPECT_FALSE(base64Decode(bad, out)) << bad;
  }
}
}  // namespace ov
