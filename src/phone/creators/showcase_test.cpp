/*
 * Tests which addresses count as showcase videos and how a request finds its video in the Hub's
 * list. The fixture records what openVideoURL is given, so no browser starts and the tests can
 * compare the opened addresses.
 */
#include "phone/creators/showcase.h"
#include <gtest/gtest.h>
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
#include "phone/creators/creators_test_util.h"
namespace ov::phone::creators {
namespace {
using namespace commerce::testing;

struct Showcase : CommerceTest {
  // Members are initialised in the order they are declared, so opens has to stand before the
  // reference to its list.
  testing::RecordedOpens opens{openVideoURL};
  const std::vector<std::string>& opened = opens.urls;
  Outcome ask(std::vector<bridge::Field> f) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleShowcase(r, c, q); }, "showcaseOpen", std::move(f));
  }
};

TEST(ShowcaseSite, AllowedSitesAndTheirSubdomains) {
  // The refused ones each break one thing: a name that merely ends in the same letters, plain
  // http, an allowed name used as the front of another host, a user name before the host, and a
  // space inside the address.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"https://www.tiktok.com/@a/video/1", "https://www.tiktok.com/@a/video/1"},
               {"https://m.youtube.com/watch?v=x", "https://m.youtube.com/watch?v=x"},
               {" https://youtu.be/x ", "https://youtu.be/x"},
               {"HTTPS://facebook.com/v", "https://facebook.com/v"},
               {"https://fb.watch/x", "https://fb.watch/x"},
               {"https://notyoutube.com/x", ""},
               {"http://youtube.com/x", ""},
               {"https://youtube.com.evil.org/x", ""},
               {"https://a@youtube.com/x", ""},
               {"https://youtube.com/a b", ""}};
  for (auto& k : cases) EXPECT_EQ(scSiteOK(k.in), k.want) << k.in;
}

TEST_F(Showcase, FindsTheFirstAllowedVideoOfTheID) {
  const std::string id = "0123456789ab";
  // Four entries in a row: another id, the right id with plain http, the right id with spaces
  // around a good address, and a later good one. The third must win, trimmed.
  hub.on("GET", "/api/showcase",
         Reply::json({{"items",
                       {{{"id", "ffffffffffff"}, {"url", "https://youtube.com/other"}},
                        {{"id", id}, {"url", "http://youtube.com/plain"}},
                        {{"id", id}, {"url", " https://m.youtube.com/ok "}},
                        {{"id", id}, {"url", "https://youtube.com/later"}}}}}));
  auto o = ask({{"id", "sc" + id}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("url"), "https://m.youtube.com/ok");
  // The same video is found without the "sc" prefix and with the host named in "as".
  EXPECT_EQ(ask({{"id", id}, {"as", "host"}}).field("url"), "https://m.youtube.com/ok");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://m.youtube.com/ok", "https://m.youtube.com/ok"}));
  // The prefix is matched in lower case only, so "SC" stays in the id and spoils it. The others
  // are too short, have capitals or are empty once the prefix is gone.
  for (const char* bad : {"SC0123456789ab", "0123456789a", "0123456789AB", "", "sc"})
    EXPECT_EQ(ask({{"id", bad}}).error, "bad video") << bad;
  EXPECT_EQ(ask({{"id", "aaaaaaaaaaaa"}}).error, "that video isn't in the showcase any more");
  // Noted before the guest's request, to show that it adds no call to the Hub.
  size_t calls = hubCalls();
  EXPECT_EQ(ask({{"id", id}, {"as", "anna_2"}}).error, "videos open on the PC running Ostrevane Vorn");
  EXPECT_EQ(hubCalls(), calls);
  EXPECT_EQ(opened.size(), 2u);
}
}  // namespace
}  // namespace ov::phone::creators
