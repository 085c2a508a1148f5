/*
 * Checks the alert list and the radar pictures on a weather set-up with scripted places and web
 * answers. The radar tests work at two depths: RadarEnv replaces the fetch hook to test widths,
 * frame counts and byte shares, while the last two tests let the real fetch run against scripted
 * GIF bytes.
 */
#include "games/ats/apps/alerts_radar.h"
#include <gtest/gtest.h>
#include "base/base64.h"
#include "base/files.h"
#include "games/ats/apps/shot_edit.h"
#include "games/ats/apps/wx_test_env.h"
#include "services/weather.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::wxPeriod;

// Scripts one geocoder hit and the weather of its point. The longitude is fixed at -90, so cities
// need different latitudes to have points of their own. An empty radar makes a place without a
// station.
json wxCity(testing::WxEnv& env, const std::string& c, double lat, const json& alerts, const std::string& radar = "KFWS") {
  env.geo(c, json::array({{{"name", c}, {"latitude", lat}, {"longitude", -90}, {"admin1", "Texas"}, {"country_code", "US"}}}));
  env.point(bridge::pointKey(lat, -90), json::array({wxPeriod("Today", true, 80)}), json::array(), alerts, radar);
  return {};
}

TEST(AtsAlerts, OneRowPerAlertUnderTheFirstCity) {
  testing::WxEnv env;
  json storm = {{"id", "a1"}, {"event", "Tornado Warning"}, {"headline", "Take cover"}, {"severity", "Extreme"},
                {"expires", "2024-06-01T15:00:00-05:00"}, {"description", "Line one\nline two"}};
  json heat = {{"id", "a2"}, {"event", "Heat Advisory"}};
  wxCity(env, "A", 30, json::array({storm}));
  wxCity(env, "B", 31, json::array({storm, heat}));
  for (int i = 2; i < 9; i++) wxCity(env, std::string(1, char('A' + i)), 30 + i, json::array({{{"id", "c" + std::to_string(i)}}}));
  json got = atsXAlertsReq(testing::fields({{"cities", "A|B|C|D|E|F|G|H|I"}}));
  EXPECT_EQ(got["source"], "National Weather Service");
  ASSERT_EQ(got["alerts"].size(), 8u);  // a1, a2, then C to H: the ninth city is not asked
  EXPECT_EQ(got["alerts"][0], (json{{"city", "A"}, {"id", "a1"}, {"event", "Tornado Warning"}, {"headline", "Take cover"},
                                    {"severity", "Extreme"}, {"expires", "2024-06-01T15:00:00-05:00"}, {"text", "Line one line two"}}));
  // B repeats a1, which is already listed under A, so its first row is a2.
  EXPECT_EQ(got["alerts"][1]["city"], "B");
  EXPECT_EQ(got["alerts"][7]["id"], "c7");
  EXPECT_EQ(env.askedFor(shell::geocodeBase() + "?count=10&countryCode=US&format=json&language=en&name=I"), 0u);

  // Nowhere has no script and fails. Next to C that failure is swallowed; asked alone, it is
  // thrown.
  EXPECT_EQ(atsXAlertsReq(testing::fields({{"cities", "Nowhere|C"}}))["alerts"].size(), 1u);
  EXPECT_EQ(testing::errorOf([] { atsXAlertsReq(testing::fields({{"cities", "Nowhere"}})); }),
            "the place lookup didn't answer - try again later");
  EXPECT_EQ(atsXAlertsReq({}), (json{{"alerts", json::array()}, {"source", "National Weather Service"}}));
}

// Fills the frame with repeatable noise. Noise compresses badly, which puts the byte caps to a
// real test, and the seed taken from i makes frames differ while a later call can rebuild the same
// one.
Picture radarFrame(int i) {
  Picture p;
  p.width = 600;
  p.height = 550;
  p.rgba.resize(600 * 550 * 4);
  uint32_t s = uint32_t(i) + 1;
  for (auto& b : p.rgba) b = uint8_t((s = s * 1664525 + 1013904223) >> 24);
  return p;
}

// Swaps the global fetch hook for one that records its calls, and puts the old one back at the
// end. The hook holds this object's address, so it must not outlive it; saved is filled before the
// constructor body replaces the hook.
struct RadarEnv : testing::WxEnv {
  std::vector<std::pair<std::string, bool>> fetched;
  size_t frames = 10;
  decltype(atsRadarFetch) saved = atsRadarFetch;
  RadarEnv() {
    atsRadarFetch = [this](const std::string& st, bool loop) {
      fetched.push_back({st, loop});
      std::vector<Picture> out;
      for (size_t i = 0; i < frames; i++) out.push_back(radarFrame(int(i)));
      return out;
    };
  }
  ~RadarEnv() { atsRadarFetch = saved; }
};

