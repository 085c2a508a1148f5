/*
 * Runs the gift installer against a fake Hub and a temporary mods folder, from the naming rules up
 * to the page's routes. The fixture builds one mod zip and swaps the desktop box for a recorder.
 * Tests then choose what the fake Hub answers and look at the error text, the requests it
 * received, the files on disk and the notices. Try counts and notices belong to the whole process,
 * so they are reset before and after each fixture test.
 */
#include "phone/commerce/gifts.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <thread>
#include "base/files.h"
#include "base/http.h"
#include "mod_builder.h"
#include "phone/commerce/commerce_test_util.h"
#include "phone/services.h"
#include "release_signer.h"
namespace ov::phone::commerce {
namespace {
using namespace testing;
using fakehub::Download;

struct Gifts : CommerceTest {
  std::string zipBytes;
  fs::path mods;
  struct Boxes {
    std::mutex mu;
    std::vector<std::string> shown;
  };
  // Shared with the recorder installed in SetUp. Boxes are shown from detached threads that may
  // outlast a test, and their copy of the pointer keeps the mutex and list alive.
  std::shared_ptr<Boxes> boxes = std::make_shared<Boxes>();
  std::function<void(const std::string&, const std::string&)> oldNotify;
  void SetUp() override {
    CommerceTest::SetUp();
    giftReset();
    mods = G / "mods";
    testmod::Mod m;
    fs::path p = env.dir.path() / "gift.zip";
    testmod::buildZip(p, m);
    zipBytes = *readFile(p);
    oldNotify = giftNotifyOS;
    giftNotifyOS = [b = boxes](const std::string& caption, const std::string& text) {
      std::scoped_lock l(b->mu);
      b->shown.push_back(caption + "|" + text);
    };
    // Reports are accepted by default, so a test need only set up the list and the downloads.
    hub.on("POST", "/api/gift/vorn/done", Reply::json(json::object()));
  }
  void TearDown() override {
    giftNotifyOS = oldNotify;
    giftReset();
  }
  // Size and checksum come from the real zip, so the record passes all the checks as it stands and
  // a test can spoil one field at a time.
  GiftSend gift(const std::string& id = "0123456789", const std::string& file = "FS25 Barn.zip") {
    return GiftSend{id, "Barn", file, int64_t(zipBytes.size()), testsign::sha256Hex(zipBytes)};
  }
  void serveFile(const std::string& id, Download d) { hub.on("GET", "/gift/" + id + "/download", Reply::file(std::move(d))); }
  // An empty string means the install succeeded. The "final: " prefix shows which kind of failure
  // was thrown, and GiftFinal has to be caught first because the general handler would take it
  // too.
  std::string installErr(const GiftSend& g) {
    try {
      giftInstall(mods.string(), c, g);
      return "";
    } catch (const GiftFinal& e) {
      return std::string("final: ") + e.what();
    } catch (const std::exception& e) {
      return e.what();
    }
  }
};

TEST_F(Gifts, NameRulesAndCandidates) {
  // The long names sit on either side of the limit: 115 letters plus ".zip" make 119 and pass, 116
  // make 120 and fail. The name with a NUL inside is given its length of 7, or the string would
  // end after "a".
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {{"a..b.zip", false},   {".a.zip", false},         {"_a.zip", false}, {"a.rar", false},
               {"a/b.zip", false},    {std::string(116, 'a') + ".zip", false},   {"FS25 Barn (2).ZIP", true},
               {"a.zip", true},       {std::string(115, 'a') + ".zip", true},    {std::string("a\0b.zip", 7), false}};
  for (auto& k : cases) EXPECT_EQ(giftNameSafe(k.name), k.safe) << k.name;
  auto c = giftCandidates("Barn.zip");
  ASSERT_EQ(c.size(), 10u);
  // Index 0 is the plain name and index 1 has no number; from 2 on, the index equals the number in
  // the name.
  EXPECT_EQ(c[1], "Barn-(gift).zip");
  EXPECT_EQ(c[2], "Barn-(gift 2).zip");
  EXPECT_EQ(c[9], "Barn-(gift 9).zip");
}

TEST_F(Gifts, RefusalsBeforeAnyDownload) {
  auto with = [&](auto f) {
    GiftSend g = gift();
    f(g);
    return g;
  };
  struct Case {
    GiftSend g;
    std::string error;
  } cases[] = {
      {with([](GiftSend& g) { g.id = "012345678Z"; }), "final: bad gift id"},
      {with([](GiftSend& g) { g.file = "a.rar"; }), "final: the gift's file name isn't safe to use"},
      {with([](GiftSend& g) { g.file = "QM25_Ostrevane_ModX.zip"; }), "final: a gift can't replace the Ostrevane mod"},
      {with([](GiftSend& g) { g.file = "qm25_ostrevane_mod.zip"; }), "final: a gift can't replace the Ostrevane mod"},
      {with([](GiftSend& g) { g.sha256 = "abc"; }), "final: the server didn't send a checksum"},
      {with([](GiftSend& g) { g.size = 0; }), "final: the gift is too big"},
      {with([](GiftSend& g) { g.size = 1074790401; }), "final: the gift is too big"},
  };
  for (auto& k : cases) EXPECT_EQ(installErr(k.g), k.error);
  // No request at all shows that the record's rules run before giftFetch is reached.
  EXPECT_EQ(hub.requests().size(), 0u);
  // the largest size passes the rules and goes on to the download
  GiftSend largest = with([](GiftSend& g) { g.size = 1074790400; });
  // The 404 stands in for a body of that size: getting this error proves that the size check let
  // 1074790400 through, one byte below the refused case.
  hub.on("GET", "/gift/0123456789/download", Reply::make(404, "", "text/plain"));
  EXPECT_EQ(installErr(largest), "the gift's file isn't on the server right now");
}

TEST_F(Gifts, InstallsUnderAFreeNameAndFindsItInPlace) {
  serveFile("0123456789", Download{zipBytes});
  GiftSend g = gift();
  // An uppercase checksum must work as well, since giftInstall lowers it before checking and
  // comparing.
  for (char& ch : g.sha256) ch = char(std::toupper(ch));
  // Both files differ in content from the gift, so the first two candidates are taken and the
  // third name is used.
  touch(mods / "FS25 Barn.zip", "other");
  touch(mods / "FS25 Barn-(gift).zip", "other");
  std::string path = giftInstall(mods.string(), c, g);
  EXPECT_EQ(fs::path(path).filename(), "FS25 Barn-(gift 2).zip");
  EXPECT_EQ(readDoc(path), zipBytes);
  auto seen = hub.requests("GET", "/gift/0123456789/download");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer host-token");
  // the same file in place: no second download
  EXPECT_EQ(giftInstall(mods.string(), c, g), path);
  // The search passes the two other files and matches the third by size and checksum before it
  // comes to a free name, so the count stays at one.
  EXPECT_EQ(hub.count("GET", "/gift/0123456789/download"), 1u);
}

TEST_F(Gifts, DownloadAnswersAndPartFiles) {
  // The steps below share this part file and the mods folder, so their order matters: each relies
  // on what the one before left or removed.
  const fs::path part = G / "OVOstrevaneUpdate" / "gifts" / "0123456789.part";
  hub.on("GET", "/gift/0123456789/download", Reply::make(416, "", "text/plain"));
  // Ten bytes on disk make this a resumed download; the 416 must remove them so that the next try
  // starts clean.
  touch(part, zipBytes.substr(0, 10));
  EXPECT_EQ(installErr(gift()), "the download restarted on the server - trying again");
  EXPECT_FALSE(fs::exists(part));
  hub.on("GET", "/gift/0123456789/download", Reply::make(403, "", "text/plain"));
  EXPECT_EQ(installErr(gift()), "final: the server says this account can't download it");
  hub.on("GET", "/gift/0123456789/download", Reply::make(500, "", "text/plain"));
  EXPECT_EQ(installErr(gift()), "download: HTTP 500");
  // the token goes to the Hub alone: a redirect is not followed
  hub.on("GET", "/gift/0123456789/download", Reply::redirect(hub.url() + "/elsewhere"));
  EXPECT_EQ(installErr(gift()), "download: HTTP 302");
  EXPECT_EQ(hub.count("GET", "/elsewhere"), 0u);
  // Five bytes beyond the promised size are enough to refuse the body and drop the part.
  serveFile("0123456789", Download{zipBytes + "extra"});
  EXPECT_EQ(installErr(gift()), "the server sent more than the gift's size");
  EXPECT_FALSE(fs::exists(part));
  std::string bad = zipBytes;
  // Flipping one bit keeps the length the same, so the checksum alone can tell the difference.
  bad[3] ^= 1;
  serveFile("0123456789", Download{bad});
  EXPECT_EQ(installErr(gift()), "the download was damaged (checksum) - trying again");
  // a link in place of the part file is removed, never written through
  fs::path elsewhere = env.dir.path() / "elsewhere";
  touch(elsewhere, "keep");
  // The damaged part was removed by the step before, which leaves the name free for the link.
  fs::create_symlink(elsewhere, part);
  serveFile("0123456789", Download{zipBytes});
  EXPECT_EQ(installErr(gift()), "");
  EXPECT_EQ(readDoc(elsewhere), "keep");
  // resume from what is on disk
  fs::remove(mods / "FS25 Barn.zip");
  // The installed copy had to go first, or it would be found in place and nothing requested. The
  // 100 bytes held here turn into the range "bytes=100-".
  touch(part, zipBytes.substr(0, 100));
  hub.clear();
  serveFile("0123456789", Download{zipBytes});
  EXPECT_EQ(installErr(gift()), "");
  EXPECT_EQ(hub.requests("GET", "/gift/0123456789/download")[0].header("range"), "bytes=100-");
  // not a zip
  fs::remove(mods / "FS25 Barn.zip");
  GiftSend g = gift();
  // Size and checksum fit the eight bytes of "notazip!", so the install gets as far as opening the
  // archive and fails there.
  g.size = 8;
  g.sha256 = testsign::sha256Hex("notazip!");
  serveFile("0123456789", Download{"notazip!"});
  EXPECT_EQ(installErr(g), "final: the gift isn't a mod zip");
  EXPECT_FALSE(fs::exists(part));
}

TEST_F(Gifts, PassHandlesFiveReportsAndKeepsTenNotices) {
  json send = json::array();
  // Seven gifts are offered, two more than a pass takes.
  for (int i = 0; i < 7; ++i) {
    // Ten digits and the closing NUL. Padding with zeros gives the form isGiftID accepts, such as
    // "0000000004".
    char id[11];
    std::snprintf(id, sizeof id, "%010x", i);
    send.push_back({{"id", id}, {"title", "T" + std::to_string(i)}, {"file", "G" + std::to_string(i) + ".zip"},
                    {"size", zipBytes.size()}, {"sha256", testsign::sha256Hex(zipBytes)}});
    serveFile(id, Download{zipBytes});
  }
  hub.on("GET", "/api/gift/vorn", Reply::json({{"send", send}}));
  giftTick(mods.string(), c);
  EXPECT_EQ(hub.count("POST", "/api/gift/vorn/done"), 5u);
  EXPECT_EQ(hub.requests("POST", "/api/gift/vorn/done")[0].json, (json{{"id", "0000000000"}, {"ok", true}, {"file", "G0.zip"}}));
  auto list = giftNoticeList();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].id, "0000000004");  // newest first
  // the boxes come in tasks of their own; the game does not run here
  for (int i = 0; i < 500; ++i) {
    {
      std::scoped_lock l(boxes->mu);
      // Leaves as soon as all five boxes are in; otherwise the loop gives up after 500 waits of 10
      // ms, about five seconds.
      if (boxes->shown.size() == 5) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::scoped_lock l(boxes->mu);
    ASSERT_EQ(boxes->shown.size(), 5u);
    // Each box has a thread of its own, so their order isn't fixed and the text is searched for
    // rather than read at an index.
    EXPECT_NE(std::find(boxes->shown.begin(), boxes->shown.end(),
                        "Ostrevane Vorn - a gift for you|Your gift \"T0\" is in your mods folder.\n\nStart Farming "
                        "Simulator 25 to use it."),
              boxes->shown.end());
  }
  giftTick(mods.string(), c);           // found in place, reported again
  giftTick(mods.string(), c);
  // Three passes of five make 15 notices, cut to the newest 10, which are the five gifts of the
  // last two passes.
  EXPECT_EQ(giftNoticeList().size(), 10u);
  giftMarkSeen(list[0].id);
  size_t seen = 0;
  for (auto& n : giftNoticeList()) seen += n.seen;
  EXPECT_EQ(seen, 2u);  // the same gift is listed twice
  giftMarkSeen("");
  for (auto& n : giftNoticeList()) EXPECT_TRUE(n.seen);
}

TEST_F(Gifts, WhileTheGameRunsTheNoticeSaysSoAndNoBoxComes) {
  // The listed process stands for the running game. The install goes ahead as usual; the notice
  // carries the flag and the box is held back.
  env.fake.setProcesses({{42, "FarmingSimulator2025.exe", ""}});
  serveFile("0123456789", Download{zipBytes});
  GiftSend g = gift();
  hub.on("GET", "/api/gift/vorn", Reply::json({{"send", {{{"id", g.id}, {"title", g.title}, {"file", g.file},
                                                          {"size", g.size}, {"sha256", g.sha256}}}}}));
  giftTick(mods.string(), c);
  auto list = giftNoticeList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].ok);
  EXPECT_TRUE(list[0].running);
  EXPECT_EQ(list[0].file, "FS25 Barn.zip");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a box would have been started by now
  std::scoped_lock l(boxes->mu);
  EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(Gifts, SixPassingFailuresMakeAFinalReport) {
  hub.on("GET", "/api/gift/vorn",
         Reply::json({{"send", {{{"id", "00000000aa"}, {"title", std::string(100, 't')}, {"file", "A.zip"}, {"size", 5},
                                 {"sha256", std::string(64, 'a')}}}}}));
  hub.on("GET", "/gift/00000000aa/download", Reply::make(404, "", "text/plain"));
  // Five failures stay below the limit of six, so nothing has been reported yet; the next pass
  // makes it six.
  for (int i = 0; i < 5; ++i) giftTick(mods.string(), c);
  EXPECT_EQ(hub.count("POST", "/api/gift/vorn/done"), 0u);
  giftTick(mods.string(), c);
  auto done = hub.requests("POST", "/api/gift/vorn/done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].json["err"], "the gift's file isn't on the server right now");
  auto list = giftNoticeList();
  ASSERT_EQ(list.size(), 1u);
  // The title of 100 letters is clipped to 80 characters, and the ellipsis counts as one of them.
  EXPECT_EQ(list[0].title, std::string(79, 't') + "…");
  EXPECT_FALSE(list[0].ok);
  EXPECT_EQ(giftNoticeJSON(list[0]).count("err"), 1u);
  // The page's list keeps each notice's key order.
  http::Mux mux;
  giftRoutes(mux);
  http::Request req;
  req.method = "GET";
  req.path = "/api/gifts";
  req.headers.emplace("Host", "127.0.0.1:8787");
  http::Response res;
  mux.serve(req, res);
  // The time comes from the clock, so the expected text is built with the notice's own value.
  const std::string at = std::to_string(list[0].at);
  EXPECT_EQ(res.body, R"({"notices":[{"id":"00000000aa","title":")" + list[0].title +
                          R"(","file":"","ok":false,"err":"the gift's file isn't on the server right now","running":false,"at":)" +
                          at + R"(,"seen":false}]})" + "\n");
}

