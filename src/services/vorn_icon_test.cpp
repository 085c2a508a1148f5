/*
 * Builds icon files by hand to check the parser's errors, compares the embedded icons with the
 * sizes and colours of each look, and then runs whole icon changes on the Desktop and
 * configuration folder that BridgeEnv supplies. The byte helpers nest: an image from bitmap or
 * pngHead goes into oneImage, and the result into parseICO. The ApplyIcon tests create launcher
 * files, call applyVornIcon and read the files back. They share the program's log, so the fixture
 * clears it first and LogMark counts only the lines added after a chosen point. The route tests
 * compare the served body with vornIconPNG.
 */
#include "services/vorn_icon.h"
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/route_test_util.h"
#include "base/image.h"
#include "bridge/bridge_test_env.h"
#include "bridge/registry.h"
#include "platform/process.h"
#include "platform/shortcut.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::bridge {
namespace {
using testing::BridgeEnv;

// Icon files store their numbers low byte first, so 0x1234 goes out as 34 12; put32 sends the low
// half before the high half for the same reason.
void put16(std::string& s, uint32_t v) { s += char(v & 0xff), s += char((v >> 8) & 0xff); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xffff), put16(s, v >> 16); }

// A 32-bit bitmap image of n pixels with the given header fields.
std::string bitmap(int n, int32_t height, uint16_t bits, size_t pixelBytes) {
  // The fields written here take 16 bytes, and the 24 zeros fill the header up to the 40 bytes
  // that its first field states. Height, bit count and pixel length are taken as given, so a test
  // can make them disagree with n.
  std::string s;
  put32(s, 40);
  put32(s, uint32_t(n));
  put32(s, uint32_t(height));
  put16(s, 1);
  put16(s, bits);
  s.append(24, '\0');
  s.append(pixelBytes, '\x7f');
  return s;
}
// Four bytes of colour per pixel, then a one-bit mask whose rows are padded to whole 32-bit words.
// For n = 16 that is 1024 + 16 * 4 = 1088 bytes; at n = 48 a mask row takes 8 bytes.
size_t bitmapBytes(int n) { return size_t(n) * n * 4 + size_t(n) * ((n + 31) / 32 * 4); }

// An icon file of one image with the directory's size, offset and size fields.
std::string oneImage(int dirSide, const std::string& image, std::optional<uint32_t> size = {},
                     std::optional<uint32_t> offset = {}) {
  // The file header takes 6 bytes and the single directory entry 16, which puts the image at
  // offset 22. Passing a size or offset replaces the true one, so the entry can point outside the
  // file while the image itself stays whole.
  std::string s;
  put16(s, 0);
  put16(s, 1);
  put16(s, 1);
  s += char(dirSide & 0xff);
  s += char(dirSide & 0xff);
  s.append(6, '\0');
  put32(s, size.value_or(uint32_t(image.size())));
  put32(s, offset.value_or(22));
  return s + image;
}

// The sides are written high byte first, the reverse of put32, because PNG numbers are big-endian.
// The result stops after the header's 13 data bytes, with no checksum and no image data, which is
// all parseICO needs to learn the size.
std::string pngHead(uint32_t w, uint32_t h) {
  std::string s = "\x89PNG\r\n\x1a\n";
  s += std::string("\0\0\0\x0d", 4) + "IHDR";
  for (uint32_t v : {w, h}) {
    s += char(v >> 24), s += char(v >> 16), s += char(v >> 8), s += char(v);
  }
  return s + std::string(5, '\0');
}

