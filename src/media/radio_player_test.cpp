/*
 * Runs the real player classes against fake mpv and cvlc programs and checks what those were told.
 * FakePlayers puts the fakes on PATH, and they log their arguments and commands as JSON lines,
 * which lines() picks out by kind. A fake works in its own process, so the tests poll with
 * eventually until the expected entries are there before comparing them. Error cases are chosen
 * through the mode string handed over in the environment.
 */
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

// The fake players of tests/tools, only those named, alone on PATH (with python to run
// them), logging to a file of this test.
struct FakePlayers {
  shell::testing::ShellEnv shellEnv;
  platform::testing::EnvGuard env;
  // Built from shellEnv, which must therefore be declared before it.
  fs::path log = shellEnv.dir.path() / "player.log";
  fakehub::FakeHub station;
  explicit FakePlayers(const std::vector<const char*>& names = {"mpv"}, const std::string& mode = "") {
    const fs::path bin = shellEnv.dir.path() / "bin";
    fs::create_directories(bin);
    fs::create_symlink("/usr/bin/python3", bin / "python3");
    for (const char* n : names) fs::create_symlink(fs::path(OV_SOURCE_DIR) / "tests/tools/fake-players" / n, bin / n);
    // Replaces the whole PATH, so a real mpv or VLC on the machine can't be picked up.
    env.set("PATH", bin.string());
    env.set("OV_FAKE_PLAYER_LOG", log.string());
    env.set("OV_FAKE_PLAYER_MODE", mode);
    station.on("GET", "/s", fakehub::Reply::make(200, "abc", "audio/mpeg"));
  }
  // Returns the values logged under one key, in log order. A line still being written parses to a
  // discarded value, for which contains is false, so it is skipped until a later call.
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
  FakePlayers mpv;
  ASSERT_TRUE(platformHasPlayer());
  auto p = platformNRPlayer(false);
  const std::string url = mpv.station.url() + "/s";
  p->Play(url, 35);
  p->Play(url, 40);
  p->SetVolume(20);
  p->Stop();
  // Two commands for each of the two plays, one for SetVolume and one for Stop make six; Close
  // adds the seventh below.
  ASSERT_TRUE(eventually([&] { return mpv.lines("cmd").size() == 6; }));
  // The station serves "abc" for each request, so both plays must have fetched the stream.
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
  FakePlayers mpv({"mpv"}, "crash");
  auto p = platformNRPlayer(true);  // no VLC here: the alternate is mpv as well
  try {
    p->Play("http://127.0.0.1:9/x", 50);
    ADD_FAILURE();
  } catch (const Error& e) {
    // The fake's error output has to arrive through quitText, in place of the generic text for a
    // silent exit.
    EXPECT_STREQ(e.what(), "mpv: no audio device");
  }
  try {
    p->SetVolume(10);
    ADD_FAILURE();
  } catch (const Error& e) {
    // The dead process is noticed before anything is sent, and SetVolume doesn't start a new one.
    EXPECT_STREQ(e.what(), "the player isn't running");
  }
  p->Stop();  // never fails
}

TEST(RadioPlayer, VlcTakesItsCommandsOnStandardInput) {
  FakePlayers vlc({"cvlc"});
  ASSERT_TRUE(platformHasPlayer());
  auto p = platformNRPlayer(false);  // no mpv: VLC is the one player
  const std::string url = vlc.station.url() + "/s";
  p->Play(url, 50);
  p->SetVolume(100);
  p->SetVolume(0);
  // Waits for the stream to be fetched before Stop is sent, since stop could otherwise overtake
  // the playback.
  ASSERT_TRUE(eventually([&] { return readFile(vlc.log.string() + ".bytes") == std::optional<std::string>("abc"); }));
  p->Stop();
  p->Close();
  ASSERT_TRUE(eventually([&] { return vlc.lines("cmd").size() == 6; }));
  EXPECT_EQ(json(vlc.lines("args")), json::parse(R"([["-I","rc","--no-video","--rc-fake-tty"]])"));
  // VLC's console volume: 256 is full
  EXPECT_EQ(json(vlc.lines("cmd")),
            json({"add " + url, "volume 128", "volume 256", "volume 0", "stop", "quit"}));
}

TEST(RadioPlayer, WhichPlayerIsTheDefaultAndWhichTheAlternate) {
  struct Case {
    std::vector<const char*> installed;
    bool alternate;
    const char* first;  // the started program's first argument tells which one it is
  };
  // Covers both choices with both players installed, both with VLC alone, and the alternate with
  // mpv alone, where it has to fall back to mpv.
  const Case cases[] = {{{"mpv", "cvlc"}, false, "--no-config"}, {{"mpv", "cvlc"}, true, "-I"},
                        {{"cvlc"}, false, "-I"},                 {{"cvlc"}, true, "-I"},
                        {{"mpv"}, true, "--no-config"}};
  for (const Case& c : cases) {
    FakePlayers fp(c.installed);
    auto p = platformNRPlayer(c.alternate);
    p->Play(fp.station.url() + "/s", 10);
    ASSERT_TRUE(eventually([&] { return fp.lines("args").size() == 1; }));
    EXPECT_EQ(fp.lines("args")[0][0], c.first) << c.installed.size() << " installed, alternate " << c.alternate;
    p->Close();
  }
  // The empty list is spelled out because the default argument would install mpv.
  FakePlayers none(std::vector<const char*>{});
  EXPECT_FALSE(platformHasPlayer());
}

// In this mode the process stays alive without a socket, so neither the early exit nor a
// connection ends the wait. The test really takes about ten seconds.
TEST(RadioPlayer, AnMpvWhoseSocketNeverOpensIsGivenUpAfterTenSeconds) {
  FakePlayers mpv({"mpv"}, "never");
  auto p = platformNRPlayer(false);
  try {
    p->Play("http://127.0.0.1:9/x", 50);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the player didn't start");
  }
}
}  // namespace
}  // namespace ov::media
