// PC media in the real program: the mod's watch file starts the media session reader
// against a player on a private session bus, pcmedia.xml shows the track with its art, and
// the mod's commands reach the player.
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "game_home.h"
#include "platform/dbus_test_util.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::map<std::string, std::string> pcMediaFile(const fs::path& V) {
  pugi::xml_document d;
  std::map<std::string, std::string> out;
  if (!d.load_file((V / "pcmedia.xml").c_str())) return out;
  for (auto a : d.child("pcmedia").attributes()) out[a.name()] = a.value();
  return out;
}

TEST(PcMedia, WatchFileStateArtAndCommandsThroughTheBus) {
  ov::platform::testing::PrivateBus bus;
  if (!bus.up()) GTEST_SKIP() << "no dbus-daemon";
  e2e::GameHome gh;
  // 40 x 20, left half red and right half blue: the art is its 20 x 20 middle.
  const fs::path art = gh.home->path() / "cover.png";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; im=Image.new('RGB',(40,20),(200,0,0)); "
                         "im.paste((0,0,200),(20,0,40,20)); im.save('" + art.string() + "')\"").c_str()),
            0);
  const fs::path log = bus.dir() / "calls.log";
  ASSERT_NE(ov::platform::testing::startMprisPlayer(
                bus, "vornplayer",
                R"({"status":"Playing","title":"Road Song","artist":["Band"],"album":"LP","length":200000000,)"
                R"("position":1000000,"desktop":"vlc","artUrl":"file://)" + art.string() + "\"}",
                log),
            0)
      << "python3-dbusmock missing?";
  e2e::Program p(gh.opts());
  const fs::path V = gh.mod.exchange();
  auto touch = [&](std::chrono::seconds age) {
    std::ofstream(V / "pcmedia_watch.xml") << "<pcmedia_watch/>";
    fs::last_write_time(V / "pcmedia_watch.xml", fs::file_time_type::clock::now() - age);
  };
  touch(0s);
  std::map<std::string, std::string> st;
  ASSERT_TRUE(e2e::waitFor(
      [&] {
        st = pcMediaFile(V);
        return st["title"] == "Road Song" && !st["art"].empty();
      },
      30s))
      << st["err"];
  EXPECT_EQ(st["app"], "VLC");
  EXPECT_EQ(st["playing"], "true");
  EXPECT_EQ(st["dur"], "200000");
  EXPECT_GE(std::stoll(st["pos"]), 1000);
  EXPECT_TRUE(st["art"].starts_with("pcmedia/art_") && st["art"].ends_with("_20x20.png")) << st["art"];
  EXPECT_TRUE(fs::is_regular_file(V / st["art"]));
  EXPECT_EQ(st["artColor"].size(), 6u);

  auto next = gh.mod.ask("c1", "pcMediaCmd", {{"cmd", "next"}});
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->ok) << next->error;
  auto seek = gh.mod.ask("c2", "pcMediaCmd", {{"cmd", "seek"}, {"ms", "42000"}});
  ASSERT_TRUE(seek);
  EXPECT_TRUE(seek->ok) << seek->error;
  auto vol = gh.mod.ask("c3", "pcMediaCmd", {{"cmd", "volume"}, {"ms", "10"}});
  ASSERT_TRUE(vol);
  EXPECT_FALSE(vol->ok);
  EXPECT_EQ(vol->error, "changing other apps' volume is not allowed");
  auto calls = [&] { return e2e::readBytes(log); };
  EXPECT_TRUE(e2e::waitFor([&] { return calls().find(" Next\n") != std::string::npos; }, 20s)) << calls();
  EXPECT_TRUE(e2e::waitFor([&] { return calls().find(" SetPosition \"/org/vorn/track/1\" 42000000\n") != std::string::npos; }, 20s))
      << calls();

  // A stale watch file: the reader stops and the state is empty; commands are refused.
  touch(40s);
  ASSERT_TRUE(e2e::waitFor([&] { return pcMediaFile(V)["title"].empty() && pcMediaFile(V)["ok"] == "true"; }, 20s));
  auto late = gh.mod.ask("c4", "pcMediaCmd", {{"cmd", "next"}});
  ASSERT_TRUE(late);
  EXPECT_EQ(late->error, "PC media is not running");
}
}  // namespace
