/*
 * Checks the request parser on its own, then sends whole requests through handleWorldBus with the
 * tile fetch and the cache's Hub call replaced by lambdas. The fixture resets the cache and
 * installs those replacements before a test, then puts the saved fetch back, because the fetch
 * slot and the cache belong to the whole process. Results are read from the reply fields, the
 * fetch count, the disk, the news for the World pages and the shell log. The news has no reset
 * between tests, so a test that reads a tile's outcome makes its own request first.
 */
#include "world/tile/driver/tile_request.h"

#include <gtest/gtest.h>
#include <thread>
#include <future>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"
#include "world/tile/tile_build_test_util.h"
#include "world/tile/driver/shared_sets.h"
#include "world/tile/driver/tile_cache.h"
#include "world/tile/driver/tile_fetch.h"
#include "base/files.h"
#include "hub/hub_request.h"
#include "shell/state.h"
#include "world/tile/kit/shapes_file.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;
using testutil::makeTile;
using testutil::TempDir;

// Fields go in as given, in order and with repeats; the two tex_grass fields further down rely on
// that.
bridge::Request tileReq(std::vector<bridge::Field> f, const char* kind = "worldTileNeed") {
  bridge::Request r;
  r.ID = "q1";
  r.Kind = kind;
  r.Fields = std::move(f);
  return r;
}

// The prefix must match exactly, so "$Data/" fails, while the ending is compared in lower case, so
// ".DDS" passes. "$data/" alone meets the 6-byte minimum but has no image ending. The row with a
// NUL passes its length, 12, because a plain literal would stop at "$data/x" and fail for its
// ending instead. The last two rows sit on either side of the limit: 6 + 189 + 4 = 199 bytes
// passes, one more is refused.
TEST(TileRequest, BaseTexturePathTest) {
  struct Case {
    std::string p;
    bool ok;
  } cases[] = {
      {"$data/a.dds", true},
      {"$data/foliage/GRASS.DDS", true},
      {"$data/x.png", true},
      {"$data/", false},
      {"$data/../x.dds", false},
      {"$Data/x.dds", false},
      {"data/x.dds", false},
      {"$data/x\".dds", false},
      {"$data/x<.dds", false},
      {"$data/x&.dds", false},
      {std::string("$data/x\0.dds", 12), false},
      {"$data/x.jpg", false},
      {"$data/" + std::string(189, 'a') + ".dds", true},   // 199 bytes
      {"$data/" + std::string(190, 'a') + ".dds", false},  // 200 bytes
  };
  for (auto& c : cases) EXPECT_EQ(wtBaseTexPathOK(c.p), c.ok) << c.p;
}

TEST(TileRequest, BadPositionsAndScales) {
  // Each row breaks one field and leaves the others valid, so a refusal can only come from that
  // field. "+-1" is there because unplus drops a leading plus only when no second sign follows;
  // otherwise it would turn into a valid -1 for mpu's parser. A row without mpu is refused like
  // one that can't be read.
  std::vector<std::vector<bridge::Field>> bad = {
      {{"z", "14"}, {"x", "1"}, {"y", "1"}, {"mpu", "1"}},
      {{"z", "15"}, {"x", "32768"}, {"y", "1"}, {"mpu", "1"}},
      {{"z", "15"}, {"x", "1"}, {"y", "-1"}, {"mpu", "1"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "0.0099"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "10.0001"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "abc"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "nan"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}},
      {{"z", "15"}, {"x", "1/../../.."}, {"y", "1"}, {"mpu", "1"}},
      {{"z", "15"}, {"x", " 1"}, {"y", "1"}, {"mpu", "1"}},
      {{"z", "15"}, {"x", "0x1"}, {"y", "1"}, {"mpu", "1"}},
      {{"z", "15"}, {"x", "+-1"}, {"y", "1"}, {"mpu", "1"}},
      {{"z", "15.0"}, {"x", "1"}, {"y", "1"}, {"mpu", "1"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", " 1"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "1 "}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "0x1"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "0x1p0"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "+-1"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "inf"}},
      {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "1,5"}},
  };
  for (auto& f : bad) {
    try {
      wtParseTileNeed(tileReq(f));
      ADD_FAILURE() << f.size();
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "bad tile request");
    }
  }
  // Both ends of each range are allowed: 0 and 32767 for a position (zoom 15 has 32768 tiles a
  // side), 0.01 and 10 for the scale.
  EXPECT_NO_THROW(wtParseTileNeed(tileReq({{"z", "15"}, {"x", "0"}, {"y", "32767"}, {"mpu", "0.01"}})));
  EXPECT_NO_THROW(wtParseTileNeed(tileReq({{"z", "15"}, {"x", "0"}, {"y", "0"}, {"mpu", "10"}})));
  auto a = wtParseTileNeed(tileReq({{"z", "+15"}, {"x", "+7"}, {"y", "0"}, {"mpu", "2.5e-1"}}));
  EXPECT_EQ(a.x, 7);
  EXPECT_DOUBLE_EQ(a.mpu, 0.25);
}

