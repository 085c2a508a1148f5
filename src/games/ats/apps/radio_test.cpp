/*
 * Sends radio operations as phone fields to atsXRadio and checks the JSON or the error text that
 * comes back, with FakePlayer objects in place of real playback. The radio engine is global, so
 * RadioEnv resets it before and after a test; otherwise stations and streams would carry over into
 * the next one. Time moves only when a test adds to env.steady, and atsXRadioTick is called by
 * hand, so the quiet rule is checked without waiting.
 */
#include "games/ats/apps/radio.h"
#include <gtest/gtest.h>
#include <algorithm>
#include "games/ats/apps/apps_test_env.h"
#include "media/radio_test_util.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using media::radiotest::FakePlayer;

// The radio engine with fake players, three saved stations, and the truck game's session.
struct RadioEnv : testing::AppsEnv {
  std::mutex mu;
  std::vector<std::shared_ptr<FakePlayer>> players;
  RadioEnv() {
    fs::create_directories(root() / "vorn");
    media::nrtesting::reset();
    media::nrtesting::setPlayers(
        [this](bool) {
          auto p = std::make_shared<FakePlayer>();
          std::scoped_lock l(mu);
          players.push_back(p);
          return p;
        },
        true);
    media::nrSetFolder(root() / "vorn");
    // nrLoad runs with nrMu held, like the other direct uses of the engine's state here.
    std::scoped_lock l(media::nrMu());
    media::nrLoad();
  }
  ~RadioEnv() {
    media::nrStop();
    atsXRadioTick();  // forgets the stopped stream
    media::nrtesting::reset();
    media::nrtesting::setPlayers(nullptr, true);
  }
  // Puts s1 to sn into both the saved list and the known map, as play looks a station up by id
  // while next and prev walk the list. It takes nrMu itself, and a second call would append the
  // same stations again.
  void save(int n) {
    std::scoped_lock l(media::nrMu());
    auto& st = media::nrStateLocked();
    for (int i = 1; i <= n; i++) {
      auto s = media::radiotest::RadioEngine::station("s" + std::to_string(i));
      st.saved.push_back(s);
      st.known[s.ID] = s;
    }
  }
  json ask(const testing::KV& kv) { return atsXRadio(testing::fields(kv)); }
  std::string err(const testing::KV& kv) {
    return testing::errorOf([&] { ask(kv); });
  }
  std::string current() { return ask({})["id"].get<std::string>(); }
};

// With nothing playing, prev starts at the first station. From then on the saved list is a ring:
// next after s3 gives s1, and prev from s1 gives s3.
TEST(AtsRadio, NextAndPrevious) {
  RadioEnv env;
  EXPECT_EQ(env.err({{"op", "next"}}), "no stations yet: search first");
  env.save(3);
  env.ask({{"op", "prev"}});
  EXPECT_EQ(env.current(), "s1");
  env.ask({{"op", "next"}});
  EXPECT_EQ(env.current(), "s2");
  env.ask({{"op", "next"}});
  EXPECT_EQ(env.current(), "s3");
  env.ask({{"op", "next"}});
  EXPECT_EQ(env.current(), "s1");
  env.ask({{"op", "prev"}});
  EXPECT_EQ(env.current(), "s3");
  EXPECT_EQ(env.ask({})["favorites"].size(), 3u);
}

TEST(AtsRadio, Errors) {
  RadioEnv env;
  struct Case {
    testing::KV in;
    const char* err;
  } cases[] = {
      {{{"op", "play"}, {"id", "zz"}}, "unknown station: search again"},
      {{{"op", "vol"}, {"v", "abc"}}, "bad volume"},
      {{{"op", "search"}, {"q", " "}}, "the station list didn't answer - try again later"},
      {{{"op", "tune"}}, "op: state, search, top, play, stop, next, prev, vol, fav or unfav"},
  };
  for (const auto& c : cases) EXPECT_EQ(env.err(c.in), c.err) << c.in[0].second;
  // A number out of range is brought to the nearest end of 0 to 100, while text that is no number
  // is refused, as in the table above.
  EXPECT_EQ(env.ask({{"op", "vol"}, {"v", "150"}})["vol"], 100);
  EXPECT_EQ(env.ask({{"op", "vol"}, {"v", "-5"}})["vol"], 0);
}

TEST(AtsRadio, StopsWhenTheTruckGameGoesQuiet) {
  RadioEnv env;
  env.save(2);
  env.tele(10);  // the plugin is heard now
  env.ask({{"op", "play"}, {"id", "s1"}});
  ASSERT_NE(atsRadioKeyForTest(), "");
  // Silence of exactly kRadioQuietS, 60 s, still leaves the stream playing; the one second added
  // below makes it 61 and ends it.
  env.steady += std::chrono::seconds(60);
  atsXRadioTick();
  EXPECT_EQ(env.ask({})["state"] == "stopped", false);
  env.steady += std::chrono::seconds(1);
  atsXRadioTick();
  EXPECT_EQ(env.ask({})["state"], "stopped");
  EXPECT_EQ(atsRadioKeyForTest(), "");
  auto lines = env.testing::AtsEnv::log(60);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "internet radio: ATS closed, stopping the stream"), 1);
  // A station started on the desktop page afterwards keeps playing.
  env.ask({{"op", "play"}, {"id", "s1"}});
  // This stream replaces the phone's, so the tick drops the phone's key and leaves playback alone,
  // though 181 s have passed since env.tele.
  media::nrPlay(false, media::radiotest::RadioEngine::station("desk"));
  env.steady += std::chrono::seconds(120);
  atsXRadioTick();
  EXPECT_EQ(atsRadioKeyForTest(), "");
  EXPECT_EQ(env.current(), "desk");
  EXPECT_NE(env.ask({})["state"], "stopped");
}
}  // namespace
}  // namespace ov::ats
