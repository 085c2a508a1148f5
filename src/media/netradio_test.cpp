/*
 * Runs the radio engine, the directory search, the bus requests and the radio page against a fake
 * player, a clock moved by hand and a fake HTTP directory. The fixtures build on each other: Radio
 * covers the engine and its state file, Directory adds the fake station directory, and Requests
 * adds a helper that sends bus operations. Tests act through the public calls and then compare
 * nrSnap, the written state file and the calls the fake player recorded. Since the engine has one
 * state per process, a restart is played out with nrtesting::reset, after which the next operation
 * reads netradio.json again.
 */
#include "media/netradio.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <stdlib.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/files.h"
#include "base/http_client.h"
#include "base/route_test_util.h"
#include "fake_hub.h"
#include "media/bus_handlers.h"
#include "media/radio_dir.h"
#include "media/services.h"
#include "media/radio_test_util.h"
#include "media/test_songs.h"
#include "shell/shell_test_env.h"

namespace ov::media {
namespace {
using nlohmann::json;
using fakehub::Reply;

using namespace radiotest;
using Radio = RadioEngine;

TEST_F(Radio, LoadsSavedStationsAndOnlyAReasonableVolume) {
  struct Case {
    std::string vol;
    int want;
  } cases[] = {{"0", 60}, {"150", 60}, {"-3", 60}, {"35", 35}, {"\"40\"", 60}};
  // A quoted "40" is a text and not a number, so it falls back to 60 just like the values out of
  // range.
  for (const auto& c : cases) {
    // Needed in each round: nrLoad reads the file once, so without a reset the later cases would
    // see the first volume.
    nrtesting::reset();
    fs::create_directories(nrCfgPath().parent_path());
    writeFileAtomic(nrCfgPath(), R"({"stations":[{"id":"a1","name":"A","url":"http://a.test/"}],"vol":)" + c.vol + "}");
    // Loading is lazy; this first call after the reset is what reads the file just written.
    const nrSnapshot s = nrSnap();
    EXPECT_EQ(s.vol, c.want) << c.vol;
    ASSERT_EQ(s.saved.size(), 1u);
    EXPECT_TRUE(nrKnown("a1").has_value());
  }
  nrtesting::reset();
  writeFileAtomic(nrCfgPath(), "{not json");
  // A file that doesn't parse is treated like none: empty list, default volume, no exception.
  EXPECT_TRUE(nrSnap().saved.empty());
  EXPECT_EQ(nrSnap().vol, 60);
}

TEST_F(Radio, PlayStopAndTheStateFile) {
  // no exchange folder yet: it plays, and nothing is written
  nrPlay(false, station("s1"));
  EXPECT_EQ(nrSnap().state, "connecting");
  EXPECT_FALSE(fs::exists(V / "netradio.xml"));
  EXPECT_EQ(player()->seen(), std::vector<std::string>{"play 60"});
  // The first tick brings the folder, and a changed folder is written at once without waiting for
  // the interval.
  netRadioTick(V);
  auto f = stateFile();
  EXPECT_EQ(f["state"], "connecting");
  EXPECT_EQ(f["id"], "s1");
  EXPECT_EQ(f["playing"], "false");
  EXPECT_EQ(f["supported"], "true");
  // Ten characters of date, a space and eight of time.
  EXPECT_EQ(f["time"].size(), 19u) << f["time"];

  const std::string k = key();
  // 12 random bytes in hex give 24 characters.
  EXPECT_EQ(k.size(), 24u);
  // A title is accepted while still connecting; the key decides, not the state.
  nrSetTitle(k, "A - B");
  nrGotData(k);
  f = stateFile();
  EXPECT_EQ(f["state"], "playing");
  EXPECT_EQ(f["playing"], "true");
  EXPECT_EQ(f["title"], "A - B");

  // a relay error, then audio for the same key again
  nrFail(k, "the station stopped sending");
  EXPECT_EQ(stateFile()["err"], "the station stopped sending");
  // nrFail leaves the key in place, which is why the same key can bring the stream back and clear
  // the error.
  nrGotData(k);
  EXPECT_EQ(stateFile()["state"], "playing");
  EXPECT_EQ(stateFile()["err"], "");

  nrStop();
  f = stateFile();
  EXPECT_EQ(f["state"], "stopped");
  EXPECT_EQ(f["playing"], "false");
  EXPECT_EQ(f["title"], "");
  // Stopping clears the title but keeps the current station, so the file still names it.
  EXPECT_EQ(f["id"], "s1");
  EXPECT_EQ(f["name"], "Station s1");
  EXPECT_EQ(player()->seen().back(), "stop");
  // reports of the stopped stream change nothing
  nrGotData(k);
  EXPECT_EQ(nrSnap().state, "stopped");
}

TEST_F(Radio, ASecondPlayCancelsTheFirstAndIgnoresItsReports) {
  netRadioTick(V);
  nrPlay(false, station("s1"));
  const std::string first = key();
  bool cancelled = false;
  {
    // nrPlay calls this hook with nrMu held, so the lambda just sets a flag and takes no lock.
    std::scoped_lock l(nrMu());
    nrStateLocked().cancelRelay = [&] { cancelled = true; };
  }
  nrPlay(true, station("s2"));
  EXPECT_TRUE(cancelled);
  EXPECT_NE(key(), first);
  // One player serves both streams: it is stopped and started again, not replaced.
  EXPECT_EQ(player()->seen(), (std::vector<std::string>{"play 60", "stop", "play 60"}));
  // These three carry the first key, which the second nrPlay replaced, so none of them may touch
  // the new stream.
  nrGotData(first);
  nrFail(first, "old");
  nrSetTitle(first, "old title");
  const nrSnapshot s = nrSnap();
  EXPECT_EQ(s.state, "connecting");
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.title, "");
  EXPECT_EQ(s.cur->ID, "s2");
}

TEST_F(Radio, Refusals) {
  EXPECT_THROW(
      {
        try {
          nrPlay(false, station("x", "ftp://a.test/s"));
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "this station has no stream address");
          throw;
        }
      },
      Error);
  failWith = "the player quit";
  // Gives the engine its folder first; without one the error would not reach the state file
  // checked below.
  netRadioTick(V);
  try {
    nrPlay(false, station("x"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the player quit");
  }
  // The same failure must arrive twice: as the exception for the caller and as the state the phone
  // reads.
  EXPECT_EQ(stateFile()["state"], "error");
  EXPECT_EQ(stateFile()["err"], "the player quit");
  // The player check comes before the address check in nrPlay, and nothing is started.
  nrtesting::setPlayers(nullptr, false);
  try {
    nrPlay(false, station("x"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "internet radio needs mpv or VLC on this PC");
  }
}

TEST_F(Radio, VolumeIsClampedSavedAndSentWhilePlaying) {
  nrSetVol(-5);
  EXPECT_EQ(nrSnap().vol, 0);
  nrSetVol(150);
  EXPECT_EQ(nrSnap().vol, 100);
  // Volumes are saved even while stopped, after clamping: 150 is stored as 100.
  EXPECT_EQ(json::parse(*readFile(nrCfgPath()))["vol"], 100);
  EXPECT_EQ(player(), nullptr);  // nothing plays: no player is made for a volume
  nrPlay(false, station("s1"));
  nrSetVol(35);
  // The volume set while stopped arrives with Play; the one set during the stream goes out as a
  // call of its own.
  EXPECT_EQ(player()->seen(), (std::vector<std::string>{"play 100", "vol 35"}));
}

TEST_F(Radio, TheGameStopsItsStreamByLettingTheWatchFileAge) {
  const fs::path watch = V / "netradio_watch.xml";
  writeFileAtomic(watch, "<w/>");
  // Ages the file by real time, while the engine compares it with its own clock; the test
  // therefore never advances that clock.
  auto age = [&](int s) { fs::last_write_time(watch, fs::file_time_type::clock::now() - std::chrono::seconds(s)); };
  netRadioTick(V);
  nrPlay(true, station("g1"));
  // 40 seconds is under the 45-second limit and 46 is over it, with some room for the time the
  // test itself takes.
  age(40);
  netRadioTick(V);
  EXPECT_EQ(nrSnap().state, "connecting");
  age(46);
  netRadioTick(V);
  EXPECT_EQ(nrSnap().state, "stopped");
  EXPECT_EQ(stateFile()["state"], "stopped");

  // a stream the page started ignores the watch file, even a missing one
  fs::remove(watch);
  // Started with byGame false, so the tick skips the watch file check.
  nrPlay(false, station("p1"));
  netRadioTick(V);
  EXPECT_EQ(nrSnap().state, "connecting");
}

// Times since the start: at 11 s nothing happens, at 13 s the alternate player takes over, at 33 s
// there is no second switch, and at 50 s the radio gives up.
TEST_F(Radio, StartTimersSwitchOnceThenGiveUp) {
  netRadioTick(V);
  nrPlay(false, station("s1"));
  advance(std::chrono::seconds(11));
  netRadioTick(V);
  EXPECT_EQ(player(1), nullptr);
  advance(std::chrono::seconds(2));
  netRadioTick(V);
  // The new player's Play runs on a detached thread, so its call can arrive after the tick has
  // returned.
  ASSERT_TRUE(eventually([&] { return player(1) && !player(1)->seen().empty(); }));
  EXPECT_TRUE(player(1)->alt);
  EXPECT_EQ(player(1)->seen(), std::vector<std::string>{"play 60"});
  // Stop is made by the tick itself and Close on another thread, so the list may be short of
  // "close" for a moment.
  EXPECT_TRUE(eventually([&] { return player(0)->seen() == std::vector<std::string>{"play 60", "stop", "close"}; }));
  advance(std::chrono::seconds(20));
  netRadioTick(V);
  EXPECT_EQ(player(2), nullptr);  // only once
  EXPECT_EQ(nrSnap().state, "connecting");
  advance(std::chrono::seconds(17));  // 50 s after the start
  netRadioTick(V);
  EXPECT_EQ(nrSnap().state, "error");
  EXPECT_EQ(nrSnap().err, "couldn't start this station");

  // the relay was reached but no audio came: no switch, the same 49 s rule
  nrPlay(false, station("s2"));
  {
    std::scoped_lock l(nrMu());
    // Stands in for the relay and needs nrMu, as it writes the shared state directly.
    nrStateLocked().opened = true;
  }
  advance(std::chrono::seconds(13));
  netRadioTick(V);
  // Also shows that the new stream went on with the alternate player instead of making a third.
  EXPECT_EQ(player(2), nullptr);
  // audio, then silence
  nrGotData(key());
  // One second over the 25 seconds of silence allowed, counted from the report above.
  advance(std::chrono::seconds(26));
  netRadioTick(V);
  EXPECT_EQ(nrSnap().err, "the station stopped sending");
  EXPECT_EQ(stateFile()["state"], "error");
}

TEST_F(Radio, TheStateFileIsRewrittenEveryFiveSeconds) {
  netRadioTick(V);
  const auto first = fs::last_write_time(V / "netradio.xml");
  // Dates the file back by 100 seconds, so that any rewrite shows as a newer time without the test
  // having to wait.
  fs::last_write_time(V / "netradio.xml", first - std::chrono::seconds(100));
  advance(std::chrono::seconds(4));
  netRadioTick(V);
  // 4 seconds after the write the old date must still be there; 6 seconds after it the file must
  // be fresh.
  EXPECT_LT(fs::last_write_time(V / "netradio.xml"), first);
  advance(std::chrono::seconds(2));
  netRadioTick(V);
  // The second of slack allows for file systems that store times coarsely.
  EXPECT_GE(fs::last_write_time(V / "netradio.xml"), first - std::chrono::seconds(1));
}

TEST_F(Radio, SkipWrapsWithinTheSavedListOrTheResults) {
  // Nothing saved and nothing searched yet, so there is no list to step through.
  EXPECT_THROW(nrSkip(1), Error);
  std::vector<nrStation> three{station("a"), station("b"), station("c")};
  nrRecordResults(three);
  for (const char* id : {"a", "b", "c"}) nrFav(id, true);
  // Replaces the results, but a, b and c are saved and stay known, so both lists can be tried
  // below.
  nrRecordResults({station("r1"), station("r2")});
  struct Case {
    std::string from;
    int dir;
    // The saved list is a, b, c: c steps on to a, and a steps back to c. r1 and r2 aren't saved,
    // so they wrap within the two results. The empty name stands for no current station and gives
    // the first one saved.
    std::string want;
  } cases[] = {{"b", 1, "c"}, {"c", 1, "a"}, {"a", -1, "c"}, {"r1", 1, "r2"}, {"r2", 1, "r1"}, {"", 1, "a"}};
  for (const auto& c : cases) {
    // The reset is needed to drop the current station left by the case before. The saved list
    // comes back from netradio.json.
    if (c.from.empty())
      nrtesting::reset(), nrRecordResults(three), nrFav("a", true), nrFav("b", true);
    else
      nrPlay(false, *nrKnown(c.from));
    nrSkip(c.dir);
    EXPECT_EQ(nrSnap().cur->ID, c.want) << c.from << " " << c.dir;
  }
}

TEST_F(Radio, SavedStationsAndOwnAddresses) {
  EXPECT_THROW(nrFav("nope", true), Error);
  std::vector<nrStation> many;
  // One more than can be saved, so that id60 is a known station and is refused for the limit
  // alone.
  for (int i = 0; i < 61; ++i) many.push_back(station("id" + std::to_string(i)));
  nrRecordResults(many);
  for (int i = 0; i < 60; ++i) nrFav("id" + std::to_string(i), true);
  nrFav("id5", true);  // already saved: no change, no error
  try {
    nrFav("id60", true);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "60 saved stations is the most");
  }
  EXPECT_EQ(nrSnap().saved.size(), 60u);
  // Saving id5 a second time neither moved nor repeated it.
  EXPECT_EQ(nrSnap().saved[5].ID, "id5");
  nrFav("id5", false);
  // Removing a station that is no longer saved is accepted and changes nothing.
  nrFav("id5", false);
  EXPECT_EQ(nrSnap().saved.size(), 59u);
  // The list closes the gap and keeps its order, so id6 moves up to index 5.
  EXPECT_EQ(nrSnap().saved[5].ID, "id6");
  // Makes room under the limit. id5 is already gone, so 19 of these 20 are removed and 59 becomes
  // 40.
  for (int i = 0; i < 20; ++i) nrFav("id" + std::to_string(i), false);

  // Another scheme, no host, plain text, nothing at all, and a path without a host all get the
  // same refusal.
  for (const char* bad : {"ftp://a.test/x", "http://", "not an address", "", "https:///path"}) {
    try {
      nrAddOwn("x", bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "that isn't a stream address (http:// or https://)") << bad;
    }
  }
  // A blank name is replaced by the host and port of the address, and the spaces around the
  // address are dropped.
  nrAddOwn("  ", " HTTPS://my.host:8443/live ");
  nrAddOwn("Other name", "HTTPS://my.host:8443/live");
  const auto saved = nrSnap().saved;
  // 40 left from above plus one: the second call has the same address and adds nothing, so the
  // first name stays.
  ASSERT_EQ(saved.size(), 41u);
  const nrStation& own = saved.back();
  EXPECT_EQ(own.Name, "my.host:8443");
  EXPECT_EQ(own.Tags, "your stream");
  EXPECT_TRUE(own.Own);
  // The prefix "u_" and 12 more characters.
  EXPECT_EQ(own.ID.size(), 14u);
  EXPECT_TRUE(own.ID.starts_with("u_"));
  // written back: the saved list survives a restart, without icons
  nrtesting::reset();
  EXPECT_EQ(nrSnap().saved.size(), 41u);
  EXPECT_EQ(nrSnap().saved.back().URL, "HTTPS://my.host:8443/live");
  // The whole object is compared, so an icon path or an empty key that slipped into the file would
  // fail here.
  EXPECT_EQ(json::parse(*readFile(nrCfgPath()))["stations"].back(),
            json({{"id", own.ID}, {"name", "my.host:8443"}, {"url", "HTTPS://my.host:8443/live"},
                  {"tags", "your stream"}, {"own", true}}));
}

// ---- the station directory, against a fake one ----------------------------------

struct Directory : Radio {
  fakehub::FakeHub dir;
  platform::testing::EnvGuard envs;
  // Results in these tests therefore also show that the search moved on to the second base. The
  // list has spaces around the comma and closing slashes, which the client has to accept.
  void SetUp() override {
    Radio::SetUp();
    // the first base refuses connections: a port nobody listens on
    envs.set("DADERURURARIZ_RADIOBROWSER", "http://127.0.0.1:1/ , " + dir.url() + "/");
  }
  // Shaped to show the conversions: url_resolved is empty so that url is used, there are four tags
  // where three are kept, and the country code is in lower case.
  static json st(const std::string& id, const std::string& codec = "MP3", int hls = 0) {
    return json{{"stationuuid", id}, {"name", "N " + id},  {"url", "http://x.test/" + id},
                {"url_resolved", ""}, {"tags", "a,b,c,d"}, {"countrycode", "de"},
                {"codec", codec},     {"bitrate", 128},    {"hls", hls}};
  }
  static json list(const std::string& prefix, int n) {
    json a = json::array();
    for (int i = 0; i < n; ++i) a.push_back(st(prefix + std::to_string(i)));
    return a;
  }
};

TEST_F(Directory, NameSearchFallsBackToTagsAndFailsOver) {
  json tags = list("t", 10);
  // n0 and n1 are already in the name results, so they must not appear a second time.
  tags.push_back(st("n0"));
  tags.push_back(st("n1"));
  dir.on("GET", "/json/stations/search", [&](const fakehub::Seen& s) {
    // Both searches use one path; the tag parameter tells them apart.
    return Reply::json(s.query("tag").empty() ? list("n", 4) : tags);
  });
  const auto found = rbSearch("  Jazz ", false);
  // 4 found by name and 12 by tag, less the 2 repeated ones, make 14. The name matches come first.
  ASSERT_EQ(found.size(), 14u);
  EXPECT_EQ(found[3].ID, "n3");
  EXPECT_EQ(found[4].ID, "t0");
  EXPECT_EQ(found[0].Tags, "a, b, c");
  EXPECT_EQ(found[0].Country, "DE");
  EXPECT_EQ(found[0].URL, "http://x.test/n0");
  const auto seen = dir.requests("GET", "/json/stations/search");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].query("name"), "Jazz");
  EXPECT_EQ(seen[0].query("order"), "clickcount");
  // The text is trimmed for both searches, but put in lower case just for the tag.
  EXPECT_EQ(seen[1].query("tag"), "jazz");
  EXPECT_EQ(seen[0].header("user-agent"), "DaderururAriz/3.43.4 (OV Ostrevane internet radio)");