TEST(TileRequest, LookOverridesAndFlags) {
  std::vector<bridge::Field> base{{"z", "15"}, {"x", "1"}, {"y", "2"}, {"mpu", "1"}};
  auto with = [&](std::vector<bridge::Field> more) {
    auto f = base;
    f.insert(f.end(), more.begin(), more.end());
    return wtParseTileNeed(tileReq(f));
  };
  // "2 " with its blank isn't "2", so the look falls back to generation 1, and green and real are
  // then not even read.
  auto a = with({{"look", "2 "}, {"green", "1"}, {"real", "1"}});
  EXPECT_EQ(a.generation, 1);
  EXPECT_EQ(a.detail, 0);
  EXPECT_TRUE(a.options.empty());
  // Only gravel and grass survive: roof is no known key, dirt climbs with "..", and steel lacks
  // the "$data/" prefix. A refused override is dropped without failing the request. Of two grass
  // fields the later one wins, and an accepted path keeps its own letter case.
  auto b = with({{"look", "2"},
                 {"tex_gravel", "$data/g.DDS"},
                 {"tex_roof", "$data/r.dds"},
                 {"tex_dirt", "$data/../d.dds"},
                 {"tex_steel", "data/s.dds"},
                 {"tex_grass", "$data/a.dds"},
                 {"tex_grass", "$data/b.dds"},
                 {"green", "1"},
                 {"env", "1"}});
  EXPECT_EQ(b.generation, 2);
  EXPECT_EQ(b.detail, 0);
  std::map<std::string, std::string> want{{"gravel", "$data/g.DDS"}, {"grass", "$data/b.dds"}, {"_green", "1"}};
  EXPECT_EQ(b.options, want);  // no _env without real
  // env and q count only at detail 3, which needs both look=2 and real=1; the last check leaves
  // real out and loses the ultra flag.
  auto c = with({{"look", "2"}, {"real", "1"}, {"env", "1"}, {"q", "u"}});
  EXPECT_EQ(c.detail, 3);
  EXPECT_EQ(c.options.at("_env"), "1");
  EXPECT_TRUE(c.ultraAsked);
  EXPECT_FALSE(with({{"look", "2"}, {"q", "u"}}).ultraAsked);
}

struct RequestFixture : ::testing::Test {
  TempDir game;
  shell::Config cfg;
  wtFetchFn saved;
  int fetches = 0;
  void SetUp() override {
    wtCacheResetForTest();
    saved = wtFetchTileFn();
    // Counts its calls, so a test can tell a tile served from disk from one built again. Synth is
    // set to show up as "synthetic" in the reply.
    wtFetchTileFn() = [this](int64_t, int64_t x, int64_t y, int64_t g, shell::Config) {
      ++fetches;
      auto t = makeTile(g >= 2 ? 2 : 1, x, y);
      t.Synth = true;
      return t;
    };
    // Work handed to the background is dropped and a sleep returns at once, so neither runs on
    // behind a test nor slows it.
    wtCache().background = [](std::function<void()>) {};
    wtCache().sleep = [](std::chrono::milliseconds) {};
    wtCache().hub = [](const shell::Config&, std::string_view, std::string_view, nlohmann::json* r) {
      *r = nlohmann::json::object();
    };
  }
  void TearDown() override {
    wu3Wait();
    // The replacement holds a pointer to this fixture and the slot outlives it, so the saved fetch
    // must be back before the fixture is destroyed.
    wtFetchTileFn() = saved;
    wtCacheResetForTest();
  }
  // Values are gathered in lists because a reply may repeat a name, as it does with "credit".
  std::map<std::string, std::vector<std::string>> fields(const bridge::Response& r) {
    std::map<std::string, std::vector<std::string>> m;
    for (auto& f : r.Fields) m[f.name].push_back(f.value);
    return m;
  }
};