TEST(AtsRadar, FramesWidthsAndByteShares) {
  RadarEnv env;
  wxCity(env, "A", 30, json::array());
  wxCity(env, "Z", 40, json::array(), "");
  EXPECT_EQ(testing::errorOf([] { atsXRadarReq(testing::fields({{"city", "Z"}})); }), "no weather radar covers this place");
  // A place without a station fails before a fetch is tried.
  EXPECT_TRUE(env.fetched.empty());

  // Widths are held to 64..480, so 1000 gives 480 and 10 gives 64, while text that is no number
  // gives the default 320. Loops stop at 320 whatever was asked.
  struct Case {
    std::string w, loop;
    size_t frames;
    int width;
    size_t cap;
  } cases[] = {
      {"1000", "", 1, 480, kRadarOneBytes}, {"1000", "on", 6, 320, kRadarLoopBytes / 6},
      {"10", "", 1, 64, kRadarOneBytes},    {"abc", "1", 6, 320, kRadarLoopBytes / 6},
  };
  for (const auto& c : cases) {
    json got = atsXRadarReq(testing::fields({{"city", "A"}, {"w", c.w}, {"loop", c.loop}}));
    EXPECT_EQ(env.fetched.back(), (std::pair<std::string, bool>{"KFWS", !c.loop.empty()}));
    EXPECT_EQ(got["station"], "KFWS");
    EXPECT_EQ(got["mime"], "image/jpeg");
    EXPECT_EQ(got["time"], env.now);
    ASSERT_EQ(got["frames"].size(), c.frames) << c.w << c.loop;
    for (const auto& f : got["frames"]) {
      std::string jpg;
      ASSERT_TRUE(base64Decode(f.get<std::string>(), jpg));
      EXPECT_LE(jpg.size(), c.cap);
      EXPECT_LE(decodePicture(jpg).width, c.width);
    }
  }
  // The last frame of the loop is the newest: the one a single picture shows.
  json one = atsXRadarReq(testing::fields({{"city", "A"}, {"w", "64"}}));
  std::string jpg;
  ASSERT_TRUE(base64Decode(one["frames"][0].get<std::string>(), jpg));
  // The hook hands out frames 0 to 9, so the single picture has to be frame 9, encoded with the
  // same width and cap.
  EXPECT_EQ(jpg, atsJPEGFit(radarFrame(9), 64, kRadarOneBytes));
  // A fetch that succeeds with no frames reads the same to the phone as one that failed.
  env.frames = 0;
  EXPECT_EQ(testing::errorOf([] { atsXRadarReq(testing::fields({{"city", "A"}})); }),
            "the radar picture didn't load - try again later");
}

TEST(AtsRadar, FetchFromTheRadarService) {
  testing::WxEnv env;
  EXPECT_EQ(testing::errorOf([] { atsRadarFetchOnline("KFWS", true); }), "the radar picture didn't load - try again later");
  EXPECT_EQ(env.asked.back(), shell::radarBase() + "KFWS_loop.gif");
  EXPECT_TRUE(env.guarded.empty()) << "the radar service the user set is read plainly";
  env.web[shell::radarBase()] = {"GIF89a\x01", ""};
  // This picture is cut off right after its header. The decoder's own text is passed on, so the
  // test only asks that there is one.
  EXPECT_NE(testing::errorOf([] { atsRadarFetchOnline("KFWS", false); }), "");
  EXPECT_EQ(env.asked.back(), shell::radarBase() + "KFWS_0.gif");
  // A logical screen 4,097 pixels wide: refused by the decoder's caps before any pixel.
  env.web[shell::radarBase()] = {std::string("GIF89a\x01\x10\x10\x00\x00\x00\x00;", 14), ""};
  // The length 14 above is needed because the bytes hold zeros, at which a plain C string would
  // end.
  EXPECT_NE(testing::errorOf([] { atsRadarFetchOnline("KFWS", false); }), "");
}
TEST(AtsRadar, ATenFrameLoopGivesSixSmallFrames) {
  testing::WxEnv env;
  wxCity(env, "A", 30, json::array());
  env.web[shell::radarBase()] = {*readFile(fs::path(OV_SOURCE_DIR) / "tests/fixtures/ats/media/radar_loop.gif"), ""};
  json got = atsXRadarReq(testing::fields({{"city", "A"}, {"w", "1000"}, {"loop", "true"}}));
  EXPECT_EQ(env.asked.back(), shell::radarBase() + "KFWS_loop.gif");
  ASSERT_EQ(got["frames"].size(), 6u);
  std::vector<Picture> frames;
  for (const auto& f : got["frames"]) {
    std::string jpg;
    ASSERT_TRUE(base64Decode(f.get<std::string>(), jpg));
    // This is one frame's share of the loop budget, 231424 / 6 rounded down.
    EXPECT_LE(jpg.size(), 38570u);
    frames.push_back(decodePicture(jpg));
    EXPECT_EQ(frames.back().width, 320);
  }
  // The last frame's yellow bar sits at 360..440 of 600 pixels, 40..90 of 550 high.
  const Picture& last = frames.back();
  // At 320 of 600 pixels the scale is about 0.533, so column 213 and row 35 lie near 400 and 65 in
  // the original, the middle of the bar.
  const uint8_t* bar = &last.rgba[(size_t(35) * size_t(last.width) + size_t(213)) * 4];
  // Yellow is high red and green with low blue; the loose bounds leave room for JPEG loss.
  EXPECT_GT(bar[0], 190);
  EXPECT_GT(bar[1], 160);
  EXPECT_LT(bar[2], 80);
}
}  // namespace
}  // namespace ov::ats
