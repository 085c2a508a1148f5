/*
 * Checks the page, credits and flag services against a fake Hub and a fake environment that
 * records opened addresses. The two bus requests go through PagesTest::bus, which turns a thrown
 * error into text the tests can compare; the flags and the name cleaning are called directly.
 * Replies set with hub.on stay in force until the next one for the same path, so the order of the
 * steps within a test matters. Several cases carry two faults at once, to pin down which check
 * comes first.
 */
#include "hub/hub_pages.h"
#include <gtest/gtest.h>
#include "hub/bus_handlers.h"
#include "hub/kinds_test_util.h"
#include "hub/social_records.h"
namespace ov::hub {
namespace {
using namespace testing;
using bridge::Field;

struct PagesTest : KindTest {
  // Any kind other than "openHubPage" goes to the credits handler, so a mistyped kind is not
  // noticed here. An empty error means that the handler returned normally.
  Outcome bus(const std::string& kind, std::vector<Field> f) {
    bridge::Request req;
    req.Kind = kind;
    req.Fields = std::move(f);
    Outcome o;
    try {
      if (kind == "openHubPage") handleOpenHubPage(o.reply, c, req);
      else handleSupCredits(G, o.reply, c, req);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
};

TEST_F(PagesTest, OpenHubPage) {
  // The trailing slash must not show up doubled in the address built from it.
  c.HubURL = hub.url() + "/";
  auto o = bus("openHubPage", {{"page", "my-mod-2"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("url"), hub.url() + "/mods/my-mod-2");
  EXPECT_EQ(env.fake.opened(), std::vector<std::string>{hub.url() + "/mods/my-mod-2"});

  // The last three cases have two faults each: a bad page is reported before a missing Hub, and a
  // foreign caller before both.
  struct Case { std::vector<Field> f; std::string hubAddr; const char* error; } cases[] = {
      {{{"page", "a"}}, hub.url(), "bad page"},
      {{{"page", "-mod"}}, hub.url(), "bad page"},
      {{{"page", "My-mod"}}, hub.url(), "bad page"},
      {{{"page", "ab/../x"}}, hub.url(), "bad page"},
      {{{"page", std::string(49, 'a')}}, hub.url(), "bad page"},
      {{{"page", "my-mod"}}, "", "not connected to a Ostrevane Hub server"},
      {{{"page", "-"}}, "", "bad page"},
      {{{"page", "my-mod"}, {"as", "anna"}}, "", "pages open on the PC running Ostrevane Vorn"},
      {{{"page", "-"}, {"as", "anna"}}, hub.url(), "pages open on the PC running Ostrevane Vorn"},
  };
  for (auto& cs : cases) {
    c.HubURL = cs.hubAddr;
    EXPECT_EQ(bus("openHubPage", cs.f).error, cs.error) << cs.f[0].value;
  }
  c.HubURL = hub.url();
  // 48 characters is the longest page name taken, and the explicit key "host" counts as the PC
  // itself.
  EXPECT_EQ(bus("openHubPage", {{"page", std::string(48, 'a')}, {"as", "host"}}).error, "");
  // The first call and the one just above; none of the refused cases reached the browser.
  EXPECT_EQ(env.fake.opened().size(), 2u);
  // A browser that cannot open still answers the address.
  env.fake.failOpen("no browser");
  EXPECT_EQ(bus("openHubPage", {{"page", "my-mod"}}).field("url"), hub.url() + "/mods/my-mod");
  // The address is put together locally, so the Hub itself is never asked.
  EXPECT_EQ(hubCalls(), 0u);
}

// The last case shows that the limit counts characters and not bytes: 39 letters and one two-byte
// letter make 40 characters in 41 bytes, and the second such letter is cut.
TEST(SupCreditText, Cleaning) {
  struct Case { std::string in, want; } cases[] = {
      {"\x01\x02\t\n", ""},
      {"Ann\ta", "Anna"},
      {"Bo\r\nB", "BoB"},
      {"  Cy    Dee  ", "Cy Dee"},
      {"Del\x7f" "ta", "Delta"},
      {"Rep\xef\xbf\xbdlaced", "Replaced"},
      {"bad\xff" "byte", "badbyte"},
      {"Nb\xc2\xa0sp", "Nb sp"},
      {std::string(50, 'x'), std::string(40, 'x')},
      {std::string(45, 'x') + "\xc3\xa9", std::string(40, 'x')},
      {std::string(39, 'x') + "\xc3\xa9\xc3\xa9", std::string(39, 'x') + "\xc3\xa9"},
  };
  for (auto& cs : cases) EXPECT_EQ(supCreditText(cs.in), cs.want) << cs.in;
}

TEST_F(PagesTest, SupporterCredits) {
  json names = json::array();
  // Cleaned to nothing, so it is left out and takes none of the 500 places.
  names.push_back({{"name", "\x01\x02"}, {"tier", 3}});
  names.push_back({{"name", "Ann\ta  <B>"}, {"tier", 4}});
  // Tiers on both sides of the credited 3 and 4.
  for (int t : {1, 2, 5}) names.push_back({{"name", "tier" + std::to_string(t)}, {"tier", t}});
  for (int i = 0; i < 600; ++i) names.push_back({{"name", "S" + std::to_string(i)}, {"tier", 3}});
  hub.on("GET", "/api/support/credits", Reply::json({{"off", false}, {"names", names}}));
  auto o = bus("supCredits", {});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "supcredits.xml");
  std::string doc = readDoc(hostDir() / "supcredits.xml");
  size_t n = 0;
  // The blank after "<s" keeps longer element names from being counted, and ++at steps past the
  // match just found.
  for (size_t at = 0; (at = doc.find("<s ", at)) != std::string::npos; ++at) ++n;
  EXPECT_EQ(n, 500u);
  EXPECT_NE(doc.find("<s name=\"Anna &lt;B&gt;\" tier=\"4\">"), std::string::npos);
  EXPECT_EQ(doc.find("tier1"), std::string::npos);
  EXPECT_EQ(doc.find("tier5"), std::string::npos);
  EXPECT_NE(doc.find("\"S498\""), std::string::npos);  // Anna and S0 to S498
  EXPECT_EQ(doc.find("\"S499\""), std::string::npos);

  hub.on("GET", "/api/support/credits",
         Reply::json({{"off", true}, {"names", {{{"name", "Zed"}, {"tier", 4}}, {{"name", " Y  y "}, {"tier", 3}}}}}));
  ASSERT_EQ(bus("supCredits", {{"as", "anna"}}).error, "");
  // A player's credits land in that player's own folder, though the request still carries the
  // host's token.
  expectGolden("supcredits.xml", readDoc(hostDir() / "p" / "anna" / "supcredits.xml"));
  EXPECT_EQ(hub.requests("GET", "/api/support/credits").back().header("authorization"), "Bearer host-token");

  EXPECT_EQ(bus("supCredits", {{"as", "a/b"}}).error, "bad player");
  EXPECT_EQ(bus("supCredits", {{"as", std::string(65, 'a')}}).error, "bad player");
  // A number where the name should be text must fail the whole reply. The file of the first call
  // is removed beforehand, so that finding one afterwards would mean it was written in spite of
  // the error.
  hub.on("GET", "/api/support/credits", Reply::json({{"names", {{{"name", 5}}}}}));
  fs::remove(hostDir() / "supcredits.xml");
  EXPECT_NE(bus("supCredits", {}).error, "");
  EXPECT_FALSE(fs::exists(hostDir() / "supcredits.xml"));
  c.HubURL = "";
  // Here the Hub address is checked before the key, the other way round than for a page.
  EXPECT_EQ(bus("supCredits", {{"as", "a/b"}}).error, "not connected to a Ostrevane Hub server");
}

TEST_F(PagesTest, ModerationFlags) {
  // A fixed clock makes the minute counts exact.
  const int64_t now = 1'700'000'000'000;
  json hits = json::array();
  for (int i = 0; i < 12; ++i) hits.push_back("h" + std::to_string(i));
  json flags = {
      {{"id", "f1"}, {"time", now - 90'000}, {"player", "u1"}, {"name", "Bo"}, {"where", "chat"}, {"targetName", "Cy"},
       {"text", "bad words"}, {"hits", hits}, {"level", 2}, {"source", "auto"}, {"auto", "words"}, {"strikes", 1},
       {"flags", 3}, {"muteUntil", now + 30'000}, {"banned", true}},
      {{"id", "f2"}, {"time", INT64_MIN}, {"muteUntil", now - 1}},
      {{"id", "f3"}, {"time", INT64_MAX}, {"muteUntil", INT64_MAX}},
  };
  hub.on("GET", "/api/mod/flags", Reply::json({{"flags", flags}}));
  auto got = modFlagsAt(c, now);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(hub.requests("GET", "/api/mod/flags").at(0).target, "/api/mod/flags?state=open");
  // 90 seconds are one full minute; the rest is cut off.
  EXPECT_EQ(got[0].ago, 1);
  EXPECT_EQ(got[0].muteMins, 1);
  EXPECT_EQ(got[0].hits.size(), 8u);
  EXPECT_EQ(got[1].muteMins, 0);
  EXPECT_EQ(got[1].ago, INT64_MAX / 60000);  // saturated, not wrapped
  // A flag dated after now gets a negative age instead of an error.
  EXPECT_EQ(got[2].ago, (now - INT64_MAX) / 60000);
  EXPECT_EQ(got[2].muteMins, (INT64_MAX - now) / 60000 + 1);
  std::string x = xmlMarshal(flagElem(got[0]));
  EXPECT_EQ(x.substr(0, x.find('>')),
            "<flag id=\"f1\" agoMins=\"1\" player=\"u1\" name=\"Bo\" where=\"chat\" to=\"Cy\" text=\"bad words\" level=\"2\" "
            "source=\"auto\" auto=\"words\" strikes=\"1\" flags=\"3\" muteMins=\"1\" banned=\"true\"");
  std::string y = xmlMarshal(flagElem(got[1]));
  // The mute of f2 ended a millisecond before now, so it counts as over, and empty texts give no
  // attribute.
  for (const char* absent : {" to=", " auto=", "muteMins", "banned"}) EXPECT_EQ(y.find(absent), std::string::npos) << y;

  // An error status, an id of the wrong type and a reply that is not an object all end in the same
  // empty list.
  for (Reply bad : {Reply::error(403, "not a moderator"), Reply::json({{"flags", {{{"id", 1}}}}}), Reply::json(json::array())}) {
    hub.on("GET", "/api/mod/flags", bad);
    EXPECT_TRUE(modFlagsAt(c, now).empty());
  }
}
}  // namespace
}  // namespace ov::hub