TEST(ParseICO, BadInputTable) {
  // Strings that hold zero bytes are built with an explicit length, because a plain literal would
  // end at its first zero. The 39-byte image is one byte shorter than a bitmap header. A bitmap's
  // height field counts colour rows and mask rows together, so a 16-pixel image has to state 32,
  // and the "height not twice" case states 16.
  struct Case {
    const char* name;
    std::string bytes;
    const char* err;
  } cases[] = {
      {"empty", "", "not an icon file"},
      {"five bytes", std::string("\0\0\1\0\1", 5), "not an icon file"},
      {"type 2", std::string("\0\0\2\0\1\0", 6), "not an icon file"},
      {"count 0", std::string("\0\0\1\0\0\0", 6), "icon file cut short"},
      {"directory cut short", std::string("\0\0\1\0\2\0", 6) + std::string(20, '\0'), "icon file cut short"},
      {"image outside the file", oneImage(16, bitmap(16, 32, 32, bitmapBytes(16)), 5000), "icon image outside the file"},
      {"image of size 0", oneImage(16, "", 0), "icon image outside the file"},
      // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, inside a small file.
      {"offset plus size past 32 bits", oneImage(16, std::string(64, 'x'), 0x20, 0xFFFFFFF0u),
       "icon image outside the file"},
      {"neither PNG nor BMP", oneImage(16, std::string(39, 'x')), "icon image is neither PNG nor BMP"},
      {"header size 12", oneImage(16, std::string("\x0c\0\0\0", 4) + std::string(60, '\0')),
       "icon image is neither PNG nor BMP"},
      {"height not twice", oneImage(16, bitmap(16, 16, 32, bitmapBytes(16))), "icon image size doesn't match its directory"},
      {"width differs", oneImage(32, bitmap(16, 64, 32, bitmapBytes(32))), "icon image size doesn't match its directory"},
      {"bit count 24", oneImage(16, bitmap(16, 32, 24, bitmapBytes(16))), "icon image cut short"},
      {"pixels cut short", oneImage(16, bitmap(16, 32, 32, bitmapBytes(16) - 1)), "icon image cut short"},
      {"broken PNG header", oneImage(0, "\x89PNG\r\n\x1a\n" + std::string(8, '\0')), "broken PNG header"},
      {"PNG of width 0", oneImage(0, pngHead(0, 16)), "broken PNG header"},
  };
  for (const auto& c : cases) {
    // ADD_FAILURE records the failure and lets the loop go on, so one wrong case doesn't hide the
    // others.
    try {
      parseICO(c.bytes);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.err) << c.name;
    }
  }
  // The good forms: a whole bitmap (a 0 in the directory means 256) and a PNG sized by its header.
  auto bmp = parseICO(oneImage(16, bitmap(16, 32, 32, bitmapBytes(16))));
  ASSERT_EQ(bmp.size(), 1u);
  EXPECT_EQ(bmp[0].W, 16);
  EXPECT_FALSE(bmp[0].PNG);
  // The directory side is 0 here, which stands for 256, yet 300 by 200 is accepted: a PNG's own
  // header decides its size and isn't held against the directory as a bitmap's is.
  auto png = parseICO(oneImage(0, pngHead(300, 200)));
  ASSERT_EQ(png.size(), 1u);
  EXPECT_TRUE(png[0].PNG);
  EXPECT_EQ(png[0].W, 300);
  EXPECT_EQ(png[0].H, 200);
}

TEST(VornIcon, EmbeddedIconsHoldTheSevenSizes) {
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  for (const char* key : {"ovblue", "golden", "glacier", "meadow", "dusk", "mono", "classic"}) {
    auto list = parseICO(vornIconBytes(key));
    ASSERT_EQ(list.size(), 7u) << key;
    // The images are compared by index, so their order in the file, smallest first, is part of
    // what is checked.
    for (size_t i = 0; i < 7; i++) {
      EXPECT_EQ(list[i].W, sizes[i]) << key;
      EXPECT_EQ(list[i].H, sizes[i]) << key;
      // "classic" holds PNG images at every size, while the other looks hold bitmaps below 256.
      // The PNG at 256 is the one vornIconPNG has to find in each file.
      bool wantPNG = std::string_view(key) == "classic" || sizes[i] == 256;
      EXPECT_EQ(list[i].PNG, wantPNG) << key << " " << sizes[i];
    }
    // parseICO accepts a bare PNG header, so the picture is decoded here to show that its image
    // data is whole too.
    Picture p = decodePicture(vornIconPNG(key));
    EXPECT_EQ(p.width, 256) << key;
    EXPECT_EQ(p.height, 256) << key;
  }
}

