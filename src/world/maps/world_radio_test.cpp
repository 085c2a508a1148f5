/*
 * Checks the address test as a table of texts, then drives the play and stop handler against the
 * radio engine of the RadioEngine fixture. checkOf and play each fold success and failure into one
 * string, so a table row needs a single expected text. The handler tests read the engine back
 * through nrSnap, the state file and the locked state, to see what a play changed and what a
 * refused one left alone.
 */
#include "world/maps/world_radio.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include "media/radio_test_util.h"
#include "world/bus_handlers.h"
namespace ov::world {
namespace {
using media::radiotest::RadioEngine;

// The "ok " prefix keeps an accepted address apart from an error text.
std::string checkOf(std::string_view url) {
  try {
    return "ok " + wrCheckURL(url);
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(WrCheckURL, Addresses) {
  const std::string none = "this station has no usable stream address";
  const std::string local = "this station's stream address isn't a public one";
  const std::string hls =
      "this station is an HLS stream (.m3u8): Ostrevane Vorn plays Icecast / Shoutcast streams (MP3, AAC, OGG) for now";
  struct Case {
    std::string url, want;
  } cases[] = {
      {"", none},
      {"   ", none},
      {"ftp://radio.example/live", none},
      {"http://user@radio.example/live", none},
      {"http://user:pw@radio.example/live", none},
      {"http://", none},
      {"http:///live", none},
      {"not a url", none},
      {"http://localhost:8000/live", local},
      {"http://LOCALHOST/live", local},
      {"http://radio.localhost/live", local},
      {"http://box.local/live", local},
      {"http://127.0.0.1/live", local},
      {"http://10.1.2.3/live", local},
      {"http://172.16.0.1/live", local},
      {"http://172.31.255.255/live", local},
      {"http://192.168.1.20/live", local},
      {"http://169.254.1.1/live", local},
      {"http://0.0.0.0/live", local},
      {"http://224.0.0.1/live", local},
      {"http://239.1.1.1/live", local},
      {"http://[::1]/live", local},
      {"http://[::]/live", local},
      {"http://[fe80::1]/live", local},
      {"http://[fd00::5]/live", local},
      {"http://[ff02::1]/live", local},
      {"http://[::ffff:127.0.0.1]/", local},
      {"http://[::ffff:10.0.0.1]/", local},
      {"https://radio.example/live.M3U8", hls},
      {"https://radio.example/a/index.m3u8", hls},
      {"http://172.32.0.1/live", "ok http://172.32.0.1/live"},
      {"http://8.8.8.8:8000/stream", "ok http://8.8.8.8:8000/stream"},
      {"http://[2001:db8::1]/stream", "ok http://[2001:db8::1]/stream"},
      {"https://radio.example/list.m3u", "ok https://radio.example/list.m3u"},
      {"https://radio.example/list.pls", "ok https://radio.example/list.pls"},
      {"  http://radio.example/live \t", "ok http://radio.example/live"},
      {"HTTP://radio.example/live", "ok http://radio.example/live"},
  };
  for (auto& c : cases) EXPECT_EQ(checkOf(c.url), c.want) << c.url;
  // A megabyte of address is judged like any other, without a crash.
  std::string big = "http://radio.example/" + std::string(1 << 20, 'a');
  EXPECT_NO_FATAL_FAILURE(checkOf(big));
}

struct WorldRadio : RadioEngine {
  // No station directory: the engine reports plays to it in the background.
  void SetUp() override {
    ::setenv("DADERURURARIZ_RADIOBROWSER", " , ", 1);
    // Runs after the variable is set, and TearDown removes the variable only after the engine's
    // own, so the setting holds for the whole life of the fixture.
    RadioEngine::SetUp();
  }
  void TearDown() override {
    RadioEngine::TearDown();
    ::unsetenv("DADERURURARIZ_RADIOBROWSER");
  }
  // Returns "name=value" only when the reply has exactly one field, and "?" otherwise, so
  // "state=playing" also shows that nothing else was added.
  std::string play(std::vector<bridge::Field> f) {
    bridge::Request req;
    req.ID = "r1";
    req.Kind = "worldRadioPlay";
    req.Fields = std::move(f);
    bridge::Response r;
    try {
      handleWorldRadio(V, r, req);
    } catch (const std::exception& e) {
      return e.what();
    }
    return r.Fields.size() == 1 ? r.Fields[0].name + "=" + r.Fields[0].value : "?";
  }
};

TEST_F(WorldRadio, StationIdsAndNames) {
  // 64 characters are the longest id allowed. Letters, digits, "_" and "-" pass; a blank or a dot
  // doesn't.
  struct Case {
    std::string id, want;
  } cases[] = {{std::string(64, 'a'), "state=playing"},
               {"Abc_09-x", "state=playing"},
               {std::string(65, 'a'), "bad station"},
               {"", "bad station"},
               {"a b", "bad station"},
               {"a.b", "bad station"}};
  for (auto& c : cases) EXPECT_EQ(play({{"url", "http://radio.example/live"}, {"id", c.id}}), c.want) << c.id;
  EXPECT_EQ(play({{"url", "http://radio.example/live"}, {"id", "s1"}, {"name", std::string(61, 'n')}}),
            "state=playing");
  auto snap = media::nrSnap();
  // An ASSERT, because the lines below dereference cur.
  ASSERT_TRUE(snap.cur);
  EXPECT_EQ(snap.cur->ID, "w_s1");
  // The 61 letters are cut to 60, counting the ellipsis.
  EXPECT_EQ(snap.cur->Name, std::string(59, 'n') + "…");
  EXPECT_EQ(snap.cur->Tags, "Ostrevane World");
  EXPECT_FALSE(snap.cur->Own);
  EXPECT_TRUE(snap.byGame);
  // A name of blanks and a control character is empty once cleaned, so the default name takes its
  // place.
  EXPECT_EQ(play({{"url", "http://radio.example/live"}, {"id", "s2"}, {"name", " \x01 "}}), "state=playing");
  EXPECT_EQ(media::nrSnap().cur->Name, "Ostrevane World radio");
  // The station must reach the state file too, not just the running engine.
  auto st = stateFile();
  EXPECT_EQ(st["id"], "w_s2");
  EXPECT_EQ(st["name"], "Ostrevane World radio");
}

TEST_F(WorldRadio, VolumeAndRefusals) {
  // The rows depend on their order, because the volume carries over from play to play: "x" keeps
  // the 0 set by "-5", and the empty text keeps 40. "150" ends at 100.
  struct Case {
    const char* vol;
    int want;
  } cases[] = {{"150", 100}, {"-5", 0}, {"x", 0}, {"40", 40}, {"", 40}};
  for (auto& c : cases) {
    EXPECT_EQ(play({{"url", "http://radio.example/live"}, {"id", "v"}, {"vol", c.vol}}), "state=playing");
    EXPECT_EQ(media::nrSnap().vol, c.want) << c.vol;
  }
  // A refused play leaves station, folder and volume as they were.
  auto before = media::nrSnap();
  // A folder other than V, so a refused play that still stored its folder would show in the check
  // below.
  fs::path other = V.parent_path() / "other";
  bridge::Request req;
  req.Kind = "worldRadioPlay";
  // This request fails on its address and the next one on its id. Both carry volume 7, which
  // differs from the 40 left by the table.
  req.Fields = {{"url", "http://127.0.0.1/x"}, {"id", "z"}, {"vol", "7"}};
  bridge::Response r;
  EXPECT_THROW(handleWorldRadio(other, r, req), Error);
  req.Fields = {{"url", "http://radio.example/x"}, {"id", "z z"}, {"vol", "7"}};
  EXPECT_THROW(handleWorldRadio(other, r, req), Error);
  auto after = media::nrSnap();
  EXPECT_EQ(after.vol, before.vol);
  EXPECT_EQ(after.cur->ID, before.cur->ID);
  {
    std::scoped_lock l(media::nrMu());
    EXPECT_EQ(media::nrStateLocked().folder, V);
  }
  // Stop, with or without anything playing; another kind is refused.
  for (int i = 0; i < 2; i++) {
    bridge::Request stop;
    stop.Kind = "worldRadioStop";
    bridge::Response sr;
    EXPECT_NO_THROW(handleWorldRadio(V, sr, stop));
    EXPECT_TRUE(sr.Fields.empty());
    EXPECT_EQ(media::nrSnap().state, "stopped");
  }
  bridge::Request odd;
  odd.Kind = "worldRadioPause";
  EXPECT_THROW(handleWorldRadio(V, r, odd), Error);
}
}  // namespace
}  // namespace ov::world
