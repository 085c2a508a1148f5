/*
 * Runs the video code against a fake archive server and a temporary game folder. The text helpers
 * are checked on tables of inputs, while searches and downloads go through real HTTP requests
 * whose paths, queries and counts the server remembers. Download tests also read the shared
 * records and look on disk for the finished and the part file. Slow or stalling replies hold a
 * download open long enough to see its progress, its time limit and the sharing between requests.
 */
#include "bridge/videos.h"
#include <gtest/gtest.h>
#include <future>
#include <thread>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/files.h"
#include "base/image.h"
#include "bridge/bridge_test_env.h"
#include "bridge/bus_state.h"
#include "bridge/services.h"
#include "fake_hub.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::bridge {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;
using namespace std::chrono_literals;

// The blocked cases cover underscores, capitals and hits inside a longer word, such as "Japan" and
// "Sexton".
TEST(VideoText, BlockListAndValueForms) {
  struct B {
    const char* text;
    bool blocked;
  } bs[] = {
      {"Popeye the Sailor", false},   {"Jungle_Jitters_1938", true}, {"Visit Japan today", true},
      {"SAVAGE planet", true},        {"Sap, Mr. Jap", true},        {"pingo_pongo", true},
      {"The Sexton's cat", true},     {"Betty Boop", false},         {"", false},
  };
  for (auto& b : bs) EXPECT_EQ(blockedVideo(b.text), b.blocked) << b.text;

  // 1942.5 rounds up and -2.4 towards zero. Lists give their first element, even a number, and
  // types without a text form give "".
  struct S {
    json v;
    const char* want;
  } ss[] = {{"text", "text"}, {1942, "1942"},     {1942.5, "1943"},   {-2.4, "-2"},       {json::array({"a", "b"}), "a"},
            {json::array(), ""}, {nullptr, ""}, {true, ""},         {json::object(), ""}, {json::array({7}), "7"}};
  for (auto& s : ss) EXPECT_EQ(str(s.v), s.want) << s.v.dump();

  // "1:xx" isn't a clock time and falls back to its leading 1; "-5" has no leading digit and gives
  // 0.
  struct R {
    const char* in;
    int64_t want;
  } rs[] = {{"1:02:30", 62}, {"7:45", 7}, {"12", 12}, {"", 0}, {" 90 min", 90}, {"abc", 0}, {"1:xx", 1}, {"-5", 0}};
  for (auto& r : rs) EXPECT_EQ(runtimeMinutes(r.in), r.want) << r.in;

  // The bytes of the accented letters and the signs are all dropped, which leaves nothing and so
  // the stand-by name.
  EXPECT_EQ(safeName("\xC3\xA9\xC3\xA9/\\:*"), "video");
  EXPECT_EQ(safeName("  Steamboat: Willie (1928)! "), "Steamboat Willie 1928");
  EXPECT_EQ(safeName(std::string(70, 'a')), std::string(60, 'a'));
}

TEST(VideoText, SearchTextKeepsTheUserInOneGroup) {
  EXPECT_EQ(searchText("  "), std::string(kVideoFilter));
  EXPECT_EQ(searchText("popeye"), "(popeye) AND " + std::string(kVideoFilter));
  // A query that tries to close the group and widen the filter stays inside it.
  EXPECT_EQ(searchText("x) OR (mediatype:texts"), "(x\\) OR \\(mediatype\\:texts) AND " + std::string(kVideoFilter));
}

// Makes a valid picture by way of the app's own PNG writer and returns the file's bytes. Each call
// writes over the same t.png in dir.
std::string pngBytes(const fs::path& dir, int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  // Four bytes a pixel, all set to the same value; the tests look at the size, not the colours.
  p.rgba.assign(size_t(w) * h * 4, 200);
  fs::path f = dir / "t.png";
  shell::writePNG(f, p);
  return readFile(f).value_or("");
}

