/*
 * Tests the "liveTV" bus kind through handleLiveTV, along with the preferences, country helpers
 * and reports behind it. BusEnv puts five known channels into the shared state, and its ask sends
 * one request and returns the reply, which field and names then read. The state is global to the
 * process, so each test resets it at its start and end. Expected orders and counts rest on those
 * five channels: two German, and one each from the US, France and Austria.
 */
#include <gtest/gtest.h>

#include <thread>
#include "livetv/health.h"

#include <cstdlib>

#include "base/error.h"
#include "base/files.h"
#include "livetv/bus_handlers.h"
#include "livetv/hub_list.h"
#include "livetv/loader.h"
#include "livetv/prefs.h"
#include "shell/shell_test_env.h"
namespace ov::livetv {
namespace {
// The home country of this test process (read once per process, like the program).
const bool kCountrySet = [] { return ::setenv("DADERURURARIZ_COUNTRY", "de", 1) == 0; }();

ltvRawChannel rc(std::string id, std::string name, std::string cc, std::vector<std::string> cats = {}) {
  ltvRawChannel c;
  c.ID = std::move(id);
  c.Name = std::move(name);
  c.Country = std::move(cc);
  c.Categories = std::move(cats);
  return c;
}

// A built channel list in the shared state, with no loader run due.
struct BusEnv {
  // Declared first, so it is destroyed last: the resets in the destructor still run inside the
  // test's own environment.
  shell::testing::ShellEnv env;
  // Tests replace this global hook with lambdas that refer to their own locals, so the destructor
  // has to put the original back.
  std::function<void(const json&, const shell::Config&)> savedPost = ltvHubReportPost;
  BusEnv(int extra = 0) {
    ltvResetForTest();
    ltvPrefsResetForTest();
    ltvReportResetForTest(nullptr);
    fs::create_directories(env.cfgDir());
    // handleLiveTV calls ltvEnsure on each accepted request; if that tried to start a load, this
    // hook would fail the test.
    ltvHook().spawn = [](std::function<void()>) { ADD_FAILURE() << "no loader run expected"; };
    auto raw = std::make_shared<ltvRaw>();
    raw->Channels = {rc("a.us", "Alpha News", "us", {"news"}), rc("b.de", "Berlin Eins", "de", {"news"}),
                     rc("c.fr", "Canal Local", "fr", {"music"}), rc("d.de", "Dresden TV", "de"),
                     rc("e.at", "Austria Eins", "at", {"kids"})};
    for (int i = 0; i < extra; ++i) raw->Channels.push_back(rc("x" + std::to_string(i) + ".zz", "Extra " + std::to_string(i), "zz"));
    raw->Countries = {{"us", "United States"}, {"de", "Germany"}, {"fr", "France"}, {"at", "Austria"}};
    for (const auto& c : raw->Channels)
      raw->Streams.push_back({c.ID, "https://cdn.example.com/" + c.ID + ".m3u8", "", "", ""});
    ltvApply(raw, std::chrono::system_clock::now(), {});
    std::scoped_lock l(ltvS().mu);
    ltvS().started = true;
  }
  ~BusEnv() {
    ltvHubReportPost = savedPost;
    ltvReportResetForTest(nullptr);
    ltvPrefsResetForTest();
    ltvResetForTest();
  }
  // Plays the part of the bus: an Error becomes the reply's text and a normal return sets OK.
  // Other exception types aren't caught here and fail the test.
  bridge::Response ask(std::vector<std::pair<std::string, std::string>> fields, bool webOff = false) {
    bridge::Request req;
    req.Kind = "liveTV";
    for (auto& [k, v] : fields) req.Fields.push_back({k, v});
    shell::Config cfg = shell::c0();
    cfg.WebOff = webOff;
    bridge::Response res;
    try {
      handleLiveTV(res, cfg, req);
      res.OK = true;
    } catch (const Error& e) {
      res.Error = e.what();
    }
    return res;
  }
};

// The marker tells a field that wasn't sent from one sent empty, a difference the health check
// test depends on.
std::string field(const bridge::Response& r, const std::string& name) {
  for (const auto& f : r.Fields)
    if (f.name == name) return f.value;
  return "<none>";
}
// Stops at the first missing number, so it relies on rows being numbered from 0 without gaps.
std::vector<std::string> names(const bridge::Response& r) {
  std::vector<std::string> out;
  for (int i = 0;; ++i) {
    std::string n = field(r, "c" + std::to_string(i) + "_name");
    if (n == "<none>") return out;
    out.push_back(n);
  }
}

TEST(LtvBus, AccessChecksComeFirst) {
  BusEnv e;
  // This request breaks both rules at once, so the message shows which check runs first.
  EXPECT_EQ(e.ask({{"as", "Guest Farm"}, {"op", "home"}}, true).Error, "Live TV only works for the game on this PC");
  EXPECT_EQ(e.ask({{"as", "host"}}, true).Error, "the in-game browser is off in Ostrevane Vorn (Settings)");
  EXPECT_EQ(e.ask({{"op", "dance"}}).Error, "unknown Live TV op");
  EXPECT_TRUE(e.ask({{"as", "host"}}).OK);
}

TEST(LtvBus, HomeFields) {
  BusEnv e;
  auto r = e.ask({});
  ASSERT_TRUE(r.OK) << r.Error;
  std::vector<std::string> got;
  for (const auto& f : r.Fields) got.push_back(f.name + "=" + f.value);
  ASSERT_GE(got.size(), 12u);
  EXPECT_EQ(got[0], "on=true");
  EXPECT_EQ(got[1], "status=ready");
  EXPECT_EQ(got[2], "free=5");
  // The time of the build changes from run to run, so only the field's name is compared.
  EXPECT_EQ(got[3].rfind("updated=", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(got.begin() + 4, got.end()),
            (std::vector<std::string>{"notice=0", "favs=0", "recent=0", "mine=0", "sources=0", "country=DE",
                                      "countryName=Germany", "cat0_id=news", "cat0_name=News", "cat0_n=2",
                                      "cat1_id=kids", "cat1_name=Kids", "cat1_n=1", "cat2_id=music",
                                      "cat2_name=Music", "cat2_n=1", "cats=3"}));
}

// Uses the bare environment, since BusEnv would already supply a finished list. The hook drops the
// load job, which holds the status at "loading".
TEST(LtvBus, FreshInstallationHome) {
  shell::testing::ShellEnv env;
  ltvResetForTest();
  ltvPrefsResetForTest();
  ltvHook().spawn = [](std::function<void()>) {};  // the load stays under way
  bridge::Request req;
  bridge::Response r;
  handleLiveTV(r, shell::c0(), req);
  EXPECT_EQ(field(r, "status"), "loading");
  EXPECT_EQ(field(r, "notice"), "0");
  EXPECT_EQ(field(r, "favs"), "0");
  EXPECT_EQ(field(r, "cats"), "0");
  EXPECT_EQ(field(r, "updated"), "<none>");
  {
    std::scoped_lock l(ltvS().mu);
    // The dropped job will never clear this flag, so the test does it by hand before the reset.
    ltvS().loading = false;
  }
  ltvResetForTest();
}

TEST(LtvBus, ListOrderFiltersAndPaging) {
  BusEnv e;
  // Home country first, then the others by country name, order kept within one.
  auto r = e.ask({{"op", "list"}});
  EXPECT_EQ(names(r), (std::vector<std::string>{"Berlin Eins", "Dresden TV", "Austria Eins", "Canal Local",
                                                "Alpha News"}));
  EXPECT_EQ(field(r, "total"), "5");
  // The bytes C2 B7 are a middle dot in UTF-8. A channel without a category, like the next one,
  // shows the country alone.
  EXPECT_EQ(field(r, "c0_sub"), "Germany \xC2\xB7 News");
  EXPECT_EQ(field(r, "c1_sub"), "Germany");
  EXPECT_EQ(field(r, "c0_grp"), "Germany");
  EXPECT_EQ(field(r, "c0_key"), ltvFreeKey("b.de"));
  // A filter that isn't valid acts as no filter: "4k", 25 letters or the country "usa" all give
  // the five channels. The search ignores case and outer blanks. An offset past the end gives no
  // rows but keeps the total at 5, and a negative one starts at the first row.
  struct Case {
    std::vector<std::pair<std::string, std::string>> req;
    std::vector<std::string> want;
    const char* total;
  } cases[] = {
      {{{"cat", "News"}}, {"Berlin Eins", "Alpha News"}, "2"},
      {{{"cat", "4k"}}, {"Berlin Eins", "Dresden TV", "Austria Eins", "Canal Local", "Alpha News"}, "5"},
      {{{"cat", std::string(25, 'n')}}, {"Berlin Eins", "Dresden TV", "Austria Eins", "Canal Local", "Alpha News"}, "5"},
      {{{"cc", "usa"}}, {"Berlin Eins", "Dresden TV", "Austria Eins", "Canal Local", "Alpha News"}, "5"},
      {{{"cc", "us"}}, {"Alpha News"}, "1"},
      {{{"q", "  EINS "}}, {"Berlin Eins", "Austria Eins"}, "2"},
      {{{"off", "3"}, {"n", "1"}}, {"Canal Local"}, "5"},
      {{{"off", "9"}}, {}, "5"},
      {{{"off", "-5"}, {"n", "2"}}, {"Berlin Eins", "Dresden TV"}, "5"},
      {{{"off", "x"}, {"n", "y"}}, {"Berlin Eins", "Dresden TV", "Austria Eins", "Canal Local", "Alpha News"}, "5"},
  };
  for (auto& c : cases) {
    c.req.push_back({"op", "list"});
    auto res = e.ask(c.req);
    EXPECT_EQ(names(res), c.want) << c.req[0].first << "=" << c.req[0].second;
    EXPECT_EQ(field(res, "total"), c.total) << c.req[0].first;
  }
  // The reply repeats the offset as it was sent, although the rows begin at the first channel.
  EXPECT_EQ(field(e.ask({{"op", "list"}, {"off", "-5"}}), "off"), "-5");
  EXPECT_EQ(field(e.ask({{"op", "list"}, {"off", "3"}, {"n", "1"}}), "n"), "1");
}

TEST(LtvBus, PageSizes) {
  // 5 + 60 = 65 channels, more than the largest page, so the row count depends on the page size
  // alone. 50 is the last size accepted.
  BusEnv e(60);
  for (auto [n, rows] : std::vector<std::pair<const char*, const char*>>{{"0", "30"}, {"500", "30"}, {"50", "50"}, {"7", "7"}})
    EXPECT_EQ(field(e.ask({{"op", "list"}, {"n", n}}), "n"), rows) << n;
}

TEST(LtvBus, Favourites) {
  BusEnv e;
  const std::string a = ltvFreeKey("a.us"), c = ltvFreeKey("c.fr");
  EXPECT_EQ(field(e.ask({{"op", "fav"}, {"key", a}, {"on", "1"}}), "fav"), "true");
  EXPECT_EQ(field(e.ask({{"op", "fav"}, {"key", c}, {"on", "true"}}), "fav"), "true");
  // The key has the right form but no channel behind it. It is stored all the same, and the
  // favourites view below leaves it out of both rows and total.
  EXPECT_EQ(field(e.ask({{"op", "fav"}, {"key", "f0000000000"}, {"on", "1"}}), "fav"), "true");  // gone channel
  auto r = e.ask({{"op", "list"}, {"view", "fav"}});
  // Favourites come in the order they were added; the normal list would put Canal Local ahead of
  // Alpha News.
  EXPECT_EQ(names(r), (std::vector<std::string>{"Alpha News", "Canal Local"}));
  EXPECT_EQ(field(r, "total"), "2");
  EXPECT_EQ(field(r, "c0_fav"), "1");
  // Only "1" and "true" mean on, so "yes" removes the favourite.
  EXPECT_EQ(field(e.ask({{"op", "fav"}, {"key", a}, {"on", "yes"}}), "fav"), "false");
  EXPECT_EQ(e.ask({{"op", "fav"}, {"key", a + "0"}, {"on", "1"}}).Error, "bad channel");
  // The file: indented by one blank.
  auto text = readFile(ltvPrefsPath()).value_or("");
  EXPECT_NE(text.find("\n \"favs\": ["), std::string::npos) << text;
}

TEST(LtvPrefs, FavouriteCapAndRecent) {
  BusEnv e;
  for (int i = 0; i < 200; ++i) {
    // One letter, ten hex digits and the closing zero fill the 12 bytes exactly.
    char key[12];
    std::snprintf(key, sizeof key, "f%010x", i);
    ltvSetFav(key, true);
  }
  // The list is full at 200, so the 201st is turned down without an error and the reply says
  // "false".
  EXPECT_EQ(field(e.ask({{"op", "fav"}, {"key", "fabcdefabcd"}, {"on", "1"}}), "fav"), "false");
  EXPECT_EQ(ltvPrefsGet().Favs.size(), 200u);
  // An existing one moves to the end.
  ltvSetFav("f0000000000", true);
  // This key was added first, so finding it at the back shows that it moved; the list still holds
  // 200.
  EXPECT_EQ(ltvPrefsGet().Favs.back(), "f0000000000");

  for (int i = 0; i < 25; ++i) {
    char key[12];
    std::snprintf(key, sizeof key, "m%010x", i);
    ltvPushRecent(key);
  }
  auto rec = ltvPrefsGet().Recent;
  ASSERT_EQ(rec.size(), 20u);
  // The newest comes first: the last push was i = 24, which is 18 in hex. Of the 25 pushed, the
  // five oldest have dropped out.
  EXPECT_EQ(rec.front(), "m0000000018");
  // Hex 10 is i = 16, which is still among the 20 kept, so it moves to the front and the size
  // stays the same.
  ltvPushRecent("m0000000010");
  rec = ltvPrefsGet().Recent;
  EXPECT_EQ(rec.front(), "m0000000010");
  EXPECT_EQ(rec.size(), 20u);
  EXPECT_EQ(std::count(rec.begin(), rec.end(), "m0000000010"), 1);
  // Watching the first one again does not rewrite the file.
  fs::remove(ltvPrefsPath());
  ltvPushRecent("m0000000010");
  // With the file deleted beforehand, any write would show up as a new file.
  EXPECT_FALSE(fileExists(ltvPrefsPath()));
  ltvPushRecent("bad");
  EXPECT_EQ(ltvPrefsGet().Recent.front(), "m0000000010");
  // Read back after a restart.
  ltvPushRecent("m0000000011");
  // Dropping the copy in memory makes the next read come from the file.
  ltvPrefsResetForTest();
  EXPECT_EQ(ltvPrefsGet().Recent.front(), "m0000000011");
  EXPECT_EQ(ltvPrefsGet().Favs.size(), 200u);
}

TEST(LtvPrefs, DamagedFileKeepsWhatDecodes) {
  shell::testing::ShellEnv env;
  fs::create_directories(env.cfgDir());
  // The reset comes before the file is written, so that the next ltvPrefsGet reads it instead of
  // using values already in memory.
  ltvPrefsResetForTest();
  writeFileAtomic(ltvPrefsPath(), R"({"favs":["f0000000001",5],"recent":"x","noticeSeen":true,"reported":{"a|b":1,"c":"x"}})");
  auto p = ltvPrefsGet();
  // Each part is judged by itself: the number 5 is dropped from the favourites, a "recent" that
  // isn't a list becomes empty, and of the two marks only the one with a number stays.
  EXPECT_EQ(p.Favs, std::vector<std::string>{"f0000000001"});
  EXPECT_TRUE(p.Recent.empty());
  EXPECT_TRUE(p.NoticeSeen);
  EXPECT_EQ(p.Reported.size(), 1u);
  ltvPrefsResetForTest();
}

TEST(LtvBus, SeenCheckAndReport) {
  BusEnv e;
  EXPECT_EQ(field(e.ask({{"op", "seen"}}), "notice"), "1");
  EXPECT_EQ(field(e.ask({}), "notice"), "1");
  EXPECT_EQ(e.ask({{"op", "check"}, {"key", "f0000000000"}}).Error, "that channel isn't in the list any more");
  auto r = e.ask({{"op", "check"}, {"key", ltvFreeKey("a.us")}});
  EXPECT_TRUE(r.OK);
  // Sent but empty: the reply holds the health known before the probe began, and this channel had
  // none yet.
  EXPECT_EQ(field(r, "health"), "");
  // the check runs on in the background: let it end before the next test resets the hooks it reads
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The time limit makes a probe that never finishes fail the check below instead of hanging the
  // test run.
  while (ltvHealthOf(ltvFreeKey("a.us")) != "offline" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ltvHealthOf(ltvFreeKey("a.us")), "offline");  // no such stream host
  EXPECT_EQ(e.ask({{"op", "report"}, {"key", "f0000000000"}, {"reason", "notworking"}}).Error,
            "that channel isn't in the list any more");
  EXPECT_EQ(e.ask({{"op", "report"}, {"key", ltvFreeKey("a.us")}, {"reason", "meh"}}).Error, "pick a reason");
}

TEST(LtvCountry, FromLocaleAndNames) {
  // The region is found past a script part, as in "zh-Hans-CN", and without the encoding or "@"
  // suffix. A numeric region such as 419 or a bare language gives nothing.
  struct Case {
    const char* loc;
    const char* cc;
  } cases[] = {{"en-US", "US"}, {"de_DE.UTF-8", "DE"}, {"zh-Hans-CN", "CN"}, {"en", ""}, {"es-419", ""},
               {"sr_RS@latin", "RS"}, {"", ""}, {"de", ""}};
  for (const auto& c : cases) EXPECT_EQ(ltvCountryFromLocale(c.loc), c.cc) << c.loc;
  EXPECT_EQ(ltvCountry(), "DE");
  EXPECT_EQ(ltvCountryName(""), "Other");
  EXPECT_EQ(ltvCountryName("UK"), "United Kingdom");
  // A code without a known name is shown as it is.
  EXPECT_EQ(ltvCountryName("QQ"), "QQ");
  // Input is trimmed, and a bad character empties the whole result instead of being cut out. "usa"
  // is a valid category id but not a country, which needs two letters.
  struct Clean {
    const char* in;
    const char* id;
    const char* cc;
  } clean[] = {{" News ", "news", ""}, {"us", "us", "US"}, {"4k", "", ""}, {"usa", "usa", ""}, {"a_b-c", "a_b-c", ""},
               {"É", "", ""}};
  for (const auto& c : clean) {
    EXPECT_EQ(ltvCleanID(c.in), c.id) << c.in;
    EXPECT_EQ(ltvCleanCC(c.in), c.cc) << c.in;
  }
  // 24 characters are the longest id accepted; one more gives an empty result.
  EXPECT_EQ(ltvCleanID(std::string(24, 'a')), std::string(24, 'a'));
  EXPECT_EQ(ltvCleanID(std::string(25, 'a')), "");
}

TEST(LtvReport, LimitsAndMarks) {
  BusEnv e;
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'900'000'000));
  // The clock lambda refers to the local variable, so adding to "now" further down moves the time
  // the report limits see.
  ltvReportResetForTest([&] { return now; });
  std::vector<json> sent;
  ltvHubReportPost = [&](const json& j, const shell::Config&) { sent.push_back(j); };
  shell::Config cfg = shell::emptyConfig();
  ltvChannel mine;
  mine.Mine = true;
  // The inner catch checks the wording and throws again, because EXPECT_THROW has to see the
  // exception leave the statement.
  EXPECT_THROW(
      try { ltvReport(mine, "", cfg); } catch (const Error& err) {
        EXPECT_STREQ(err.what(), "your own channels aren't reported: they never leave this PC");
        throw;
      },
      Error);
  // Gives the error text, or an empty string when the report was accepted, whether or not anything
  // was sent.
  auto fail = [&](const ltvChannel& c, const char* why) {
    try {
      ltvReport(c, why, cfg);
    } catch (const Error& err) {
      return std::string(err.what());
    }
    return std::string();
  };
  ltvChannel a = *ltvChan(ltvFreeKey("a.us"));
  // The reason is checked before the sign-in: this config has no login yet, but the message is
  // about the reason.
  EXPECT_EQ(fail(a, "x"), "pick a reason");
  EXPECT_EQ(fail(a, "notworking"), "sign in to the Ostrevane Hub in Ostrevane Vorn to report a channel");
  cfg.HubURL = "http://127.0.0.1:9";
  cfg.HubToken = "tok";
  cfg.HubFor = cfg.HubURL;
  EXPECT_EQ(fail(a, "notworking"), "");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"channel", "a.us"}, {"name", "Alpha News"}, {"reason", "notworking"},
                           {"host", "cdn.example.com"}, {"country", "US"}}));
  // A repeat within a day: success, nothing sent; another reason is sent.
  EXPECT_EQ(fail(a, "notworking"), "");
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(fail(a, "notallowed"), "");
  EXPECT_EQ(sent.size(), 2u);
  ltvChannel none;
  none.Key = "f0000000009";
  none.ID = "n.us";
  EXPECT_EQ(fail(none, "inappropriate"), "");
  // A channel without streams has no address to take a host from, so the field is sent empty.
  EXPECT_EQ(sent.back()["host"], "");
  // Repeats count towards the limit though nothing is sent. Four reports were accepted above and
  // these six make ten, so the eleventh is refused. The earlier refusals for a bad reason or a
  // missing sign-in didn't count.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fail(a, "notworking"), "") << i;
  EXPECT_EQ(fail(a, "notworking"), "that's a lot of reports: try again in a while");
  now += std::chrono::hours(1);
  EXPECT_EQ(fail(a, "notworking"), "");
  // Marks older than 30 days leave the file at the next report.
  now += std::chrono::hours(24 * 31);
  EXPECT_EQ(fail(none, "notworking"), "");
  auto marks = ltvPrefsGet().Reported;
  // The clock moved 31 days, so the marks made before are past the limit and only the new one is
  // left, stored as channel key, bar and reason.
  EXPECT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks.begin()->first, "f0000000009|notworking");
  // A failing post still counts as made.
  ltvHubReportPost = [&](const json&, const shell::Config&) { throw Error("hub down"); };
  EXPECT_EQ(fail(a, "notallowed"), "hub down");
  // The post hook still throws, so an empty result shows that the second try was taken as a repeat
  // and never reached it.
  EXPECT_EQ(fail(a, "notallowed"), "");
}
}  // namespace
}  // namespace ov::livetv
