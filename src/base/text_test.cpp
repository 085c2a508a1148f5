/*
 * Pins down the text helpers of base/text.h: counting, cutting, cleaning, quoting, changing case
 * and repairing UTF-8, and turning numbers and times into text and back. Most tests walk a table
 * of inputs with the wanted results and name the failing row in the message. Two number tests use
 * random doubles from a fixed seed instead, so a failure comes back on the next run. The tests
 * share no state and can run in any order, but some lean on other helpers: goQuote writes failure
 * messages, and charCount and validUTF8 check what clip and fixUTF8 return.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ctime>
#include <random>
#include <vector>

namespace ov {
namespace {

// Each invalid byte counts as one character, so the eight bytes of the third text (1 + 2 + 4 + 1)
// make 4.
TEST(TextCount, CountsCodePointsAndBadBytes) {
  EXPECT_EQ(charCount(""), 0u);
  EXPECT_EQ(charCount("abc"), 3u);
  EXPECT_EQ(charCount("a\xC3\xA9\xF0\x9F\x98\x80\xFF"), 4u);  // a é 😀 and one bad byte
  EXPECT_EQ(charCount("\xE2\x82"), 2u);                      // cut sequence: two bad bytes
}

// A local date and time in Unix seconds, and 0 for one that isn't on the calendar or
// the clock (mktime would quietly move it to another day).
TEST(TextLocalTime, RealTimesAndNone) {
  struct Case {
    int y, mo, d, h, mi, s;
    bool real;
  } cases[] = {
      {2025, 3, 14, 9, 30, 15, true}, {2024, 2, 29, 23, 59, 59, true}, {2000, 1, 1, 0, 0, 0, true},
      {2025, 2, 29, 12, 0, 0, false}, {2025, 4, 31, 12, 0, 0, false}, {2025, 13, 1, 12, 0, 0, false},
      {2025, 1, 0, 12, 0, 0, false},  {2025, 1, 1, 24, 0, 0, false},  {2025, 1, 1, 12, 60, 0, false},
      {2025, 1, 1, 12, 0, 61, false},
  };
  // 0 is also the mark for "no such time", so the real rows lie decades after the epoch, where 0
  // can't be a right answer.
  for (const auto& c : cases) {
    const int64_t t = localUnixTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
    if (!c.real) {
      EXPECT_EQ(t, 0) << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
      continue;
    }
    const std::time_t tt = std::time_t(t);
    std::tm back{};
    // Stops the test when the conversion fails, as the fields of back would then mean nothing.
    ASSERT_NE(localtime_r(&tt, &back), nullptr);
    // The result is turned back into calendar fields because the number of seconds itself differs
    // from time zone to time zone. tm counts years from 1900 and months from 0: March 2025 comes
    // back as 125 and 2. Comparing vectors shows all six fields when one is wrong.
    EXPECT_EQ(std::vector<int>({back.tm_year + 1900, back.tm_mon + 1, back.tm_mday, back.tm_hour, back.tm_min, back.tm_sec}),
              std::vector<int>({c.y, c.mo, c.d, c.h, c.mi, c.s}));
  }
}

// The limit counts code points, and the ellipsis takes one of them: "hello" cut to 4 keeps three
// letters and adds "…". A text that fits exactly is left alone, so "ab😀" at 3 gets no ellipsis.
TEST(TextClip, Table) {
  // Ten code points in twenty bytes: a limit of 10 must leave it whole, which a count of bytes
  // would not.
  const std::string tenE = "éééééééééé";
  struct Case {
    std::string in;
    size_t n;
    std::string want;
  } cases[] = {
      {"hello", 5, "hello"},
      {"hello", 4, "hel…"},
      {"hello", 1, "…"},
      {"", 3, ""},
      {tenE, 6, "ééééé…"},
      {tenE, 10, tenE},
      {tenE, 11, tenE},
      {"ab😀cd", 3, "ab…"},
      {"ab😀", 3, "ab😀"},
  };
  for (const auto& c : cases) {
    std::string got = clip(c.in, c.n);
    EXPECT_EQ(got, c.want) << c.in << " n=" << c.n;
    // These two hold for each row whatever its wanted text: the result stays within the limit,
    // ellipsis included, and no character is split.
    EXPECT_LE(charCount(got), c.n);
    EXPECT_TRUE(validUTF8(got));
  }
}

// oneLine turns each run of white space into one blank and drops it at the ends; trimSpace touches
// the ends only, so "a  b\t\tc\nd" passes through it unchanged. Literals such as "\x8A" "b" are
// written in two pieces because a hex escape takes in every hex digit after it, and b is one.
TEST(TextSpace, OneLineAndTrim) {
  struct Case {
    std::string in, line, trimmed;
  } cases[] = {
      {"", "", ""},
      {" \t\r\n\v\f ", "", ""},
      {"a  b\t\tc\nd", "a b c d", "a  b\t\tc\nd"},
      {"  lead and trail  ", "lead and trail", "lead and trail"},
      {"\xC2\xA0x\xE3\x80\x80y\xE2\x80\xA8", "x y", "x\xE3\x80\x80y"},                // NBSP, ideographic, line sep
      {"a\xE2\x80\x80\xE2\x80\x8A" "b", "a b", "a\xE2\x80\x80\xE2\x80\x8A" "b"},      // U+2000, U+200A
      {"a\xC2\x85" "b\xE1\x9A\x80" "c\xE2\x80\xAF" "d\xE2\x81\x9F" "e", "a b c d e",
       "a\xC2\x85" "b\xE1\x9A\x80" "c\xE2\x80\xAF" "d\xE2\x81\x9F" "e"},
      {"a\xE2\x80\x8B" "b", "a\xE2\x80\x8B" "b", "a\xE2\x80\x8B" "b"},  // zero-width space is not white space
      {" \xFF \xFE ", "\xFF \xFE", "\xFF \xFE"},                        // bad bytes kept as they are
  };
  for (const auto& c : cases) {
    // Quoted in the message, since white space and bad bytes would not show.
    EXPECT_EQ(oneLine(c.in), c.line) << goQuote(c.in);
    EXPECT_EQ(trimSpace(c.in), c.trimmed) << goQuote(c.in);
  }
}

TEST(TextCase, UpperFirstAndLowerASCII) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},           {"abc", "Abc"},     {"Abc", "Abc"},         {"1a", "1a"},
      {"été", "Été"},     {"ÿes", "Ÿes"},     {"ő", "Ő"},             {"ıx", "Ix"},
      {"ωmega", "Ωmega"}, {"ς", "Σ"},         {"жук", "Жук"},         {"ѐ", "Ѐ"},
      {"ßa", "ßa"},       {"日本", "日本"},   {"\xFF" "a", "\xFF" "a"}, {"that didn't work", "That didn't work"},
  };
  for (const auto& c : cases) EXPECT_EQ(upperFirst(c.in), c.want) << c.in;
  // É stays upper case because only A to Z are lowered; lowerText is the one that handles the
  // other letters.
  EXPECT_EQ(toLowerASCII("MiXeD É 123"), "mixed É 123");
}

// Each code point maps to one code point, so the number of characters stays the same. The pair ÿ
// and Ÿ is a case of its own, as U+00FF and U+0178 lie in different blocks. The lone \xC3 at the
// end is a lead byte without its second byte and must survive both ways.
TEST(TextCase, UpperAndLowerText) {
  struct Case {
    std::string in, upper, lower;
  } cases[] = {
      {"", "", ""},
      {"Saint Louis Avenue", "SAINT LOUIS AVENUE", "saint louis avenue"},
      {"Übergröße", "ÜBERGRÖßE", "übergröße"},  // ß has no single upper code point: kept
      {"ÉCOLE élève", "ÉCOLE ÉLÈVE", "école élève"},
      {"ÿ Ÿ", "Ÿ Ÿ", "ÿ ÿ"},
      {"жук ЖУК", "ЖУК ЖУК", "жук жук"},
      {"a\xFF" "b\xC3", "A\xFF" "B\xC3", "a\xFF" "b\xC3"},  // invalid bytes kept
      {"日本 1st", "日本 1ST", "日本 1st"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upperText(c.in), c.upper) << goQuote(c.in);
    EXPECT_EQ(lowerText(c.in), c.lower) << goQuote(c.in);
  }
}

// One code point's upper case: only code points below U+0800 change.
TEST(TextCase, UpperRune) {
  // The distance between the cases is not constant: é, ω and their capitals lie 0x20 apart, ё and
  // Ё 0x50. U+1F00 and U+FF41 do have capitals in Unicode, but lie above the limit and come back
  // unchanged.
  const uint32_t cases[][2] = {{'a', 'A'}, {'Z', 'Z'},       {0xE9, 0xC9},      {0xDF, 0xDF},
                               {0x451, 0x401}, {0x3C9, 0x3A9}, {0x1F00, 0x1F00}, {0xFF41, 0xFF41}};
  for (const auto& c : cases) EXPECT_EQ(upperRune(c[0]), c[1]) << c[0];
}

TEST(TextQuote, GoEscapes) {
  // The input is a std::string so that a row can hold a NUL: that row passes its length 4, as the
  // literal alone would end at its first byte.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c'd", R"("a\"b\\c'd")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x01\x1b\x7f", 4), R"("\x00\x01\x1b\x7f")"},
      {"é日😀", "\"é日😀\""},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},           // U+FFFD itself is printable
      {"\xC2\xA0", R"("\u00a0")"},                    // no-break space is not printable
      {"\xC2\x85", R"("\u0085")"},
      {"\xC2\xAD", R"("\u00ad")"},                    // soft hyphen (format character)
      {"\xE2\x80\x8B", R"("\u200b")"},
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},
      {"\xF4\x8F\xBF\xBF", R"("\U0010ffff")"},
      {"\xFF", R"("\xff")"},
      {"\xC0\x80", R"("\xc0\x80")"},                  // overlong
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},          // surrogate
      {"a\xE2\x82", R"("a\xe2\x82")"},                // cut sequence
  };
  for (const auto& c : cases) EXPECT_EQ(goQuote(c.in), c.want);
}

// A tag turns into a blank, runs of blanks shrink to one and the ends are trimmed, so
// "one<b>two</b>" gives "one two". A '<' counts as a tag only when it looks like one and is
// closed: "a < b" and "<a &amp; b" keep theirs. References are decoded once, so "&amp;quot;" ends
// as "&quot;" and not as a quote. Unknown references and those without a semicolon stay as
// written.
TEST(TextClean, TagsReferencesAndBlanks) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"&amp;quot;", "&quot;"},
      {"one<b>two</b>", "one two"},
      {"one<br/>two", "one two"},
      {"&nbsp;x&nbsp;", "x"},
      {"a < b", "a < b"},
      {"x > y", "x > y"},
      {"<a &amp; b", "<a & b"},
      {"<a title=\"&amp;\">t</a>", "t"},
      {"&mdash;&ndash;&ldquo;&rdquo;&lsquo;&rsquo;&#39;&quot;", "--\"\"'''\""},
      {"&copy; &amp", "&copy; &amp"},
      {"  <p>\n  Hello,\t<i>world</i>!</p>  ", "Hello, world !"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanText(c.in), c.want) << c.in;
}

// The repair puts one U+FFFD for each bad byte, not one for each bad sequence: the four bytes F4
// 90 80 80, which would lie past U+10FFFF, give four. Since U+FFFD takes three bytes, repaired
// text can be up to three times as long, which matters where a byte limit follows.
TEST(TextUTF8, ValidityAndRepair) {
  struct Case {
    std::string in;
    bool valid;
    std::string fixed;
  } cases[] = {
      {"", true, ""},
      {"abc é 😀", true, "abc é 😀"},
      {"\xEF\xBF\xBF", true, "\xEF\xBF\xBF"},           // U+FFFF is valid UTF-8
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},   // U+10FFFF
      {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
      {"\xC0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC1\xBF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE0\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x80\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF5\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"x\xE2\x82", false, "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x80", false, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validUTF8(c.in), c.valid) << goQuote(c.in);
    EXPECT_EQ(fixUTF8(c.in), c.fixed) << goQuote(c.in);
    // The repair must leave nothing to repair, for valid input too.
    EXPECT_TRUE(validUTF8(fixUTF8(c.in)));
  }
}

// The limit is in bytes here, unlike clip's, and no ellipsis is added. In "aé" the é takes the
// second and third byte, so a limit of 2 falls back to "a". Invalid bytes stand alone and may be
// parted: "ab\xE2\x82" at 3 keeps the \xE2.
TEST(TextCut, NeverSplitsACharacter) {
  struct Case {
    std::string in;
    size_t max;
    std::string want;
  } cases[] = {
      {"abc", 5, "abc"}, {"abc", 2, "ab"},       {"abc", 0, ""},
      {"aé", 2, "a"},    {"aé", 3, "aé"},        {"😀x", 3, ""},
      {"😀x", 4, "😀"},  {"a\xFF\xFF", 2, "a\xFF"}, {"ab\xE2\x82", 3, "ab\xE2"},
  };
  for (const auto& c : cases) EXPECT_EQ(cutBytes(c.in, c.max), c.want) << goQuote(c.in) << " " << c.max;
}

// The digits are the fewest that read back as the same double: 0.1 needs one, 0.1 + 0.2 needs
// seventeen. The exponent form starts at 1e6 and below 0.0001, with a sign and at least two
// exponent digits, so 999999.9 stays plain while 1e6 becomes "1e+06". Negative zero keeps its
// sign.
TEST(TextNumber, GoShortestForm) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {12, "12"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100000, "100000"},
      {123456, "123456"},
      {123456.7, "123456.7"},
      {999999.9, "999999.9"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {123456789, "1.23456789e+08"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {0.0001, "0.0001"},
      {0.000123, "0.000123"},
      {0.00001, "1e-05"},
      {1.5e-5, "1.5e-05"},
      {1e-7, "1e-07"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1e-300, "-1e-300"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.v), c.want) << c.want;
}

TEST(TextNumber, RoundTripsEveryFiniteDouble) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns reach every exponent, subnormal numbers included, where an even spread
    // over a range would give mostly large values.
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // One pattern in 2048 is an infinity or a NaN, and parseDouble reads neither.
    if (!std::isfinite(v)) continue;
    double back = -1;
    std::string text = formatNumber(v);
    ASSERT_TRUE(parseDouble(text, back)) << text;
    // Compared bit by bit, because == would take -0 for 0.
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
  }
}

// The smallest value is the hard one: its size, 9223372036854775808, is one more than int64_t can
// hold, so it can't be negated first.
TEST(TextNumber, FormatInt) {
  EXPECT_EQ(formatInt(0), "0");
  EXPECT_EQ(formatInt(-42), "-42");
  EXPECT_EQ(formatInt(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(formatInt(std::numeric_limits<int64_t>::max()), "9223372036854775807");
}

// Rounding goes by the exact value the double holds, not by its decimal spelling, and only a true
// tie goes to the even digit. A value that rounds to nothing keeps its minus sign, as -0.001 does,
// and NaN and the infinities ignore the number of decimals.
TEST(TextNumber, FormatFixedTable) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    int decimals;
    const char* want;
  } cases[] = {
      {2.675, 2, "2.67"},    // stored just below 2.675
      {4.125, 2, "4.12"},    // an exact tie goes to even
      {4.375, 2, "4.38"},    // ... also upwards
      {0.125, 2, "0.12"},
      {0.1235, 3, "0.123"},  // stored just below
      {1.0005, 3, "1.000"},  // stored just below
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-0.0, 2, "-0.00"},
      {-0.001, 2, "-0.00"},
      {-1.005, 2, "-1.00"},
      {0.0, 4, "0.0000"},
      {1e21, 2, "1000000000000000000000.00"},
      {123456.789, 1, "123456.8"},
      {std::nan(""), 2, "NaN"},
      {inf, 2, "+Inf"},
      {-inf, 3, "-Inf"},
  };
  for (auto& c : cases) EXPECT_EQ(formatFixed(c.v, c.decimals), c.want) << c.v << " at " << c.decimals;
  // The largest double fits, and an out-of-range count of decimals is clamped.
  EXPECT_EQ(formatFixed(std::numeric_limits<double>::max(), 2).size(), 309u + 3u);
  // -3 acts as 0 decimals, and 1.5 is then a tie that goes to the even 2.
  EXPECT_EQ(formatFixed(1.5, -3), "2");
}

// The same digits as the C library's %.*f over random doubles of every size.
TEST(TextNumber, FormatFixedMatchesPrintf) {
  std::mt19937_64 rng(7);
  // Holds the longest text: a sign, 309 digits, the point, four decimals and the closing NUL make
  // 316 bytes.
  char buf[400];
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // The shift leaves 53 bits, which a double holds exactly, and dividing by up to 2^59 puts many
    // values where the decimals matter: with 50 the result is below 8. Raw patterns alone are
    // mostly huge or tiny.
    if (i % 2) v = std::ldexp(double(bits >> 11), -int(bits % 60));  // values with few integer digits
    // printf spells infinities and NaN differently from formatFixed.
    if (!std::isfinite(v)) continue;
    int d = int(bits % 5);
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    ASSERT_EQ(formatFixed(v, d), buf) << d;
  }
}

// The whole text must be a number: digits with at most one minus sign in front, and no plus sign,
// blanks or other characters. A value one past the largest int64_t fails instead of wrapping
// round.
TEST(TextParse, IntTable) {
  struct Case {
    const char* in;
    bool ok;
    int64_t want;
  } cases[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"007", true, 7},
      {"123", true, 123},
      {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
      {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"--1", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1a", false, 0},
      {"0x10", false, 0},
      {"1.0", false, 0},
  };
  for (const auto& c : cases) {
    // No row wants 99, so finding it afterwards proves that a failed parse left the caller's
    // variable alone.
    int64_t got = 99;
    EXPECT_EQ(parseInt(c.in, got), c.ok) << c.in;
    EXPECT_EQ(got, c.ok ? c.want : 99) << c.in;
  }
}

// The two ends of the range differ: 1e-400 is too small and reads as 0, while 1e400 is too large
// and fails. A zero stays zero whatever its exponent. The decimal sign is a point, so "1,5" fails.
TEST(TextParse, DoubleTable) {
  struct Case {
    const char* in;
    bool ok;
    double want;
  } cases[] = {
      {"1.5", true, 1.5},   {"-2e3", true, -2000}, {".5", true, 0.5},   {"-.5", true, -0.5},
      {"5.", true, 5},      {"1E2", true, 100},    {"1e-400", true, 0}, {"0.000e999999", true, 0},
      {"1e400", false, 0},  {"inf", false, 0},     {"nan", false, 0},   {"-inf", false, 0},
      {"", false, 0},       {"-", false, 0},       {"+1", false, 0},    {" 1", false, 0},
      {"1.5x", false, 0},   {"0x1p3", false, 0},   {"e5", false, 0},    {"1,5", false, 0},
  };
  for (const auto& c : cases) {
    double got = 99;
    EXPECT_EQ(parseDouble(c.in, got), c.ok) << c.in;
    EXPECT_EQ(got, c.ok ? c.want : 99) << c.in;
  }
}

// The input is in minutes, and its fraction is dropped, not rounded: 125.7 gives 2 h 5 min and
// 59.9 stays below the hour. Zero and negative times show a dash.
TEST(PlayTimeText, Table) {
  struct {
    double in;
    const char* want;
  } cases[] = {{0, "\u2014"}, {-3, "\u2014"}, {59.9, "59 min"}, {60, "1 h 0 min"}, {125.7, "2 h 5 min"}, {1, "1 min"}};
  for (const auto& c : cases) EXPECT_EQ(playTimeText(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace ov
