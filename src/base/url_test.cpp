/*
 * Checks how addresses are split, which texts are refused, and the host rule. The tables give the
 * wanted parts beside each address, and single checks after the first table cover the NUL byte and
 * the path. Nothing here touches the network.
 */
#include "base/url.h"
#include <gtest/gtest.h>
namespace ov {
namespace {
TEST(URLReader, Parts) {
  struct Case {
    const char* text;
    bool ok;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    const char* port;
  } cases[] = {
      {"HTTPS://Example.org:8443/a?b#c", true, "https", "", "", "Example.org", "8443"},
      {"https://ann@x.org/", true, "https", "ann", "", "x.org", ""},
      {"https://:secret@x.org/", true, "https", "", "secret", "x.org", ""},
      {"https://[::1]:80/", true, "https", "", "", "::1", "80"},
      {"javascript:alert(1)", false, "", "", "", "", ""},
      {"https:///path", false, "", "", "", "", ""},
      {"https://", false, "", "", "", "", ""},
      {"://x.org", false, "", "", "", "", ""},
      {"x.org/a", false, "", "", "", "", ""},
  };
  for (const auto& k : cases) {
    URLParts p;
    ASSERT_EQ(parseURL(k.text, p), k.ok) << k.text;
    // The empty columns of a refused row are fillers and are not compared.
    if (!k.ok) continue;
    EXPECT_EQ(p.scheme, k.scheme) << k.text;
    EXPECT_EQ(p.user, k.user) << k.text;
    EXPECT_EQ(p.password, k.password) << k.text;
    EXPECT_EQ(p.host, k.host) << k.text;
    EXPECT_EQ(p.port, k.port) << k.text;
    // The first character of an empty C string is 0, so this is true when either column has text.
    EXPECT_EQ(p.hasUserInfo(), *k.user || *k.password) << k.text;
  }
  URLParts p;
  // The length 16 is given by hand, 14 characters plus the NUL and the a; without it the view
  // would end at the NUL and the address would parse.
  EXPECT_FALSE(parseURL(std::string_view("https://x.org/\0a", 16), p));
  ASSERT_TRUE(parseURL("https://cdn.x.org/attachments/../etc/a", p));
  EXPECT_EQ(p.path, "/etc/a");  // what a browser would fetch
  ASSERT_TRUE(parseURL("https://x.org", p));
  EXPECT_EQ(p.path, "/");
}

// The X of the host and the capitals after it must survive.
TEST(URLReader, LowerSchemeOnly) {
  EXPECT_EQ(urlWithLowerScheme("HTTPS://X.org/A?B"), "https://X.org/A?B");
  EXPECT_EQ(urlWithLowerScheme("https://x.org"), "https://x.org");
}

// The refused hosts each miss in another way: the domain's text without a dot before it, the
// domain at the front instead of the end, and hosts shorter than the domain.
TEST(URLReader, HostWithin) {
  struct Case {
    const char* host;
    bool in;
  } cases[] = {{"itch.io", true}, {"X.Itch.IO", true}, {"a.b.itch.io", true},
               {"evilitch.io", false}, {"itch.io.evil.com", false}, {"tch.io", false}, {"", false}};
  for (const auto& k : cases) EXPECT_EQ(hostWithin(k.host, "itch.io"), k.in) << k.host;
}
}  // namespace
}  // namespace ov