TEST_F(RequestFixture, TileNeedAnswersReadyWithRelativePaths) {
  bridge::Response reply;
  handleWorldBus(game.path, reply,
                 cfg, tileReq({{"z", "15"}, {"x", "17602"}, {"y", "11203"}, {"mpu", "0.25"}, {"look", "2"}}));
  std::vector<std::string> names;
  for (auto& f : reply.Fields) names.push_back(f.name);
  // Compares the order too, and shows that a complete tile adds no "partial" field.
  EXPECT_EQ(names, (std::vector<std::string>{"state", "z", "x", "y", "i3d", "meta", "hmin", "size", "synthetic"}));
  auto m = fields(reply);
  EXPECT_EQ(m["state"][0], "ready");
  EXPECT_EQ(m["z"][0], "15");
  EXPECT_EQ(m["x"][0], "17602");
  // The scale is part of the folder name: mpu 0.25 gives s2500 here, and mpu 1 gives s10000 in the
  // ultra test.
  EXPECT_EQ(m["i3d"][0], "world/tiles/s2500/g2/15_17602_11203/tile.i3d");
  EXPECT_EQ(m["meta"][0], "world/tiles/s2500/g2/15_17602_11203/tile.xml");
  EXPECT_EQ(m["hmin"][0], "102.50");
  EXPECT_EQ(m["size"][0], "64.000");
  EXPECT_EQ(m["synthetic"][0], "true");
  EXPECT_TRUE(fs::exists(shell::vornFolder(game.path) / m["i3d"][0]));
  bridge::Response again;
  handleWorldBus(game.path, again,
                 cfg, tileReq({{"z", "15"}, {"x", "17602"}, {"y", "11203"}, {"mpu", "0.25"}, {"look", "2"}}));
  // Still one fetch after two equal requests: the second was answered from the tile already built.
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(fields(again)["i3d"], m["i3d"]);
}

// A partial tile keeps "partial" on every reply, also after it aged out and was built again.
TEST_F(RequestFixture, PartialTileStaysPartialAcrossARebuild) {
  wtFetchTileFn() = [this](int64_t, int64_t x, int64_t y, int64_t, shell::Config) {
    ++fetches;
    auto t = makeTile(1, x, y);
    t.Partial = true;
    return t;
  };
  // Without a look field this is generation 1, so the path has no g folder; "_pt" marks the
  // partial tile. Each round sets tile.xml's time 25 s back, so the next request finds it too old
  // and fetches again: three rounds, three fetches.
  auto req = tileReq({{"z", "15"}, {"x", "9"}, {"y", "9"}, {"mpu", "0.25"}});
  for (int round = 0; round < 3; ++round) {
    bridge::Response reply;
    handleWorldBus(game.path, reply, cfg, req);
    auto m = fields(reply);
    EXPECT_EQ(m["partial"], (std::vector<std::string>{"1"})) << round;
    EXPECT_EQ(m["meta"][0], "world/tiles/s2500/15_9_9_pt/tile.xml");
    // Past the 20 s of a partial tile without road lines.
    fs::last_write_time(shell::vornFolder(game.path) / m["meta"][0],
                        fs::file_time_type::clock::now() - std::chrono::seconds(25));
  }
  EXPECT_EQ(fetches, 3);
}

TEST_F(RequestFixture, BadRequestWritesNothing) {
  bridge::Response reply;
  EXPECT_THROW(handleWorldBus(game.path, reply, cfg, tileReq({{"z", "15"}, {"x", "-5"}, {"y", "1"}, {"mpu", "1"}})),
               Error);
  // The parser throws before the first field is added and before a folder is made, so a refused
  // request leaves neither a half-filled reply nor files.
  EXPECT_TRUE(reply.Fields.empty());
  EXPECT_EQ(fetches, 0);
  EXPECT_FALSE(fs::exists(worldTilesRoot(game.path)));
}