  dir.on("GET", "/json/stations/topclick/60", Reply::json(list("p", 50)));
  // An empty text with the flag set asks for the popular stations; 50 come back and the search
  // returns 30.
  EXPECT_EQ(rbSearch("", true).size(), 30u);

  // Empties the request record, so the check at the end proves that a blank text is refused before
  // anything is sent.
  dir.clear();
  try {
    rbSearch(" \t ", false);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "type a station name or genre");
  }
  EXPECT_TRUE(dir.requests().empty());
}

TEST_F(Directory, BadAnswers) {
  // The third reply is a valid empty array padded with 4 MiB of spaces, so its size is the one
  // thing wrong with it.
  struct Case {
    Reply reply;
    std::string want;
  } cases[] = {
      {Reply::json({{"not", "a list"}}), "the station directory's answer is not a list"},
      {Reply::make(200, "[{", "application/json"), "the station directory's answer is not JSON"},
      {Reply::make(200, "[" + std::string(4 * 1024 * 1024, ' ') + "]", "application/json"), "response too large"},
      {Reply::error(503, "busy"), "127.0.0.1 said 503"},
  };
  for (auto& c : cases) {
    dir.on("GET", "/json/stations/search", c.reply);
    try {
      rbSearch("x", false);
      ADD_FAILURE() << c.want;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.want);
    }
  }
  // Only separators and spaces: no base is left to ask.
  envs.set("DADERURURARIZ_RADIOBROWSER", " , ");
  try {
    rbSearch("x", false);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "no station directory");
  }
}