// Gives each test its own environment, server, settings and folders. G is the game's folder and V
// the one inside which the thumbs folder is made.
struct VideoTest : ::testing::Test {
  testing::BridgeEnv env;
  FakeHub peer;
  shell::Config c = shell::defaultConfig();
  fs::path G, V;
  void SetUp() override {
    G = env.useGame();
    V = shell::vornFolder(G);
    fs::create_directories(V);
  }
  // Returns a copy taken under the bus lock, so a test can check it while a download goes on
  // changing the record.
  std::optional<Download> record(const std::string& id) {
    auto& b = busShared();
    std::scoped_lock l(b.mu);
    auto it = b.downloads.find(id);
    if (it == b.downloads.end()) return std::nullopt;
    return it->second;
  }
  // Shows whether a retry or a second request gave the video another place in the list.
  size_t orderCount(const std::string& id) {
    auto& b = busShared();
    std::scoped_lock l(b.mu);
    return size_t(std::count(b.downloadOrder.begin(), b.downloadOrder.end(), id));
  }
  // Registers the metadata reply of one video. The title is JSON so that a test can also pass a
  // list.
  void meta(const std::string& id, const json& files, const json& title = "Some Title") {
    peer.on("GET", "/metadata/" + id, Reply::json({{"files", files}, {"metadata", {{"title", title}}}}));
  }
  bool logged(const std::string& s) {
    std::scoped_lock l(shell::state().mu);
    for (const auto& line : shell::state().log)
      if (line.find(s) != std::string::npos) return true;
    return false;
  }
};

TEST_F(VideoTest, SearchSendsTheQueryAndKeepsTwelveUnblockedWithThumbs) {
  json docs = json::array();
  // The first two entries must be dropped: one for its title, whose underscore hides a blocked
  // phrase, and one for its empty identifier.
  docs.push_back({{"identifier", "blocked_one"}, {"title", "Jungle_Jitters"}});
  docs.push_back({{"identifier", ""}, {"title", "no id"}});
  // Holds the forms a field can take: a list as identifier, numbers as title and year, and a clock
  // time.
  docs.push_back({{"identifier", json::array({"listed"})}, {"title", 42}, {"year", 1942}, {"runtime", "1:02:30"}});
  docs.push_back({{"identifier", "nothumb"}, {"title", std::string(81, 't')}, {"year", nullptr}, {"runtime", "abc"}});
  // Two entries are kept before these, so v0 to v9 fill the other ten places and v9 is the last
  // item.
  for (int i = 0; i < 30; ++i) docs.push_back({{"identifier", "v" + std::to_string(i)}, {"title", "Cartoon " + std::to_string(i)}});
  peer.on("GET", "/advancedsearch.php", Reply::json({{"response", {{"docs", docs}}}}));
  const std::string png = pngBytes(env.dir.path(), 4, 3);
  // Answers the thumbnail requests that have no reply of their own; "nothumb" gets a 404 instead.
  peer.fallback(Reply::make(200, png, "image/png"));
  peer.on("GET", "/services/img/nothumb", Reply::make(404, "no", "text/plain"));

  auto items = videoSearch(V, "popeye) OR (x", c, peer.url());
  ASSERT_EQ(items.size(), 12u);
  auto seen = peer.requests("GET", "/advancedsearch.php").back();
  EXPECT_EQ(seen.query("q"), "(popeye\\) OR \\(x) AND " + std::string(kVideoFilter));
  EXPECT_EQ(seen.query("rows"), "30");
  EXPECT_EQ(seen.query("output"), "json");
  EXPECT_EQ(seen.query("sort[]"), "downloads desc");
  EXPECT_EQ(seen.header("accept"), "application/json");
  EXPECT_NE(seen.target.find("fl%5B%5D=identifier&fl%5B%5D=title&fl%5B%5D=year&fl%5B%5D=runtime&fl%5B%5D=downloads&output=json&q="),
            std::string::npos)
      << seen.target;

  EXPECT_EQ(items[0].id, "listed");
  EXPECT_EQ(items[0].title, "42");
  EXPECT_EQ(items[0].year, "1942");
  EXPECT_EQ(items[0].minutes, 62);
  EXPECT_EQ(items[0].thumb, "thumbs/thumb_listed.png");
  // 81 letters are clipped to 80 characters: 79 letters and the ellipsis.
  EXPECT_EQ(items[1].title, std::string(79, 't') + "\u2026");
  EXPECT_EQ(items[1].thumb, "");  // its picture failed: silently none
  EXPECT_EQ(items[11].id, "v9");
  EXPECT_EQ(items[11].thumb, "thumbs/thumb_v9.png");
  auto pic = decodePicture(readFile(V / "thumbs" / "thumb_v9.png").value_or(""));
  EXPECT_EQ(pic.width, 4);
  EXPECT_TRUE(logged("video search \"popeye) OR (x\": 12 results"));

  // A second search reuses the thumbnails on disk.
  const size_t imgs = peer.requests().size();
  videoSearch(V, "", c, peer.url());
  EXPECT_EQ(peer.requests("GET", "/advancedsearch.php").back().query("q"), std::string(kVideoFilter));
  EXPECT_EQ(peer.requests().size(), imgs + 1 + 1);  // the search and the one thumb that failed before
}

