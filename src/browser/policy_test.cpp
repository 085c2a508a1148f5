/*
 * Checks the address policy with tables of input and expected result, one for each of
 * fwURLAllowed, fwInetAton and fwNormalize, plus a few direct checks of fwHost and fwLoopback. The
 * streamed input after each table check names the failing row. The functions keep no state, so the
 * rows and tests can run in any order.
 */
#include "browser/policy.h"

#include <gtest/gtest.h>
namespace ov::browser {
namespace {
TEST(URLAllowed, Table) {
  struct Case {
    const char* u;
    bool ok;
  } cases[] = {
      {"about:blank", true}, {"  ABOUT:BLANK  ", true}, {"about:blank#x", false},
      {"https://example.com/", true}, {"http://10.0.0.5/", true}, {"http://192.168.1.1:8080/x", true},
      {"http://localhost/", false}, {"https://localhost:8443/a", false}, {"http://a.localhost/", false},
      {"http://a.localhost./", false}, {"http://0/", false}, {"http://0.0.0.0/", false},
      {"http://127.0.0.1/", false}, {"http://127.0.0.1:47321/x", false}, {"http://127.1/", false},
      {"http://0x7f.1/", false}, {"http://0177.0.0.1/", false}, {"http://2130706433/", false},
      {"http://[::1]/", false}, {"http://[::ffff:127.0.0.1]/", false}, {"http://[::]/", false},
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"data:text/html,x", false},
      {"ftp://example.com/", false}, {"chrome://settings", false}, {"", false}, {"not a url", false},
      {"https:///path", false},
  };
  for (auto& c : cases) EXPECT_EQ(fwURLAllowed(c.u), c.ok) << c.u;
  // The prefix is 20 characters long, so these addresses have 4120 and 4020 characters, one on
  // each side of the 4096 limit.
  EXPECT_FALSE(fwURLAllowed("https://example.com/" + std::string(4100, 'a')));
  EXPECT_TRUE(fwURLAllowed("https://example.com/" + std::string(4000, 'a')));
}

// The refused rows sit on the edges: 4294967296 is 2^32, and 16777216 is 2^24, one more than the
// three bytes left after "1." can hold. "08" fails because a leading zero means octal.
TEST(InetAton, Table) {
  struct Case {
    const char* s;
    bool ok;
    std::array<uint8_t, 4> b;
  } cases[] = {
      {"1.2.3.4", true, {1, 2, 3, 4}},      {"1.2.772", true, {1, 2, 3, 4}},   {"010.0.0.1", true, {8, 0, 0, 1}},
      {"127.1", true, {127, 0, 0, 1}},      {"0x7f.1", true, {127, 0, 0, 1}},  {"2130706433", true, {127, 0, 0, 1}},
      {"0x", true, {0, 0, 0, 0}},           {"256.1.1.1", false, {}},          {"1.2.3.4.5", false, {}},
      {"1..2", false, {}},                  {"08.1.1.1", false, {}},           {"", false, {}},
      {"4294967296", false, {}},            {"1.16777216", false, {}},         {"-1.2.3.4", false, {}},
  };
  for (auto& c : cases) {
    std::array<uint8_t, 4> b;
    // The bytes are compared only on success, because a refused input can leave some parts already
    // written.
    EXPECT_EQ(fwInetAton(c.s, b), c.ok) << c.s;
    if (c.ok) EXPECT_EQ(b, c.b) << c.s;
  }
}

TEST(Normalize, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"example.com", "https://example.com/"},
      {"example.com/a?b=1", "https://example.com/a?b=1"},
      {"localhost:8080", "https://localhost:8080/"},
      {"HTTPS://Example.COM/Path", "HTTPS://Example.COM/Path"},
      {"about:blank", "about:blank"},
      {"javascript:alert(1)", ""},
      {"file:///etc/passwd", ""},
      {"mailto:a@b.c", ""},
      {"https://", ""},
      {"", ""},
      {"hello world", "https://duckduckgo.com/search?q=hello+world"},
      {"tractor", "https://duckduckgo.com/search?q=tractor"},
      {".example.com", "https://duckduckgo.com/search?q=.example.com"},
      {"example.com.", "https://duckduckgo.com/search?q=example.com."},
      {"a..b", "https://duckduckgo.com/search?q=a..b"},
      {"c++ & more", "https://duckduckgo.com/search?q=c%2B%2B+%26+more"},
  };
  for (auto& c : cases) EXPECT_EQ(fwNormalize(c.in), c.out) << c.in;
  // Normalizing accepts a local address and the policy then refuses it, so callers need both
  // steps.
  EXPECT_FALSE(fwURLAllowed(fwNormalize("localhost:8080")));
  // One character over the 2000 limit gives a refusal, not a search.
  EXPECT_EQ(fwNormalize(std::string(2001, 'a')), "");
}

TEST(Host, LowerCasedWithoutPortOrBrackets) {
  EXPECT_EQ(fwHost("https://Example.COM:8443/x"), "example.com");
  EXPECT_EQ(fwHost(" http://[::1]:80/ "), "::1");
  EXPECT_EQ(fwHost("nope"), "");
  // The trailing dot and the brackets are stripped before the name or address is compared.
  EXPECT_TRUE(fwLoopback("LOCALHOST."));
  EXPECT_TRUE(fwLoopback("[::1]"));
  EXPECT_FALSE(fwLoopback("10.0.0.5"));
}
}  // namespace
}  // namespace ov::browser