// Needs no fixture, because giftNoticeJSON works on its argument alone. The cases show that an
// empty "err" drops its key, while an empty "file" is still written.
TEST(GiftNotices, KeysInTheRecordsOrder) {
  struct Case {
    GiftNotice n;
    std::string json;
  } cases[] = {
      {{"00000000aa", "Barn", "FS25 Barn.zip", true, "", false, 1700000000, false},
       R"({"id":"00000000aa","title":"Barn","file":"FS25 Barn.zip","ok":true,"running":false,"at":1700000000,"seen":false})"},
      {{"00000000bb", "Silo", "", false, "the gift is too big", true, 7, true},
       R"({"id":"00000000bb","title":"Silo","file":"","ok":false,"err":"the gift is too big","running":true,"at":7,"seen":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(giftNoticeJSON(c.n).dump(), c.json);
}

// What the loop logs when it can't get the list: what it was doing, then the Hub's
// refusal in quotes or the Hub away in the pages' words.
TEST_F(Gifts, AListThatDidNotComeSaysWhatWasAsked) {
  hub.on("GET", "/api/gift/vorn", Reply::error(404, "not here"));
  auto failure = [&](const shell::Config& with) -> std::string {
    try {
      giftTick(mods.string(), with);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  // The Hub answered with a refusal, so its words are quoted; the second half of the test covers a
  // Hub that gives no answer.
  EXPECT_EQ(failure(c), "couldn't ask the Hub for gifts: it answered \"not here\"");
  shell::Config away = c;
  away.HubURL = "http://127.0.0.1:1";
  const std::string down = failure(away);
  // Just the beginning is compared, because what follows is the connection's own error text.
  EXPECT_TRUE(down.starts_with("couldn't ask the Hub for gifts: The Hub at http://127.0.0.1:1 can't be reached. "
                               "What the connection said: Get \"http://127.0.0.1:1/api/gift/vorn\": "))
      << down;
}

TEST_F(Gifts, RoutesServeTheListSeenAndScript) {
  http::Mux mux;
  giftRoutes(mux);
  // Hands a request straight to the mux without a socket, so the body's length and the Host header
  // are filled in by hand. An Origin is sent only when a test names one.
  auto serve = [&](const std::string& method, const std::string& path, const std::string& body = "",
                   const std::string& origin = "") {
    http::Request req;
    req.method = method;
    req.path = path;
    req.body = body;
    req.contentLength = int64_t(body.size());
    req.headers.emplace("Host", "127.0.0.1:8787");
    if (!origin.empty()) req.headers.emplace("Origin", origin);
    http::Response res;
    mux.serve(req, res);
    return res;
  };
  auto r = serve("GET", "/api/gifts");
  EXPECT_EQ(r.status, 200);
  // With no notices the page gets an empty array, not null.
  EXPECT_EQ(r.body, "{\"notices\":[]}\n");
  EXPECT_EQ(r.headers.count("Cache-Control") ? r.headers.find("Cache-Control")->second : "", "no-store");
  // The seen mark changes state, so its rule refuses a GET, and also a POST whose Origin is
  // another site.
  EXPECT_EQ(serve("GET", "/api/gifts/seen").status, 403);
  EXPECT_EQ(serve("POST", "/api/gifts/seen", "{}", "http://evil.example").status, 403);
  // A body that is valid JSON but has no "id" is still answered with ok.
  r = serve("POST", "/api/gifts/seen", "[1,2]");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true}");
  // One byte over the limit of 4096 set for this route.
  EXPECT_EQ(serve("POST", "/api/gifts/seen", std::string(4097, ' ')).status, 400);
  r = serve("GET", "/giftui.js");
  EXPECT_EQ(r.status, 200);
  // The served script must name the route it posts the seen mark to, which ties the embedded file
  // to the path registered in giftRoutes.
  EXPECT_NE(r.body.find("/api/gifts/seen"), std::string::npos);
}
}  // namespace
}  // namespace ov::phone::commerce
