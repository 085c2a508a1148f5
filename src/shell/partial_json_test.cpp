#include "shell/partial_json.h"
#include <gtest/gtest.h>
namespace ov::shell {
namespace {
TEST(ParseJSONPrefix, KeepsWhatWasCompleteBeforeTheFault) {
  struct Case {
    const char* text;
    const char* want;  // dump of the result; "discarded" for none
    bool valid;
  } cases[] = {
      {R"({"a":1,"b":[true,null]})", R"({"a":1,"b":[true,null]})", true},
      {R"({"a":1,"b":{"c":2)", R"({"a":1})", false},          // unfinished member dropped
      {R"({"a":"x","b":"unterminated)", R"({"a":"x"})", false},
      {R"({"a":1,)", R"({"a":1})", false},
      {R"({"a":1 "b":2})", R"({"a":1})", false},              // broken, not just short
      {R"([1,2,[3)", "[1,2]", false},
      {R"({"a":1} trailing)", R"({"a":1})", false},
      {"", "discarded", false},
      {"hello", "discarded", false},
      {"\"\xff\"", "discarded", false},                       // invalid UTF-8
      {"42", "42", true},
      // A number the cut ends may have lost digits: its member goes, the others stay.
      {R"({"a":1,"minutes":3)", R"({"a":1})", false},
      {R"({"lat":35.21)", "{}", false},
      {R"([1,2,30)", "[1,2]", false},
      {R"({"a":1,"b":2 )", R"({"a":1,"b":2})", false},  // a blank ended it
      {R"([5,"ab1)", "[5]", false},                      // digits inside a cut text
      {R"([1,2e)", "[1]", false},                        // the broken number was never read
      {R"({"a":{"b":1)", "{}", false},
  };
  for (const auto& c : cases) {
    std::string err;
    auto v = parseJSONPrefix(c.text, &err);
    EXPECT_EQ(v.is_discarded() ? std::string("discarded") : v.dump(), c.want) << c.text;
    EXPECT_EQ(err.empty(), c.valid) << c.text;
  }
}
}  // namespace
}  // namespace ov::shell