// Each look's icon is drawn in that look's own colours: the darkest opaque pixel of
// its 256 px picture is near the look's dark gradient colour, so no two looks share
// a picture ("classic" and "ovblue" both blue, but not the same blue).
TEST(VornIcon, EachLookInItsOwnColours) {
  const struct {
    const char* key;
    int dark;
  } looks[] = {{"ovblue", 0x1d3fa8}, {"golden", 0xff5e3a}, {"glacier", 0x6b7cff}, {"meadow", 0x19d3a2},
               {"dusk", 0x9b5bff},   {"mono", 0x9aa3b5},   {"classic", 0x0f172a}};
  std::set<std::string> seen;
  for (const auto& l : looks) {
    const std::string png = vornIconPNG(l.key);
    // insert reports false in second when the same bytes are already in the set, which catches two
    // looks sharing one picture.
    EXPECT_TRUE(seen.insert(png).second) << l.key << " has another look's picture";
    const Picture p = decodePicture(png);
    int best = 1 << 30;
    int rgb[3] = {0, 0, 0};
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
      // Partly transparent pixels, such as smoothed edges, are left out. If no pixel were opaque,
      // rgb would stay 0, 0, 0 and the check below would fail, since every look has a channel
      // above 24.
      if (p.rgba[i + 3] != 255) continue;
      // Integer brightness with weights that add up to 1000. White gives 255000, far below the
      // starting value of best, so the first opaque pixel is always taken.
      const int lum = 299 * p.rgba[i] + 587 * p.rgba[i + 1] + 114 * p.rgba[i + 2];
      if (lum < best) best = lum, rgb[0] = p.rgba[i], rgb[1] = p.rgba[i + 1], rgb[2] = p.rgba[i + 2];
    }
    // The shift picks red, green and blue in turn. For "ovblue" it yields 0x1d, 0x3f and 0xa8, so
    // red, 29, may lie anywhere from 5 to 53.
    for (int c = 0; c < 3; c++) EXPECT_NEAR(rgb[c], (l.dark >> (16 - 8 * c)) & 0xff, 24) << l.key << " channel " << c;
  }
}

TEST(VornIcon, KeysAndPaths) {
  struct Key {
    const char* in;
    const char* want;
  } keys[] = {{" DUSK ", "dusk"}, {"classic", "classic"}, {"", "ovblue"}, {"purple", "ovblue"}, {"\xff<x>", "ovblue"}};
  for (const auto& k : keys) EXPECT_EQ(vornIconKey(k.in), k.want) << k.in;
  EXPECT_TRUE(vornIconBytes(" Dusk") == vornIconBytes("dusk"));
  EXPECT_TRUE(vornIconBytes("nothing") == vornIconBytes("ovblue"));

  // Only a trailing comma followed by a number or by nothing is cut off as an icon index. A comma
  // inside the folder name or before "x1" belongs to the path, and quotes and outer blanks are
  // dropped.
  struct Path {
    const char* in;
    const char* want;
  } paths[] = {
      {"\"C:\\Vorn\\vorn_dusk.ico\",0", "C:\\Vorn\\vorn_dusk.ico"},
      {" /home/u/icons/vorn_dusk.png , -1 ", "/home/u/icons/vorn_dusk.png"},
      {"/a,b/icon.ico,", "/a,b/icon.ico"},
      {"/a/icon.ico,x1", "/a/icon.ico,x1"},
      {"/a,b/icon.ico", "/a,b/icon.ico"},
  };
  for (const auto& p : paths) EXPECT_EQ(iconPath(p.in), p.want) << p.in;
  // Both sides come down to the same path once slashes are unified, "." and ".." resolved, the
  // trailing slash dropped and case ignored.
  EXPECT_TRUE(winSamePath("C:\\Vorn\\.\\x\\..\\icons\\", "c:/vorn//ICONS"));
  // Two empty paths don't count as the same, so a missing path can never pass for a match.
  EXPECT_FALSE(winSamePath("", ""));
}

