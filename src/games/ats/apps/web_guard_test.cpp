/*
 * Runs the web guard at three levels: the checks on a host or address as text, the guarded GET,
 * and the plain GET, which hands redirects off its origin to the guard. The GET tests send real
 * requests to fake hubs on loopback, with the http testing hooks making one of them look like a
 * public site. Those hooks outlive a test unless cleared, so a fixture sets them in its
 * constructor and clears them in its destructor. Where a private server must stay untouched, the
 * tests check both the error returned and that server's request count.
 */
#include "games/ats/apps/web_guard.h"
#include <gtest/gtest.h>
#include <string>
#include "base/http_client.h"
#include "fake_hub.h"
namespace ov::ats {
namespace {
TEST(AtsWebGuard, PrivateHosts) {
  struct Case {
    const char* host;
    bool priv;
  } cases[] = {
      {"LOCALHOST", true},        {"a.LocalHost", true},      {"[::1]", true},           {"x.lan", true},
      {"y.local", true},          {"0.0.0.0", true},          {"0.1.2.3", true},         {"169.254.1.1", true},
      {"224.0.0.1", true},        {"10.1.2.3", true},         {"172.31.0.1", true},      {"192.168.0.2", true},
      {"100.64.0.1", true},       {"127.8.8.8", true},        {"[fe80::1]", true},       {"fc00::5", true},
      {"ff02::1", true},          {"::", true},               {"[::ffff:127.0.0.1]", true}, {"64:ff9b::a00:1", true},
      {"fe80::1%eth0", true},     {"93.184.216.34", false},   {"172.32.0.1", false},     {"64:ff9b::5db8:d822", false},
      {"2606:4700::1111", false}, {"example.com", false},     {"localhost.example", false}, {"0x7f.1", false},
      {"2130706433", false},  // forms only the connect test catches
  };
  for (const auto& c : cases) EXPECT_EQ(atsPrivateHost(c.host), c.priv) << c.host;
}

TEST(AtsWebGuard, WebAddresses) {
  // The scheme, host and slash take 20 characters, so 479 letters bring the address to 499. The
  // same address with a blank at each end is 501 long and refused, although a short padded one
  // passes: the blanks count towards the length limit.
  std::string long499 = "https://example.com/" + std::string(499 - 20, 'a');
  ASSERT_EQ(long499.size(), 499u);
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {
      {long499, true},
      {" " + long499 + " ", false},
      {"HTTPS://Example.com/x", true},
      {"  http://example.com/ ", true},
      {"http://example.com:8443/v", true},
      {"http://192.168.0.2/", false},
      {"http://localhost:8080/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/", false},
      {"https:///x", false},
      {"example.com", false},
      {"", false},
      {"http://user:pw@10.0.0.1/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(atsWebURL(c.url), c.ok) << c.url;
}

// A fake site on loopback that the guard sees as the public host site.example.
struct PublicSite {
  fakehub::FakeHub site;
  std::string url = "http://site.example";
  PublicSite() {
    int port = site.port();
    // The entry maps port 80 of the made-up name to the fake hub's real port. That is why url
    // carries no port, and why no name lookup is needed.
    http::testing::connectTo({"site.example:80:127.0.0.1:" + std::to_string(port)});
    // The disguise covers the site's own port alone, so a second fake hub in the same test is
    // still judged by its loopback address. The port is captured by value because the callback
    // runs after this constructor has returned.
    http::testing::seePeerAs([port](std::string_view, int p) { return p == port ? std::string("93.184.216.34") : ""; });
  }
  // Without this, later tests would still connect through the mapping and see the false peer
  // address.
  ~PublicSite() {
    http::testing::seePeerAs(nullptr);
    http::testing::connectTo({});
  }
};

TEST(AtsWebGuard, Get) {
  PublicSite s;
  fakehub::FakeHub local;  // seen as what it is
  local.on("GET", "/secret", fakehub::Reply::make(200, "secret", "text/plain"));
  s.site.on("GET", "/ten", fakehub::Reply::make(200, "0123456789", "text/plain"));
  s.site.on("GET", "/gone", fakehub::Reply::make(404, "", "text/plain"));
  s.site.on("GET", "/tolocal", fakehub::Reply::redirect(local.url() + "/secret"));
  s.site.on("GET", "/toname", fakehub::Reply::redirect("http://2130706433:" + std::to_string(local.port()) + "/secret"));
  s.site.on("GET", "/tofile", fakehub::Reply::redirect("file:///etc/passwd"));
  const std::string base = s.url;
  // The body of /ten is 10 bytes: a cap of 10 lets it through whole, a cap of 9 gives an error and
  // an empty body, never the first 9 bytes. The row built with substr(4) swaps the lower-case
  // scheme for an upper-case one.
  struct Case {
    std::string url;
    size_t cap;
    std::string body, err;
  } cases[] = {
      {base + "/ten", 10, "0123456789", ""},
      {base + "/ten", 9, "", kWebTooBig},
      {"HTTP" + base.substr(4) + "/ten", 10, "0123456789", ""},
      {base + "/gone", 10, "", "that site said 404"},
      {base + "/tolocal", 10, "", kWebPrivate},
      {base + "/toname", 10, "", kWebPrivate},
      {base + "/tofile", 10, "", kWebNotAddress},
      {local.url() + "/secret", 10, "", kWebPrivate},
      {"http://2130706433:" + std::to_string(local.port()) + "/secret", 10, "", kWebPrivate},
      {" " + base + "/ten", 10, "", kWebNotAddress},
      {"file:///etc/passwd", 10, "", kWebNotAddress},
      {"http://127.0.0.1:1/", 10, "", kWebPrivate},
  };
  for (const auto& c : cases) {
    auto [body, err] = atsWebGetGuarded(c.url, c.cap);
    EXPECT_EQ(body, c.body) << c.url;
    EXPECT_EQ(err, c.err) << c.url;
  }
  EXPECT_EQ(local.count("GET", "/secret"), 0u);  // nothing was asked of the private address
  // A public name nobody answers for.
  http::testing::connectTo({"site.example:80:127.0.0.1:1"});
  // The peer now counts as public on every port, so the error has to come from the failed
  // connection and not from the private-address check.
  http::testing::seePeerAs([](std::string_view, int) { return std::string("93.184.216.34"); });
  EXPECT_EQ(atsWebGetGuarded("http://site.example/", 10).second, kWebNoAnswer);
}

// The plain GET of what the user set up (the weather service, the place lookup, the
// radar, the feeds): within its cap or refused, never cut; a redirect on the service's
// own origin is followed, one off it goes through the guard, so a service's 302 to this
// PC is never fetched.
TEST(AtsWebGuard, ThePlainGetKeepsItsCapAndGuardsRedirectsOffItsOrigin) {
  fakehub::FakeHub service, inside;
  // Answers whatever path is asked, so a redirect that was followed by mistake would show up both
  // as the body "secret" and in the request count.
  inside.fallback(fakehub::Reply::make(200, "secret", "text/plain"));
  service.on("GET", "/ten", fakehub::Reply::make(200, "0123456789", "text/plain"));
  service.on("GET", "/here", fakehub::Reply::redirect("/ten"));
  service.on("GET", "/away", fakehub::Reply::redirect(inside.url() + "/f"));
  service.on("GET", "/byname", fakehub::Reply::redirect("http://localhost:" + std::to_string(service.port()) + "/ten"));
  service.on("GET", "/gone", fakehub::Reply::make(404, "", "text/plain"));
  const std::string base = service.url();
  struct Case {
    std::string path;
    size_t cap;
    std::string body, err;  // err: a part of the error's text
  } cases[] = {
      {"/ten", 10, "0123456789", ""},
      {"/ten", 9, "", "response too large"},
      {"/here", 10, "0123456789", ""},
      {"/away", 10, "", kWebPrivate},
      {"/byname", 10, "", kWebPrivate},  // another origin, though the same server
      {"/gone", 10, "", "HTTP 404"},
  };
  for (const auto& c : cases) {
    std::string body, err;
    try {
      // A throw skips the assignment and leaves body empty, which the first check below compares.
      body = atsGetPlain(base + c.path, "application/geo+json", c.cap);
    } catch (const std::exception& e) {
      err = e.what();
    }
    EXPECT_EQ(body, c.body) << c.path;
    EXPECT_NE(err.find(c.err), std::string::npos) << c.path << ": " << err;
    // An empty expected text is found in every string, so the check above passes for a success row
    // whatever err holds. This one makes sure an error appears exactly when one is expected.
    EXPECT_EQ(err.empty(), c.err.empty()) << c.path << ": " << err;
  }
  EXPECT_EQ(inside.requests().size(), 0u);
  // Host names compare without regard to case, and a missing port equals the scheme's default, 443
  // for https. A different scheme alone makes another origin.
  EXPECT_TRUE(atsSameOrigin("https://API.weather.gov/x", "https://api.weather.gov:443/y"));
  EXPECT_FALSE(atsSameOrigin("https://api.weather.gov/x", "http://api.weather.gov/x"));
}
}  // namespace
}  // namespace ov::ats