TEST_F(VideoTest, SearchRefusals) {
  c.VideoOn = false;
  try {
    videoSearch(V, "x", c, peer.url());
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Tollivue Online is off in Ostrevane Vorn");
  }
  // The refusal has to come before anything is sent.
  EXPECT_EQ(peer.requests().size(), 0u);
  c.VideoOn = true;
  // In turn: no JSON, docs that aren't a list, a list at the top, and a null response. The first
  // throws the JSON library's own error, so the check takes any std::exception.
  for (std::string body : {"not json", "{\"response\": {\"docs\": 5}}", "[]", "{\"response\": null}"}) {
    peer.on("GET", "/advancedsearch.php", Reply::make(200, body, "application/json"));
    EXPECT_THROW(videoSearch(V, "x", c, peer.url()), std::exception) << body;
  }
  // The number, the null and the text in the list are skipped; the single object is kept.
  peer.on("GET", "/advancedsearch.php", Reply::json({{"response", {{"docs", {1, nullptr, "x", {{"identifier", 5}}}}}}}));
  auto items = videoSearch(V, "x", c, peer.url());
  ASSERT_EQ(items.size(), 1u);  // the number 5 as an identifier reads "5"
  EXPECT_EQ(items[0].id, "5");
}

TEST_F(VideoTest, SizeChoice) {
  const int64_t MiB = 1 << 20;
  // The cases cover a limit that rules out the larger copy, one that lets it in despite its
  // capital ending, 0 as no limit, a size that can't be read, and no .ogv copy at all.
  struct C {
    std::vector<std::pair<const char*, int64_t>> files;  // name, listed size (-1: "abc")
    int64_t maxMB;
    const char* want;  // the file fetched, or the error
  } cs[] = {
      {{{"small.ogv", 120 * MiB}, {"big.OGV", 480 * MiB}, {"huge.mp4", MiB}}, 300, "small.ogv"},
      {{{"small.ogv", 120 * MiB}, {"big.OGV", 480 * MiB}}, 500, "big.OGV"},
      {{{"big.ogv", 480 * MiB}}, 300, "no game-playable copy (.ogv) under 300 MB"},
      {{{"big.ogv", 480 * MiB}}, 0, "big.ogv"},
      {{{"odd.ogv", -1}}, 300, "odd.ogv"},
      {{{"clip.mp4", 10}}, 300, "no game-playable copy (.ogv) under 300 MB"},
  };
  int n = 0;
  for (auto& cs1 : cs) {
    const std::string id = "size" + std::to_string(n++);
    json files = json::array();
    for (auto& [name, size] : cs1.files)
      files.push_back({{"name", name}, {"format", "x"}, {"size", size < 0 ? std::string("abc") : std::to_string(size)}});
    // The id in the title gives each case its own file name. With a shared name, a later case
    // would find the earlier file and download nothing.
    meta(id, files, "Title " + id);
    for (auto& [name, size] : cs1.files) peer.on("GET", "/download/" + id + "/" + name, Reply::make(200, "video-bytes", "video/ogg"));
    c.VideoMaxMB = cs1.maxMB;
    std::string got;
    try {
      got = videoGet(G, id, "", c, peer.url());
    } catch (const Error& e) {
      // want holds either a file name or an error text, so a case that throws is compared here and
      // skips the download checks.
      EXPECT_EQ(std::string(e.what()), cs1.want) << id;
      continue;
    }
    EXPECT_EQ(got, "Internet Archive - Title " + id + ".ogv") << id;
    // Counts the downloads as well as checking their path, so fetching a second copy would fail
    // the test.
    size_t fetched = 0;
    for (auto& s : peer.requests())
      if (s.path.rfind("/download/" + id + "/", 0) == 0) {
        EXPECT_EQ(s.path, "/download/" + id + "/" + cs1.want) << id;
        ++fetched;
      }
    EXPECT_EQ(fetched, 1u) << id;
  }
}

