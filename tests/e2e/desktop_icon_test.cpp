// The program icon against the real program: written at start, served to the page,
// and given to the program's own Desktop launchers when the look changes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using e2e::logHas;

// PNG width and height from its header.
std::pair<uint32_t, uint32_t> pngSize(const std::string& b) {
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
  };
  return {be(16), be(20)};
}

TEST(DesktopIcon, WrittenAtStartServedAndFollowsTheLook) {
  auto home = std::make_shared<e2e::Home>();
  fs::path prog = fs::canonical(OV_PROGRAM), desk = home->path() / "Desktop";
  fs::create_directories(desk);
  fs::path world = desk / "Ostrevane World.desktop";
  std::ofstream(world) << "[Desktop Entry]\nType=Application\nName=Ostrevane World\nExec=" << prog.string()
                       << " --world\nIcon=\n";
  e2e::Options o;
  o.home = home;
  e2e::Program p(o);
  fs::path icons = home->configDir() / "icons";
  ASSERT_TRUE(e2e::waitFor([&] { return fs::exists(icons / "look.txt"); }, 20s));
  EXPECT_EQ(e2e::readBytes(icons / "look.txt"), "ovblue");
  EXPECT_EQ(e2e::readBytes(icons / "vorn_ovblue.ico"), e2e::readBytes(fs::path(OV_ICON_DIR) / "vorn_ovblue.ico"));
  EXPECT_TRUE(fs::exists(icons / "vorn_ovblue.png"));
  // A first start has no record yet, so the launcher gets the icon.
  EXPECT_NE(e2e::readBytes(world).find("\nIcon=" + (icons / "vorn_ovblue.png").string() + "\n"), std::string::npos)
      << e2e::readBytes(world);

  auto classic = p.get("/vornicon.png?look=classic");
  ASSERT_EQ(classic.status, 200);
  EXPECT_EQ(classic.header("Content-Type"), "image/png");
  EXPECT_EQ(classic.header("Cache-Control"), "max-age=86400");
  EXPECT_EQ(pngSize(classic.body), std::make_pair(256u, 256u));
  // No look or a junk one: the default picture, which differs from another look's.
  auto plain = p.get("/vornicon.png"), junk = p.get("/vornicon.png?look=%22%3E%3Cx"),
       ovblue = p.get("/vornicon.png?look=ovblue"), golden = p.get("/vornicon.png?look=golden");
  EXPECT_EQ(plain.status, 200);
  EXPECT_TRUE(plain.body == ovblue.body);
  EXPECT_TRUE(junk.body == ovblue.body);
  EXPECT_EQ(pngSize(golden.body), std::make_pair(256u, 256u));
  EXPECT_TRUE(golden.body != ovblue.body);

  ASSERT_EQ(p.post("/api/look", R"({"look":"golden"})").status, 200);
  ASSERT_TRUE(e2e::waitFor([&] { return e2e::readBytes(icons / "look.txt") == "golden"; }, 20s));
  EXPECT_TRUE(fs::exists(icons / "vorn_golden.ico"));
  EXPECT_NE(e2e::readBytes(world).find("\nIcon=" + (icons / "vorn_golden.png").string() + "\n"), std::string::npos)
      << e2e::readBytes(world);
  EXPECT_TRUE(e2e::waitFor([&] { return logHas(p, "Vorn icon: ostrevane world.desktop now uses the golden icon"); }, 5s));
}
}  // namespace
