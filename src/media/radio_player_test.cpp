#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "fake_hub.h"
#include "media/netradio.h"
#include "media/radio_test_util.h"
#include "platform/test_env.h"
#include "shell/shell_test_env.h"

namespace ov::media {
namespace {
using nlohmann::json;
using radiotest::eventually;

// The fake mpv of tests/tools on PATH, logging to a file of this test.
struct FakeMpv {
  shell::testing::ShellEnv shellEnv;
  platform::testing::EnvGuard env;
  fs::path log = shellEnv.dir.path() / "player.log";
  fakehub::FakeHub station;
  explicit FakeMpv(const std::string& mode = "") {
    env.set("PATH", std::string(OV_SOURCE_DIR) + "/tests/tools/fake-players:/usr/bin:/bin");
    env.set("OV_FAKE_PLAYER_LOG", log.string());
    env.set("OV_FAKE_PLAYER_MODE", mode);
    station.on("GET", "/s", fakehub::Reply::make(200, "abc", "audio/mpeg"));
  }
  std::vector<json> lines(const char* kind) {
    std::vector<json> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line, nullptr, false);
      if (j.contains(kind)) out.push_back(j[kind]);
    }
    return out;
  }
};

TEST(RadioPlayer, MpvStartsOnceAndTakesCommandsOverItsSocket) {
  FakeMpv mpv;
  ASSERT_TRUE(platformHasPlayer());
  auto p = platformNRPlayer(false);
  const std::string url = mpv.station.url() + "/s";
  p->Play(url, 35);
  p->Play(url, 40);
  p->SetVolume(20);
  p->Stop();
  ASSERT_TRUE(eventually([&] { return mpv.lines("cmd").size() == 6; }));
  EXPECT_TRUE(eventually([&] { return readFile(mpv.log.string() + ".bytes") == std::optional<std::string>("abcabc"); }));
  p->Close();
  ASSERT_TRUE(eventually([&] { return mpv.lines("cmd").size() == 7; }));
  const auto args = mpv.lines("args");
  ASSERT_EQ(args.size(), 1u);  // one process for every play
  const fs::path dir = mpv.shellEnv.cfgDir() / "radio";
  const std::string sock = args[0].back().get<std::string>();
  EXPECT_EQ(args[0], json({"--no-config", "--no-video", "--idle=yes", "--no-ytdl", "--load-scripts=no", sock}));
  EXPECT_TRUE(sock.starts_with("--input-ipc-server=" + dir.string() + "/")) << sock;
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(json(mpv.lines("cmd")), json::parse(R"([["loadfile",")" + url + R"("],["set_property","volume",35],
      ["loadfile",")" + url + R"("],["set_property","volume",40],["set_property","volume",20],["stop"],["quit"]])"));
}

TEST(RadioPlayer, APlayerThatQuitsReportsItsErrorOutput) {
  FakeMpv mpv("crash");
  auto p = platformNRPlayer(true);  // no VLC here: the alternate is mpv as well
  try {
    p->Play("http://127.0.0.1:9/x", 50);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "mpv: no audio device");
  }
  try {
    p->SetVolume(10);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the player isn't running");
  }
  p->Stop();  // never fails
}
}  // namespace
}  // namespace ov::media