TEST_F(VideoTest, DownloadRecordPictureAndAnExistingFile) {
  // The space in the file name has to survive the URL, and the title comes as a list with a slash
  // in it.
  meta("ep1", json::array({{{"name", "ep 1.ogv"}, {"size", "4000"}}}), json::array({"Episode/One"}));
  fakehub::Download d;
  d.content = std::string(4000, 'v');
  d.chunk = 500;
  d.pace = 150ms;  // eight drips over about a second
  peer.on("GET", "/download/ep1/ep 1.ogv", Reply::file(d));
  peer.on("GET", "/services/img/ep1", Reply::make(200, pngBytes(env.dir.path(), 5, 5), "image/png"));

  // Runs on another thread so that the record can be watched while the download is going on.
  auto fut = std::async(std::launch::async, [&] { return videoGet(G, "ep1", "", c, peer.url()); });
  // While the server pauses, the record shows the part received.
  bool midway = false;
  // Polls for up to about two seconds. Progress is reported no sooner than 300 ms after the
  // reply's head, so the first rounds may still see 0.
  for (int i = 0; i < 100 && !midway; ++i) {
    std::this_thread::sleep_for(20ms);
    auto r = record("ep1");
    midway = r && r->state == "downloading" && r->progress > 0 && r->progress < 1;
  }
  EXPECT_TRUE(midway);
  const std::string name = fut.get();
  EXPECT_EQ(name, "Internet Archive - EpisodeOne.ogv");
  const fs::path videos = shell::modDataFolder(G) / "videos";
  EXPECT_EQ(readFile(videos / name).value_or(""), d.content);
  EXPECT_TRUE(fs::exists(videos / "Internet Archive - EpisodeOne.png"));
  auto r = record("ep1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, "done");
  EXPECT_EQ(r->progress, 1);
  EXPECT_EQ(r->file, name);
  // The record keeps the title as it was, slash included; only the file name is stripped.
  EXPECT_EQ(r->title, "Episode/One");
  // The size is logged in whole MiB, so 4000 bytes show as 0.
  EXPECT_TRUE(logged("downloading \"Episode/One\" (0 MB)"));
  EXPECT_TRUE(logged("downloaded \"Episode/One\""));

  // The file is there: answered at once, no download, no new record.
  meta("ep2", json::array({{{"name", "a.ogv"}, {"size", "10"}}}), "EpisodeOne");
  EXPECT_EQ(videoGet(G, "ep2", "", c, peer.url()), name);
  EXPECT_FALSE(record("ep2"));
  for (auto& s : peer.requests()) EXPECT_EQ(s.path.rfind("/download/ep2", 0), std::string::npos);
}

TEST_F(VideoTest, FailuresKeepARecordAndNoPartFile) {
  const fs::path videos = shell::modDataFolder(G) / "videos";
  // The listed size is 100 bytes, which puts the cap at 1048676. The first body has 1048776 bytes,
  // 100 too many; the second case fails by its status.
  struct C {
    const char* id;
    Reply reply;
    const char* error;
  } cs[] = {
      {"toobig", Reply::make(200, std::string((1 << 20) + 200, 'x'), "video/ogg"), "the download is bigger than it said"},
      {"gone", Reply::make(404, "nope", "text/plain"), "HTTP 404"},
  };
  for (auto& k : cs) {
    meta(k.id, json::array({{{"name", "f.ogv"}, {"size", "100"}}}), k.id);
    peer.on("GET", std::string("/download/") + k.id + "/f.ogv", k.reply);
    try {
      videoGet(G, k.id, "", c, peer.url());
      ADD_FAILURE() << k.id;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), k.error) << k.id;
    }
    // The failed record stays, with the same text as the error thrown.
    auto r = record(k.id);
    ASSERT_TRUE(r) << k.id;
    EXPECT_EQ(r->state, "failed");
    EXPECT_EQ(r->error, k.error);
    EXPECT_FALSE(fs::exists(videos / ("Internet Archive - " + std::string(k.id) + ".ogv")));
    EXPECT_FALSE(fs::exists(videos / ("Internet Archive - " + std::string(k.id) + ".ogv.part"))) << k.id;
  }

  // The stall watchdog (short here) ends a download that stops sending: without it the
  // download would go on after the stall and succeed.
  fakehub::Download d;
  d.content = std::string(3000, 's');
  d.stallAfter = 1000;
  d.stall = 3s;
  meta("stall", json::array({{{"name", "f.ogv"}, {"size", "3000"}}}), "stall");
  peer.on("GET", "/download/stall/f.ogv", Reply::file(d));
  // The error comes from the HTTP layer and is passed on as it is, so only its base type is
  // checked.
  EXPECT_THROW(videoGet(G, "stall", "", c, peer.url(), 300ms), std::exception);
  EXPECT_EQ(record("stall")->state, "failed");
  EXPECT_FALSE(fs::exists(videos / "Internet Archive - stall.ogv.part"));

  // A failed video is fetched again from the start by the next request, in the same record.
  peer.on("GET", "/download/gone/f.ogv", Reply::make(200, "ok now", "video/ogg"));
  EXPECT_EQ(videoGet(G, "gone", "", c, peer.url()), "Internet Archive - gone.ogv");
  EXPECT_EQ(record("gone")->state, "done");
  EXPECT_EQ(record("gone")->error, "");
  // The failed try and the good one share a single place in the order.
  EXPECT_EQ(orderCount("gone"), 1u);
}

