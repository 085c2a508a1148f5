/*
 * Checks the readers and the parser on fixed texts. One document holds a field for each kind and
 * limit, and a table states for each key which readers accept it. Outputs start with a marker
 * value, so the tests show both that a refusal returns false and that it leaves the old value
 * alone. A second table feeds parseJSON broken, deep and badly encoded text.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// The numbers sit on the limits: big is the largest int64_t, huge the largest uint64_t, and over32
// is one past int32max.
const char* kDoc = R"({
  "s": "text", "empty": "", "b": true, "i": 42, "neg": -7, "big": 9223372036854775807,
  "huge": 18446744073709551615, "f": 1.5, "whole": 5.0, "exp": 1e3, "n": null,
  "list": ["a", "b"], "mixed": ["a", 1], "none": [], "obj": {"s": "inner"},
  "int32max": 2147483647, "over32": 2147483648, "min64": -9223372036854775808
})";

TEST(JsonRead, EachTypeTakesOnlyItsOwnKind) {
  const json j = parseJSON(kDoc);
  ASSERT_TRUE(j.is_object());
  // For every key: the expected outcome per reader ("-" = refused, keeps the old value).
  struct Case {
    const char* key;
    const char* str;
    int b;  // -1 refused, else value
    bool i64ok;
    int64_t i64;
    bool iok;
    int i;
    bool dok;
    double d;
  } cases[] = {
      {"s", "text", -1, false, 0, false, 0, false, 0},
      {"empty", "", -1, false, 0, false, 0, false, 0},
      {"b", nullptr, 1, false, 0, false, 0, false, 0},
      {"i", nullptr, -1, true, 42, true, 42, true, 42},
      {"neg", nullptr, -1, true, -7, true, -7, true, -7},
      {"big", nullptr, -1, true, INT64_MAX, false, 0, true, 9223372036854775807.0},
      {"huge", nullptr, -1, false, 0, false, 0, true, 18446744073709551615.0},
      {"min64", nullptr, -1, true, INT64_MIN, false, 0, true, -9223372036854775808.0},
      {"int32max", nullptr, -1, true, 2147483647, true, 2147483647, true, 2147483647},
      {"over32", nullptr, -1, true, 2147483648, false, 0, true, 2147483648.0},
      {"f", nullptr, -1, false, 0, false, 0, true, 1.5},
      {"whole", nullptr, -1, false, 0, false, 0, true, 5},
      {"exp", nullptr, -1, false, 0, false, 0, true, 1000},
      {"n", nullptr, -1, false, 0, false, 0, false, 0},
      {"list", nullptr, -1, false, 0, false, 0, false, 0},
      {"obj", nullptr, -1, false, 0, false, 0, false, 0},
      {"missing", nullptr, -1, false, 0, false, 0, false, 0},
  };
  for (const auto& c : cases) {
    std::string s = "keep";
    EXPECT_EQ(readJSON(j, c.key, s), c.str != nullptr) << c.key;
    EXPECT_EQ(s, c.str ? c.str : "keep") << c.key;

    bool b = false;
    EXPECT_EQ(readJSON(j, c.key, b), c.b >= 0) << c.key;
    // b starts as false, so a refused row (-1) and a stored false both expect false; the return
    // value above tells them apart.
    EXPECT_EQ(b, c.b == 1) << c.key;

    int64_t i64 = -99;
    EXPECT_EQ(readJSON(j, c.key, i64), c.i64ok) << c.key;
    EXPECT_EQ(i64, c.i64ok ? c.i64 : -99) << c.key;

    int i = -99;
    EXPECT_EQ(readJSON(j, c.key, i), c.iok) << c.key;
    EXPECT_EQ(i, c.iok ? c.i : -99) << c.key;

    double d = -99;
    EXPECT_EQ(readJSON(j, c.key, d), c.dok) << c.key;
    // Exact comparison works even for big and huge, because the parsed number and the literal in
    // the table round to the same double.
    EXPECT_EQ(d, c.dok ? c.d : -99) << c.key;
  }
}

TEST(JsonRead, ListsOfTexts) {
  const json j = parseJSON(kDoc);
  std::vector<std::string> v{"old"};
  EXPECT_TRUE(readJSON(j, "list", v));
  EXPECT_EQ(v, (std::vector<std::string>{"a", "b"}));
  v = {"old"};
  EXPECT_FALSE(readJSON(j, "mixed", v));
  // The first element of "mixed" is a text, so this would catch a reader that fills the output
  // before checking the rest.
  EXPECT_EQ(v, std::vector<std::string>{"old"});
  EXPECT_FALSE(readJSON(j, "s", v));
  // An empty list counts as a list of texts: the read succeeds and replaces the old content.
  EXPECT_TRUE(readJSON(j, "none", v));
  EXPECT_TRUE(v.empty());
}

TEST(JsonRead, NonObjectsAndOrderedObjects) {
  std::string s = "keep";
  for (const char* text : {"[1]", "\"s\"", "null", "3"}) EXPECT_FALSE(readJSON(parseJSON(text), "s", s)) << text;
  EXPECT_FALSE(readJSON(parseJSON("{oops"), "s", s));  // a discarded value reads nothing
  EXPECT_EQ(s, "keep");

  // Parsed by the library directly, since parseJSON returns only the unordered type.
  const ojson o = ojson::parse(kDoc);
  int i = 0;
  EXPECT_TRUE(readJSON(o, "i", i));
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(readJSON(o, "s", s));
  EXPECT_EQ(s, "text");
  EXPECT_FALSE(readJSON(o, "f", i));
}

TEST(JsonParse, HostileInputGivesAnErrorNotAThrow) {
  // Depth is tested on both sides of the limit: 512 nested arrays parse, 513 are refused. The \xFF
  // after a complete object fails because its replacement character is still trailing text.
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"", false},
      {"{", false},
      {"{\"a\":1,}", false},
      {"[1 2]", false},
      {"nul", false},
      {"{\"a\":1} trailing", false},
      {std::string(100000, '['), false},
      {std::string(kMaxJSONDepth, '[') + std::string(kMaxJSONDepth, ']'), true},
      {std::string(kMaxJSONDepth + 1, '[') + std::string(kMaxJSONDepth + 1, ']'), false},
      {"[\"[[[[\", \"\\\"{{{{\"]", true},  // brackets inside texts do not count as depth
      {"{\"a\":\"x\xFFy\"}", true},         // bad bytes inside a text read as U+FFFD
      {"{\"a\":1}\xFF", false},
      {"\xEF\xBB\xBF{\"a\":1}", true},
  };
  for (const auto& c : cases) {
    std::string err;
    json j = parseJSON(c.text, &err);
    // Only the first 40 characters are printed, as one case is 100000 brackets long.
    EXPECT_EQ(!j.is_discarded(), c.ok) << c.text.substr(0, 40);
    // err must be set exactly when parsing fails and stay empty on success.
    EXPECT_EQ(err.empty(), c.ok) << c.text.substr(0, 40) << ": " << err;
  }
  // The one bad byte becomes the three bytes EF BF BD, the UTF-8 form of U+FFFD, and its
  // neighbours x and y survive.
  EXPECT_EQ(parseJSON("{\"a\":\"x\xFFy\"}")["a"], "x\xEF\xBF\xBDy");
  EXPECT_TRUE(parseJSON("{}").is_object());
}

}  // namespace
}  // namespace ov