TEST(RadioDirectory, PlayableStations) {
  struct Case {
    std::string codec;
    int hls;
    bool url, want;
  } cases[] = {{"MP3", 0, true, true},   {" aac+ ", 0, true, true}, {"AACP", 0, true, true},
               {"OGG", 0, true, false},  {"FLAC", 0, true, false}, {"", 0, true, false},
               {"MP3", 1, true, false},  {"MP3", 0, false, false}};
  for (const auto& c : cases) {
    rbStation s;
    s.Codec = c.codec;
    s.HLS = c.hls;
    if (c.url) s.URL = "http://a/";
    EXPECT_EQ(rbPlayable(s), c.want) << "'" << c.codec << "' " << c.hls << " " << c.url;
  }
}

TEST_F(Directory, IconsAreSquareSmallAndOnlyFromPublicAddresses) {
  dir.on("GET", "/wide.png", Reply::make(200, testsongs::pngOf(300, 200, tmp.p), "image/png"));
  dir.on("GET", "/tiny.png", Reply::make(200, testsongs::pngOf(4, 4, tmp.p), "image/png"));
  // Copied for the lambda below, which pretends another peer address for this port alone.
  const int port = dir.port();
  // nrFetchFav leaves its result in the station's Fav; an empty text means no icon was accepted.
  auto icon = [&](const std::string& id, const std::string& path) {
    nrStation s = station(id);
    s.FavURL = dir.url() + path;
    nrFetchFav(V, s);
    return s.Fav;
  };
  // the fake directory sits on loopback: a directory icon may not come from there
  EXPECT_EQ(icon("w1", "/wide.png"), "");
  // Stronger than the empty result: the refusal came before any request was sent.
  EXPECT_TRUE(dir.requests("GET", "/wide.png").empty());
  http::testing::seePeerAs([port](std::string_view, int p) { return p == port ? "203.0.113.7" : ""; });
  EXPECT_EQ(icon("w1", "/wide.png"), nrFavName("w1"));
  // The peer is accepted by now, so a picture of 4 by 4 pixels is refused for itself.
  EXPECT_EQ(icon("t1", "/tiny.png"), "");
  http::testing::seePeerAs(nullptr);
  // Only the length counts here: 12 characters stand between the prefix and the extension.
  EXPECT_EQ(nrFavName("w1").size(), std::string("netradio/fav_123456789012.png").size());
  const auto png = readFile(V / nrFavName("w1"));
  ASSERT_TRUE(png);
  const Picture p = decodePicture(*png);
  // The source was 300 by 200, so the stored icon has been made square as well as smaller.
  EXPECT_EQ(p.width, 128);
  EXPECT_EQ(p.height, 128);
  // already on disk: no request
  dir.clear();
  // The peer override is off again, so a new fetch would be refused; the name can only come from
  // the file already stored.
  EXPECT_EQ(icon("w1", "/wide.png"), nrFavName("w1"));
  EXPECT_TRUE(dir.requests().empty());
}