TEST_F(VideoTest, AVideoLargerThanAPageIsWhole) {
  // 21 MiB, far more than one piece of data, and the listed size matches exactly, so the file's
  // length shows whether anything was lost.
  const std::string big(21 << 20, 'b');
  meta("long", json::array({{{"name", "l.ogv"}, {"size", std::to_string(big.size())}}}), "Long");
  peer.on("GET", "/download/long/l.ogv", Reply::make(200, big, "video/ogg"));
  const std::string name = videoGet(G, "long", "", c, peer.url());
  EXPECT_EQ(fs::file_size(shell::modDataFolder(G) / "videos" / name), big.size());
}

TEST_F(VideoTest, OneDownloadPerVideo) {
  // The server pauses for 600 ms after 100 bytes, which keeps the first download running while the
  // second request arrives.
  fakehub::Download d;
  d.content = std::string(2000, 'o');
  d.stallAfter = 100;
  d.stall = 600ms;
  meta("once", json::array({{{"name", "f.ogv"}, {"size", "2000"}}}), "Once");
  peer.on("GET", "/download/once/f.ogv", Reply::file(d));
  auto a = std::async(std::launch::async, [&] { return videoGet(G, "once", "", c, peer.url()); });
  // Waits until the first download has reached the server; only then is the second request sure to
  // find it under way.
  ASSERT_TRUE(peer.waitCount("GET", "/download/once/f.ogv", 1));
  auto b = std::async(std::launch::async, [&] { return videoGet(G, "once", "", c, peer.url()); });
  EXPECT_EQ(a.get(), "Internet Archive - Once.ogv");
  EXPECT_EQ(b.get(), "Internet Archive - Once.ogv");
  // Both requests got the file name, yet the server was asked for the video once.
  EXPECT_EQ(peer.count("GET", "/download/once/f.ogv"), 1u);
  EXPECT_EQ(orderCount("once"), 1u);
}

TEST_F(VideoTest, GetRefusals) {
  // In order: switched off, no id, a blocked id and a blocked title. The id "fine" shows that the
  // title alone is enough to refuse.
  struct C {
    bool on;
    const char* id;
    const char* title;
    const char* error;
  } cs[] = {
      {false, "x", "", "Tollivue Online is off in Ostrevane Vorn"},
      {true, "", "t", "no video picked"},
      {true, "reefer_madness", "", "that video isn't available on VEDovo"},
      {true, "fine", "Japan trip", "that video isn't available on VEDovo"},
  };
  for (auto& k : cs) {
    c.VideoOn = k.on;
    try {
      videoGet(G, k.id, k.title, c, peer.url());
      ADD_FAILURE() << k.error;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), k.error);
    }
  }
  // All four were refused before the archive was asked for anything.
  EXPECT_EQ(peer.requests().size(), 0u);
  c.VideoOn = true;
  // The last two are valid objects without a usable file: one has no list, the other a name that
  // isn't text. Both end in the error for no playable copy.
  for (std::string body : {"not json", "[1]", "{\"files\": 3}", "{\"files\": [{\"name\": 5, \"size\": 7}]}"}) {
    peer.on("GET", "/metadata/bad", Reply::make(200, body, "application/json"));
    EXPECT_THROW(videoGet(G, "bad", "", c, peer.url()), std::exception) << body;
  }
}
}  // namespace
}  // namespace ov::bridge