TEST(VornIcon, PlanTable) {
  // A launcher is planned when its file name, target and arguments are the program's own and its
  // icon is empty, the program itself or one of the look icons in the icons folder. Each refused
  // case breaks one of these conditions or already shows the new icon.
  const std::string prog = "/opt/vorn/daderururariz", icons = "/home/u/.config/Vorn/icons",
                    desk = "/home/u/Desktop/", game = desk + "Farming Simulator 25 + Ostrevane Vorn.desktop",
                    world = desk + "Ostrevane World.desktop", next = icons + "/vorn_golden.png";
  struct Case {
    const char* name;
    lnkInfo l;
    bool planned;
  } cases[] = {
      {"dusk icon, arguments in capitals", {game, prog, "  --LAUNCH-GAME ", icons + "/vorn_dusk.ico,0"}, true},
      {"the png of another look", {world, prog, "--world", icons + "/vorn_mono.png"}, true},
      {"no icon", {game, prog, "--launch-game", ""}, true},
      {"the program itself", {world, prog, "--world", prog + ",0"}, true},
      {"file name in capitals", {desk + "OSTREVANE WORLD.desktop", prog, "--world", ""}, true},
      {"icon from another folder", {game, prog, "--launch-game", "/usr/share/icons/vorn_dusk.ico,0"}, false},
      {"other arguments", {game, prog, "--launch-game --x", ""}, false},
      {"other target", {game, "/usr/bin/other", "--launch-game", ""}, false},
      {"the user's own icon in the folder", {game, prog, "--launch-game", icons + "/tractor.png"}, false},
      {"another launcher", {desk + "Vorn.desktop", prog, "--launch-game", ""}, false},
      {"already the new icon", {game, prog, "--launch-game", next}, false},
      {"already it in capitals with backslashes", {game, prog, "--launch-game", "\\HOME\\u\\.config\\Vorn\\icons\\VORN_GOLDEN.PNG,0"}, false},
  };
  for (const auto& c : cases) {
    auto plan = shortcutIconPlan({c.l}, prog, icons, next);
    // A wrong count ends the test here, which keeps plan[0] below from being read on an empty
    // plan.
    ASSERT_EQ(plan.size(), c.planned ? 1u : 0u) << c.name;
    if (c.planned) {
      // The planned icon carries the index ",0", while the target must come through unchanged.
      EXPECT_EQ(plan[0].Icon, next + ",0") << c.name;
      EXPECT_EQ(plan[0].Target, c.l.Target) << c.name;
    }
  }
}

// The log lines written since the mark.
struct LogMark {
  // Taken when the mark is made, so a mark has to be created before the call it watches. Setting
  // it to 0 counts the whole log.
  size_t at = shell::state().log.size();
  std::vector<std::string> since() const {
    std::scoped_lock l(shell::state().mu);
    auto& log = shell::state().log;
    // The start is held to the current size, because a log that has become shorter since the mark
    // would otherwise give an iterator past its end.
    return {log.begin() + long(std::min(at, log.size())), log.end()};
  }
  int count(const std::string& part) const {
    int n = 0;
    for (const auto& line : since()) n += line.find(part) != std::string::npos;
    return n;
  }
};

// Each test gets its own BridgeEnv, built before SetUp asks for the folders.
struct ApplyIcon : ::testing::Test {
  BridgeEnv env;
  fs::path desk, icons, prog;
  void SetUp() override {
    {
      std::scoped_lock l(shell::state().mu);
      shell::state().log.clear();
    }
    env.fake.createFolders();
    desk = env.fake.knownFolder(platform::Folder::Desktop);
    icons = vornIconsDir();
    // The launchers must start the running test program, since applyVornIcon leaves those with
    // another target alone.
    prog = selfExe();
  }
  fs::path launcher(const std::string& file, const std::string& target, const std::string& args, const std::string& icon) {
    fs::path p = desk / file;
    platform::lnkCreate(p, target, args, prog.parent_path().string(), icon, "a launcher");
    return p;
  }
  // value() throws when the launcher can't be read, which fails the test rather than comparing an
  // empty icon.
  std::string iconOf(const fs::path& p) { return platform::lnkReadOne(p).value().Icon; }
};