TEST_F(RequestFixture, UltraNotReadyIsPartialOnce) {
  bridge::Response reply;
  handleWorldBus(game.path, reply, cfg,
                 tileReq({{"z", "15"}, {"x", "5"}, {"y", "5"}, {"mpu", "1"}, {"look", "2"}, {"real", "1"}, {"q", "u"}}));
  auto m = fields(reply);
  // The fetched tile isn't partial itself. The "1" comes from asking for q=u while wu3Want says
  // the ultra set isn't ready, which tells the game to ask again later or keep waiting for nothing
  // more than the plain g3 tile.
  EXPECT_EQ(m["partial"], std::vector<std::string>{"1"});
  EXPECT_EQ(m["i3d"][0], "world/tiles/s10000/g3/15_5_5/tile.i3d");  // no _ultra in the options
}

TEST_F(RequestFixture, AreaFacts) {
  std::string longCredit;
  // Mixes one-byte and two-byte letters, 250 characters in 375 bytes, so a cut counted in bytes
  // would give a different length from one counted in characters.
  for (int i = 0; i < 250; ++i) longCredit += (i % 2 ? "é" : "a");
  // "x0", "y1", "spawn" and "LAT" differ in case from the names worldArea asks for, so they are
  // found only by the case-insensitive second look; "Y0" and "X1" match at once.
  wtCache().hub = [&](const shell::Config&, std::string_view method, std::string_view path, nlohmann::json* r) {
    EXPECT_EQ(method, "GET");
    EXPECT_EQ(path, "/api/world/area");
    *r = {{"name", "Testland"}, {"synthetic", true}, {"z", 15},  {"x0", 1}, {"Y0", 2}, {"X1", 3}, {"y1", 4},
          {"spawn", {{"lon", 8.5}, {"LAT", 47.25}}},           {"credits", {"OSM", longCredit}}};
  };
  bridge::Response reply;
  handleWorldBus(game.path, reply, cfg, tileReq({}, "worldArea"));
  std::vector<std::pair<std::string, std::string>> got;
  for (auto& f : reply.Fields) got.emplace_back(f.name, f.value);
  // Nine single facts, then one "credit" field for each of the two credits.
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"name", "Testland"}));
  EXPECT_EQ(got[1].second, "true");
  EXPECT_EQ(got[3].second, "1");
  EXPECT_EQ(got[4].second, "2");
  EXPECT_EQ(got[7], (std::pair<std::string, std::string>{"lon", "8.5000000"}));
  EXPECT_EQ(got[8], (std::pair<std::string, std::string>{"lat", "47.2500000"}));
  EXPECT_EQ(got[9].second, "OSM");
  EXPECT_EQ(got[10].first, "credit");
  EXPECT_EQ(charCount(got[10].second), 200u);
  // The ellipsis takes three bytes in UTF-8 and counts within the 200 characters.
  EXPECT_EQ(got[10].second.substr(got[10].second.size() - 3), "…");
}

// Integer facts take only integers: a fraction is refused, not cut to its whole part.
TEST_F(RequestFixture, AreaFractionsAreRefused) {
  // The first four fail the integer check: two fractions, 2^63 (one more than an int64_t holds,
  // read as unsigned) and a string. The last asks for a double, so the JSON library throws and
  // worldArea adds the "json: " prefix itself.
  const char* bodies[] = {R"({"name":"a","z":15.5})", R"({"z":15,"x0":1.25})", R"({"z":15,"Y1":9223372036854775808})",
                          R"({"z":"15"})", R"({"z":15,"spawn":{"lon":"8"}})"};
  for (const char* body : bodies) {
    wtCache().hub = [&](const shell::Config&, std::string_view, std::string_view, nlohmann::json* r) {
      *r = nlohmann::json::parse(body);
    };
    bridge::Response reply;
    try {
      handleWorldBus(game.path, reply, cfg, tileReq({}, "worldArea"));
      ADD_FAILURE() << body;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("json: ", 0), 0u) << e.what();
    }
    // worldArea reads every value before it adds the first field, so a bad one late in the answer
    // still leaves the reply empty.
    EXPECT_TRUE(reply.Fields.empty()) << body;
  }
}