// ---- the bus requests and the page ------------------------------------------------

struct Requests : Directory {
  // Turns an exception into its text, so an empty result means success. The reply is handed over
  // only in that case.
  std::string run(std::vector<bridge::Field> f, bridge::Response* out = nullptr) {
    bridge::Request req;
    req.Kind = "netRadio";
    req.Fields = std::move(f);
    bridge::Response reply;
    try {
      handleNetRadio(V, reply, req);
    } catch (const std::exception& e) {
      return e.what();
    }
    if (out) *out = reply;
    return "";
  }
};

TEST_F(Requests, BusOperations) {
  EXPECT_EQ(run({{"as", "guest-key"}, {"op", "stop"}}), "internet radio plays through Ostrevane Vorn on your own PC");
  // The refusal of a guest came before the folder was used, so no state file was made.
  EXPECT_FALSE(fs::exists(V / "netradio.xml"));
  EXPECT_EQ(run({{"op", "vol"}, {"v", "abc"}}), "bad volume");
  // The whole value has to be a number; a leading 4 isn't enough. Numbers out of range are
  // clamped, not refused.
  EXPECT_EQ(run({{"op", "vol"}, {"v", "4 0"}}), "bad volume");
  EXPECT_EQ(run({{"op", "vol"}, {"v", "250"}}), "");
  EXPECT_EQ(nrSnap().vol, 100);
  EXPECT_EQ(run({{"op", "vol"}, {"v", "-7"}}), "");
  EXPECT_EQ(nrSnap().vol, 0);
  EXPECT_EQ(run({{"op", "play"}, {"id", "never-seen"}}), "unknown station: search again");
  EXPECT_EQ(run({{"op", "dance"}}), "unknown radio command");
  EXPECT_EQ(run({{"op", "next"}}), "no stations yet: search first");

  json three = list("s", 3);
  // Makes s1 unplayable, so the search has to leave it out and return s0, s2 and s3.
  three[1]["codec"] = "OGG";
  three.push_back(st("s3"));
  dir.on("GET", "/json/stations/search", Reply::json(three));
  bridge::Response reply;
  ASSERT_EQ(run({{"op", "search"}, {"q", "x"}}, &reply), "");
  // Seven fields for each of the three stations and one for the count, 22 in all.
  ASSERT_EQ(reply.Fields.size(), 3u * 7 + 1);
  EXPECT_EQ(reply.Fields[0].name, "s0_id");
  // Index 7 opens the second station, which is s2 because s1 was dropped.
  EXPECT_EQ(reply.Fields[7].value, "s2");
  EXPECT_EQ(reply.Fields[6].name, "s0_br");
  EXPECT_EQ(reply.Fields[6].value, "128");
  EXPECT_EQ(reply.Fields.back().name, "n");
  EXPECT_EQ(reply.Fields.back().value, "3");
  EXPECT_EQ(run({{"op", "fav"}, {"id", "s2"}}), "");
  std::vector<std::string> saved;
  // Read without a tick in between: saving a station has to rewrite the file by itself.
  stateFile(&saved);
  EXPECT_EQ(saved, std::vector<std::string>{"s2"});
  EXPECT_EQ(run({{"op", "unfav"}, {"id", "s2"}}), "");

  dir.on("GET", "/json/stations/search", Reply::json(json::array()));
  ASSERT_EQ(run({{"op", "search"}, {"q", "none"}}, &reply), "");
  // No match is not an error; the reply then holds just the count.
  ASSERT_EQ(reply.Fields.size(), 1u);
  EXPECT_EQ(reply.Fields[0].value, "0");
}