TEST_F(ApplyIcon, StartUpRepointsOnlyWhenTheLookChanged) {
  fs::path game = launcher("Farming Simulator 25 + Ostrevane Vorn.desktop", prog.string(), "--launch-game",
                           (icons / "vorn_dusk.ico").string() + ",0");
  // This launcher has the right name, target and arguments, but its icon lies outside the icons
  // folder, so it counts as the user's choice and must survive.
  fs::path world = launcher("Ostrevane World.desktop", prog.string(), "--world", "/usr/share/pixmaps/mine.png");
  applyVornIcon("golden", true);
  // The icon written, byte for byte, with its picture beside it and the look recorded.
  EXPECT_TRUE(*readFile(icons / "vorn_golden.ico") == vornIconBytes("golden"));
  EXPECT_TRUE(*readFile(icons / "vorn_golden.png") == vornIconPNG("golden"));
  EXPECT_EQ(*readFile(icons / "look.txt"), "golden");
  EXPECT_EQ(iconOf(game), (icons / "vorn_golden.png").string());
  EXPECT_EQ(iconOf(world), "/usr/share/pixmaps/mine.png");
  LogMark none;
  none.at = 0;
  EXPECT_EQ(none.count("Vorn icon: farming simulator 25 + ostrevane vorn.desktop now uses the golden icon"), 1);
  EXPECT_EQ(none.count("ostrevane world.desktop now uses"), 0);
  // An outside program checks that the launchers, the re-pointed one included, are still valid
  // desktop entries; it has to be installed for this test to pass.
  for (const auto& p : {game, world}) {
    platform::RunResult r = platform::runProgram({"desktop-file-validate", p.string()}, std::chrono::seconds(20));
    EXPECT_EQ(r.code, 0) << r.out;
  }

  // Same look at the next start: the launchers are not read, so one put back by hand stays.
  platform::lnkCreate(game, prog.string(), "--launch-game", "", (icons / "vorn_dusk.ico").string(), "x");
  LogMark mark;
  // Blanks and capitals are removed before the key is compared with look.txt, so this counts as
  // the same look.
  applyVornIcon(" GOLDEN ", true);
  EXPECT_EQ(iconOf(game), (icons / "vorn_dusk.ico").string());
  EXPECT_EQ(mark.count("now uses"), 0);
  // A look change from the page always re-points.
  applyVornIcon("golden", false);
  EXPECT_EQ(iconOf(game), (icons / "vorn_golden.png").string());
  // The mark was set before both calls, so a count of one means that only the page's change wrote
  // a launcher.
  EXPECT_EQ(mark.count("now uses the golden icon"), 1);
}

TEST_F(ApplyIcon, DefaultLookAndStoredBytes) {
  applyVornIcon("", true);
  EXPECT_TRUE(*readFile(icons / "vorn_ovblue.ico") == vornIconBytes("ovblue"));
  EXPECT_EQ(*readFile(icons / "look.txt"), "ovblue");
  // Same bytes: left as they are; other bytes: put right.
  auto before = fs::last_write_time(icons / "vorn_ovblue.ico");
  writeVornIcon(icons, "ovblue");
  // An unchanged time shows that the file was not written again, which comparing the bytes could
  // not show.
  EXPECT_EQ(fs::last_write_time(icons / "vorn_ovblue.ico"), before);
  std::ofstream(icons / "vorn_ovblue.ico", std::ios::trunc) << "changed";
  writeVornIcon(icons, "ovblue");
  EXPECT_TRUE(*readFile(icons / "vorn_ovblue.ico") == vornIconBytes("ovblue"));
  EXPECT_FALSE(fs::exists(icons / "vorn_ovblue.ico.tmp"));
}