TEST_F(RequestFixture, AreaHubErrorAddsNothing) {
  wtCache().hub = [](const shell::Config&, std::string_view, std::string_view, nlohmann::json*) {
    throw Error("server said 502");
  };
  bridge::Response reply;
  EXPECT_THROW(handleWorldBus(game.path, reply, cfg, tileReq({}, "worldArea")), Error);
  EXPECT_TRUE(reply.Fields.empty());
}

// A tile that failed is said in words, to the log and to the World pages; the mod's reply
// keeps the error as it was. The connection's own words stay in the log line.
TEST_F(RequestFixture, AFailedTileIsSaidInWords) {
  cfg.HubURL = "http://127.0.0.1:9";
  const std::string slow = R"(Get "http://127.0.0.1:9/api/world/tile?z=15&x=17006&y=11000": operation timed out)";
  struct Case {
    const char* name;
    // Called twice for each case: once inside the fetch, and once directly to get the error's
    // unchanged text for comparison.
    std::function<void()> fail;
    // "said" is the news text and ends in a full stop. "logged" has none of its own, but carries
    // the connection's words after the sentence, or the reader's words in brackets when the error
    // has no detail.
    std::string said, logged;
  } cases[] = {
      {"a Hub that didn't answer in time",
       [&] { throw hub::HubUnreachable("The Hub at http://127.0.0.1:9 didn't answer in time", slow, "nothing came back in 45 s"); },
       "A World tile couldn't be built: the Hub at http://127.0.0.1:9 didn't answer in time.",
       "A World tile couldn't be built: the Hub at http://127.0.0.1:9 didn't answer in time. What the connection said: " +
           slow},
      {"an answer that could not be read: the reader's words are not the connection's",
       [] {
         throw hub::HubNoReply("The Hub at http://127.0.0.1:9 gave an answer this PC can't read",
                               "[json.exception.parse_error.101] syntax error", "");
       },
       "A World tile couldn't be built: the Hub at http://127.0.0.1:9 gave an answer this PC can't read.",
       "A World tile couldn't be built: the Hub at http://127.0.0.1:9 gave an answer this PC can't read "
       "([json.exception.parse_error.101] syntax error)"},
      {"a Hub that refused it", [] { throw hub::HubResponseError(404, "no such tile here"); },
       "A World tile couldn't be built: the Hub at http://127.0.0.1:9 refused it (no such tile here).",
       "A World tile couldn't be built: the Hub at http://127.0.0.1:9 refused it (no such tile here)"},
  };
  for (const auto& c : cases) {
    // All cases ask for the same tile, so nothing the cache kept from the one before may answer
    // for it.
    wtCacheResetForTest();
    wtFetchTileFn() = [&](int64_t, int64_t, int64_t, int64_t, shell::Config) -> wtTileIn {
      c.fail();
      return {};
    };
    bridge::Response reply;
    std::string error;
    try {
      handleWorldBus(game.path, reply, cfg, tileReq({{"z", "15"}, {"x", "17006"}, {"y", "11000"}, {"mpu", "1"}}));
      ADD_FAILURE() << c.name << ": no error";
    } catch (const bridge::SaidError& e) {
      error = e.what();
    }
    try {
      c.fail();
    } catch (const std::exception& e) {
      EXPECT_EQ(error, e.what()) << c.name << ": the mod's reply as before";
    }
    const nlohmann::json news = worldTileNews()["tile"];
    EXPECT_EQ(news.value("text", ""), c.said) << c.name;
    EXPECT_EQ(news.value("ok", true), false) << c.name;
    std::string last;
    {
      // The log is shared state, read under its own lock.
      std::scoped_lock l(shell::state().mu);
      if (!shell::state().log.empty()) last = shell::state().log.back();
    }
    EXPECT_TRUE(last.ends_with("  " + c.logged)) << c.name << ": " << last;
  }
  wtFetchTileFn() = [](int64_t, int64_t x, int64_t y, int64_t g, shell::Config) { return makeTile(g >= 2 ? 2 : 1, x, y); };
  bridge::Response reply;
  // There is one slot for the last outcome, so this success replaces the failure noted before it.
  handleWorldBus(game.path, reply, cfg, tileReq({{"z", "15"}, {"x", "17006"}, {"y", "11000"}, {"mpu", "1"}}));
  EXPECT_EQ(worldTileNews()["tile"].value("ok", false), true) << "a tile built is said too";
}