TEST_F(Requests, RadioPage) {
  http::Mux mux;
  netRadioRoutes(mux);
  auto get = [&] { return json::parse(http::testing::serveCall(mux, "GET", "/api/netradio").body); };
  // A refused operation still answers 200 with ok false, so the status is checked apart from the
  // body; a body that isn't JSON gives 400.
  auto post = [&](const std::string& body, int want = 200) {
    http::Response r = http::testing::serveCall(mux, "POST", "/api/netradio", body);
    EXPECT_EQ(r.status, want) << body;
    return json::parse(r.body, nullptr, false);
  };
  json g = get();
  EXPECT_FALSE(g.contains("cur"));
  EXPECT_EQ(g["state"], "stopped");
  EXPECT_EQ(g["vol"], 60);
  EXPECT_EQ(post(R"({"op":"jump"})"), json({{"ok", false}, {"error", "unknown"}}));
  EXPECT_EQ(post("not json", 400)["ok"], false);
  EXPECT_EQ(post(R"({"op":"play","id":"zz"})"), json({{"ok", false}, {"error", "unknown station"}}));
  // A loopback address is fine for a station the user adds, unlike for a directory icon.
  EXPECT_EQ(post(R"({"op":"add","name":"Mine","url":"http://127.0.0.1:9/x"})"), json({{"ok", true}, {"error", ""}}));
  g = get();
  ASSERT_EQ(g["saved"].size(), 1u);
  EXPECT_EQ(g["saved"][0]["name"], "Mine");
  // The id is generated when the station is added, so it has to be read back from the page's
  // answer.
  EXPECT_EQ(post(R"({"op":"play","id":")" + g["saved"][0]["id"].get<std::string>() + "\"}")["ok"], true);
  g = get();
  EXPECT_EQ(g["cur"]["name"], "Mine");
  EXPECT_EQ(g["byGame"], false);
  EXPECT_EQ(post(R"({"op":"vol","vol":250})")["ok"], true);
  EXPECT_EQ(get()["vol"], 100);
  // The body is a valid command; it is the foreign site given as the last argument that gets it
  // refused.
  EXPECT_EQ(http::testing::serveCall(mux, "POST", "/api/netradio", R"({"op":"stop"})", "https://evil.test").status, 403);
  EXPECT_EQ(http::testing::serveCall(mux, "DELETE", "/api/netradio").status, 403);
}
}  // namespace
}  // namespace ov::media