// The start's icon task and a shortcut asked at the same time both put the icon: neither may
// fail for the other's write.
TEST_F(ApplyIcon, TwoWritersAtOnceBothSucceed) {
  std::atomic<int> failed{0};
  auto writer = [&] {
    for (int i = 0; i < 200; ++i) {
      std::error_code ec;
      // Without this removal the first write would leave the right bytes in place and later rounds
      // would write nothing, so the threads would hardly ever collide.
      fs::remove(icons / "vorn_ovblue.ico", ec);
      // An exception that leaves a thread's function ends the whole program, so failures are
      // counted here and checked after both joins.
      try {
        writeVornIcon(icons, "ovblue");
      } catch (const std::exception&) {
        ++failed;
      }
    }
  };
  std::thread a(writer), b(writer);
  a.join();
  b.join();
  EXPECT_EQ(failed.load(), 0);
  writeVornIcon(icons, "ovblue");
  EXPECT_TRUE(*readFile(icons / "vorn_ovblue.ico") == vornIconBytes("ovblue"));
  for (const auto& e : fs::directory_iterator(icons)) EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(ApplyIcon, JunkLaunchersAreLeftAlone) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"no Exec", "[Desktop Entry]\nType=Application\nName=x\nIcon=\n"},
      {"Exec twice", "[Desktop Entry]\nType=Application\nName=x\nExec=" + prog.string() + " --world\nExec=" +
                         prog.string() + " --world\n"},
      {"binary", std::string("[Desktop Entry]\nType=Application\nExec=") + prog.string() + " --world\n\xff\xfe\0\1"},
      {"a 1 MiB line", "[Desktop Entry]\nType=Application\nExec=" + prog.string() + " --world\nName=" +
                           std::string(1 << 20, 'n') + "\n"},
  };
  for (const auto& c : cases) {
    // Every case uses a file name the program makes itself, so only the unreadable content can
    // keep the launcher from being re-pointed.
    fs::path p = desk / "Ostrevane World.desktop";
    {
      // The inner block closes the stream, so all bytes are in the file before it is read back.
      std::ofstream out(p, std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    EXPECT_FALSE(platform::lnkReadOne(p)) << c.name;
    applyVornIcon("mono", false);
    EXPECT_TRUE(*readFile(p) == c.text) << c.name;
  }
}

// The route with these decoded query values ("look" repeated when given twice).
http::Response getIcon(const std::vector<std::string>& looks = {}) {
  http::Mux mux;
  vornIconRoutes(mux);
  // An empty list sends no "look" at all, which is a different request from one empty value; both
  // are tested below.
  std::multimap<std::string, std::string> q;
  for (const auto& l : looks) q.emplace("look", l);
  return http::testing::serveGet(mux, "/vornicon.png", q);
}
using http::testing::header;

TEST(VornIconRoute, LooksAndFallbacks) {
  auto classic = getIcon({"classic"});
  ASSERT_EQ(classic.status, 200);
  EXPECT_EQ(header(classic, "Content-Type"), "image/png");
  EXPECT_EQ(header(classic, "Cache-Control"), "max-age=86400");
  EXPECT_TRUE(classic.body == vornIconPNG("classic"));
  EXPECT_EQ(decodePicture(classic.body).width, 256);
  EXPECT_TRUE(getIcon({" DUSK "}).body == vornIconPNG("dusk"));
  EXPECT_TRUE(getIcon({"dusk"}).body != getIcon().body);
  // A bad look is not an error for the page: a missing, binary, unknown or empty value gets the
  // default picture.
  for (const auto& q : std::vector<std::vector<std::string>>{{}, {std::string("\0junk\xff", 6)}, {"<x>"}, {""}})
    EXPECT_TRUE(getIcon(q).body == vornIconPNG("ovblue"));
}
}  // namespace
}  // namespace ov::bridge