// While the game waits for a tile the news says so: since when, how many, and that its
// input is asked of the Hub; once it is over, the wait gives way to the tile's outcome.
TEST_F(RequestFixture, ATileTheGameWaitsForIsSaidUntilItsOutcome) {
  cfg.HubURL = "http://127.0.0.1:9";
  std::promise<void> asked, answer;
  std::shared_future<void> answered = answer.get_future().share();
  wtFetchTileFn() = [&](int64_t, int64_t, int64_t, int64_t, shell::Config) -> wtTileIn {
    // A promise takes one value, so a second fetch would throw here; the test counts on exactly
    // one.
    asked.set_value();
    answered.wait();
    throw hub::HubResponseError(404, "tile store down");
  };
  EXPECT_TRUE(worldTileNews()["building"].is_null());
  const int64_t before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The request blocks in the fetch until the answer is released, so it needs its own thread for
  // the news to be read meanwhile. The thread's name hides the fixture's game folder, hence
  // this->game.
  std::thread game([&] {
    bridge::Response reply;
    EXPECT_THROW(handleWorldBus(this->game.path, reply, cfg, tileReq({{"z", "15"}, {"x", "17006"}, {"y", "11001"}, {"mpu", "1"}})),
                 bridge::SaidError);
  });
  // Once the fetch has begun, the wait is registered and the input counts as asked; reading the
  // news earlier could find neither.
  asked.get_future().wait();
  const nlohmann::json waiting = worldTileNews()["building"];
  ASSERT_TRUE(waiting.is_object()) << waiting;
  EXPECT_GE(waiting.value("since", int64_t(0)), before);
  EXPECT_EQ(waiting.value("tiles", 0), 1);
  EXPECT_EQ(waiting.value("hub", false), true);
  answer.set_value();
  game.join();
  const nlohmann::json news = worldTileNews();
  // The outcome is noted before the wait ends, so after the join the news holds the failure and no
  // wait.
  EXPECT_TRUE(news["building"].is_null()) << news;
  EXPECT_EQ(news["tile"].value("text", ""), "A World tile couldn't be built: the Hub at http://127.0.0.1:9 refused it (tile store down).");
  EXPECT_EQ(wtTileInputsAsked(), 0);
}

// The World pages say when World tiles made now won't load in the game (no key table of
// the game's at the key file, or one of the wrong size), with what to do; not once it is.
TEST(TileNews, AShapesKeyTableThatIsNotThereIsSaidWithWhatToDo) {
  TempDir dir;
  const fs::path file = dir.path / "shapes.key";
  struct Case {
    const char* name;
    std::optional<size_t> bytes;  // none: no file
    bool said;
  } cases[] = {{"no file", std::nullopt, true}, {"a short file", 100, true}, {"the table's size", kShapesKeyBytes, false}};
  for (const auto& c : cases) {
    fs::remove(file);
    if (c.bytes) writeFileAtomic(file, std::string(*c.bytes, '\x11'));
    // Set anew each round, after the file has been removed or written.
    setShapesKeyFile(file);
    const nlohmann::json key = worldTileNews()["shapesKey"];
    if (!c.said) {
      EXPECT_TRUE(key.is_null()) << c.name << ": " << key.dump();
      continue;
    }
    // The size is spelled out here while the file is made with kShapesKeyBytes, so a change of the
    // constant shows up as a failed text.
    EXPECT_EQ(key.value("problem", ""), "World tiles made now won't load in the game: the game's shapes key table isn't at " +
                                            file.string() + " (the file is missing or isn't 16384 bytes).")
        << c.name;
    EXPECT_EQ(key.value("fix", ""),
              "The table is part of the game's own shapes reader and doesn't come with Ostrevane Vorn: put the game's "
              "16384-byte table there as shapes.key, then start Ostrevane Vorn again.")
        << c.name;
  }
  // The setting outlives this test, so it must not go on naming a file in the test's own folder.
  setShapesKeyFile({});
}

TEST_F(RequestFixture, UnknownKind) {
  bridge::Response reply;
  try {
    handleWorldBus(game.path, reply, cfg, tileReq({}, "worldSomething"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "unknown world request");
  }
}
}  // namespace
}  // namespace ov::tile
