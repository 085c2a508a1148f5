/*
 * Tests the height map, the attribute reader and the Lua sandbox. Pictures are written with
 * libpng's simple interface and loaded back, so expected heights can be worked out from the pixel
 * formula. The sandbox tests send short scripts through run, which turns the outcome into a text
 * to compare, and check missing globals, separate states, the memory cap and the instruction
 * limit.
 */
#include "saves/export/terrain.h"

#include <lua5.1/lauxlib.h>
#include <lua5.1/lua.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "saves/export/export_test_util.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;

// A picture in one of libpng's simple formats; 16-bit formats take host-order samples.
void writePng(const fs::path& p, int w, int h, uint32_t format, const void* pixels) {
  // The zero after the path keeps 16-bit samples from being reduced to 8 bits, and the zero stride
  // tells libpng that rows are packed without gaps. The assertion only leaves this helper; the
  // calling test goes on.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = format;
  ASSERT_TRUE(png_image_write_to_file(&img, p.c_str(), 0, pixels, 0, nullptr)) << img.message;
}

class Heightmap : public testing::Test {
 protected:
  fs::path dir = fs::path(testing::TempDir()) / ("terrain_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(Heightmap, SamplesCentreNeighboursEdgesAndNaN) {
  const int n = 4097;
  // Columns and rows weigh differently (7 and 3), so swapped axes or a neighbour off by one give
  // another height: pixel (2048, 2048) holds 20480, (2049, 2048) holds 20487 and (2048, 2047)
  // holds 20477.
  std::vector<uint16_t> px(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) px[size_t(y) * n + x] = uint16_t((x * 7 + y * 3) % 65536);
  writePng(dir / "terrain.heightmap.png", n, n, PNG_FORMAT_LINEAR_Y, px.data());
  // With 2 units per pixel the centre is pixel (4097 - 1) / 2 = 2048, and x = 2 lands exactly one
  // column further, so these samples need no blending.
  heightmap m = loadHeightmap(dir / "terrain.heightmap.png", 2, 255);
  ASSERT_EQ(m.w, n);
  ASSERT_EQ(m.h, n);
  auto at = [&](int x, int y) { return double(px[size_t(y) * n + x]) * 255 / 65535; };
  EXPECT_DOUBLE_EQ(m.sample(0, 0), at(2048, 2048));
  EXPECT_DOUBLE_EQ(m.sample(2, 0), at(2049, 2048));
  EXPECT_DOUBLE_EQ(m.sample(0, -2), at(2048, 2047));
  // Far to the left: the first column exactly; far to the right: almost the last.
  EXPECT_DOUBLE_EQ(m.sample(-1e9, 0), at(0, 2048));
  // The position is clamped to 4097 - 1.000001 = 4095.999999, so column 4095 still has a share of
  // 0.000001.
  EXPECT_NEAR(m.sample(1e9, 0), 0.999999 * at(n - 1, 2048) + 0.000001 * at(n - 2, 2048), 1e-9);
  EXPECT_NEAR(m.sample(INFINITY, -INFINITY), 0.999999 * at(n - 1, 0) + 0.000001 * at(n - 2, 0), 1e-9);
  EXPECT_TRUE(std::isnan(m.sample(NAN, 0)));
  EXPECT_TRUE(std::isnan(m.sample(0, NAN)));
  heightmap flat = loadHeightmap(dir / "terrain.heightmap.png", 0, 255);
  EXPECT_TRUE(std::isnan(flat.sample(0, 0)));  // 0 / 0

  // Halfway between four pixels 0, 65535 (left, right) on both rows: half the scale.
  const uint16_t four[] = {0, 65535, 0, 65535};
  writePng(dir / "small.png", 2, 2, PNG_FORMAT_LINEAR_Y, four);
  // The position is 0.5 on both axes, so each row blends to 32767.5, and 32767.5 * 100 / 65535 =
  // 50.
  EXPECT_DOUBLE_EQ(loadHeightmap(dir / "small.png", 1, 100).sample(0, 0), 50);
}

TEST_F(Heightmap, Refusals) {
  std::vector<uint16_t> tall(100, 7);
  std::vector<uint8_t> grey8(64 * 64, 9);
  std::vector<uint16_t> rgb16(64 * 64 * 3, 9);
  // A valid 16-bit grey picture, so it passes the format check and is refused for its width of 1
  // alone.
  writePng(dir / "tall.png", 1, 100, PNG_FORMAT_LINEAR_Y, tall.data());
  writePng(dir / "grey8.png", 64, 64, PNG_FORMAT_GRAY, grey8.data());
  writePng(dir / "rgb16.png", 64, 64, PNG_FORMAT_LINEAR_RGB, rgb16.data());
  testutil::put(dir / "text.png", "not a picture");
  // A 16-bit grey header declaring 16386 columns: refused before any pixel memory.
  std::vector<uint16_t> row(16386 * 2, 1);
  // One column above kMaxHeightmapSide; the format itself is right, so the size limit alone causes
  // the refusal.
  writePng(dir / "wide.png", 16386, 2, PNG_FORMAT_LINEAR_Y, row.data());
  const std::string not16 = "terrain.heightmap.png isn't a 16-bit height map; export requires adapter review";
  const std::pair<const char*, std::string> cases[] = {
      {"tall.png", "terrain.heightmap.png is too small"},
      {"grey8.png", not16},
      {"rgb16.png", not16},
      {"wide.png", not16},
      {"text.png", "terrain.heightmap.png: Not a PNG file"},
  };
  // The messages name terrain.heightmap.png whatever the file is called, because
  // heightmapFromBytes does not know the path.
  for (const auto& [file, message] : cases) {
    try {
      loadHeightmap(dir / file, 1, 1);
      ADD_FAILURE() << file;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), message) << file;
    }
  }
  EXPECT_THROW(loadHeightmap(dir / "none.png", 1, 1), Error);
  // Cut short inside the picture data.
  std::vector<uint16_t> big(64 * 64, 1000);
  writePng(dir / "ok.png", 64, 64, PNG_FORMAT_LINEAR_Y, big.data());
  std::ifstream in(dir / "ok.png", std::ios::binary);
  std::string ok((std::istreambuf_iterator<char>(in)), {});
  // The header is intact, so the failure comes from the decoder and not from the format check.
  testutil::put(dir / "cut.png", ok.substr(0, ok.size() / 2));
  try {
    loadHeightmap(dir / "cut.png", 1, 1);
    ADD_FAILURE() << "cut";
  } catch (const Error& e) {
    // Just the prefix is compared; the rest is the decoder's own wording.
    EXPECT_TRUE(std::string(e.what()).starts_with("terrain.heightmap.png: ")) << e.what();
  }
}

TEST(AttrFloat, WholeNumbersOnly) {
  // The default 7 differs from every number in the attributes, so a fallback cannot be mistaken
  // for a parsed value. Trailing text, an empty value and an overflow such as 1e999 all have to
  // fall back.
  xnode n = parseXML("<Terrain a=\"2\" b=\"2 m\" c=\"\" d=\"1e3\" e=\"1e999\" f=\"-0.5\"/>");
  EXPECT_EQ(attrFloat(n, "a", 7), 2);
  EXPECT_EQ(attrFloat(n, "b", 7), 7);
  EXPECT_EQ(attrFloat(n, "c", 7), 7);
  EXPECT_EQ(attrFloat(n, "d", 7), 1000);
  EXPECT_EQ(attrFloat(n, "e", 7), 7);
  EXPECT_EQ(attrFloat(n, "f", 7), -0.5);
  EXPECT_EQ(attrFloat(n, "missing", 7), 7);
}

// Runs the code in the sandbox; the error text or "" on success, the first result in out.
std::string run(lua::Sandbox& sb, const std::string& code, std::string* out = nullptr) {
  std::string err;
  if (!sb.load(code, "test", err)) return err;
  lua_State* L = sb.state();
  // No arguments and one result: a script that returns nothing still leaves a nil, so there is one
  // value to pop on either path and the state can be used again.
  if (lua_pcall(L, 0, 1, 0) != 0) {
    // lua_tostring gives null for values that are neither strings nor numbers. The text is copied
    // before the pop, since Lua may free it afterwards.
    err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return err;
  }
  if (out) *out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
  lua_pop(L, 1);
  return "";
}

TEST(Sandbox, OnlyTheFourLibrariesAndNoWayOut) {
  auto sb = newSandbox();
  for (const char* g : {"os", "io", "package", "require", "dofile", "loadfile", "load", "loadstring", "debug",
                        "module", "collectgarbage", "getfenv", "setfenv", "newproxy", "_printregs"}) {
    std::string r;
    // Reading an undefined global gives nil without an error, so the script succeeds and the name
    // has to come back as "nil".
    EXPECT_EQ(run(*sb, std::string("return tostring(") + g + ")", &r), "") << g;
    EXPECT_EQ(r, "nil") << g;
  }
  EXPECT_NE(run(*sb, "os.execute('true')").find("attempt to index global 'os'"), std::string::npos);
  EXPECT_NE(run(*sb, "loadstring('return 1')").find("attempt to call global 'loadstring'"), std::string::npos);
  std::string r;
  EXPECT_EQ(run(*sb, "local t = {} table.insert(t, math.sqrt(16)) return string.format('%d', t[1])", &r), "");
  EXPECT_EQ(r, "4");
  // The yielded number 5 passes through wrap as an ordinary result, which shows that coroutines
  // work inside the sandbox.
  EXPECT_EQ(run(*sb, "local c = coroutine.wrap(function() coroutine.yield(5) end) return c()", &r), "");
  EXPECT_EQ(r, "5");

  // Two states share nothing.
  EXPECT_EQ(run(*sb, "shared = 1"), "");
  auto other = newSandbox();
  EXPECT_EQ(run(*other, "return tostring(shared)", &r), "");
  EXPECT_EQ(r, "nil");
}

TEST(Sandbox, MemoryCapBinaryChunksAndTheInstructionBudget) {
  // The cap itself on a small state (filling 256 MiB is slow under the sanitizers).
  lua::Sandbox small(8u << 20);
  // Lua keeps one copy of equal strings, so the appended i is needed to make each one take new
  // memory. At over 1024 bytes each, fewer than 8192 of them fill the 8 MiB.
  EXPECT_NE(run(small, "local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1024) .. i end").find("not enough memory"),
            std::string::npos);
  auto sb = newSandbox();
  EXPECT_EQ(run(*sb, "local s = string.rep('x', 64 * 1024 * 1024) return #s"), "");  // 64 MiB fits in 256
  // Lua marks precompiled chunks with an escape byte followed by "Lua". The refusal comes from
  // load, so nothing is run.
  EXPECT_EQ(run(*sb, "\x1bLuaQ\0junk"), "test: precompiled chunks are not loaded");

  // Counted across coroutines and not to be caught by the script's own pcall.
  const char* loops[] = {
      "while true do end",
      "while true do pcall(function() while true do end end) end",
      "local co = coroutine.wrap(function() while true do end end) co()",
      "while true do local co = coroutine.create(function() for i = 1, 500 do end end) coroutine.resume(co) end",
  };
  // In the second loop each inner pcall would swallow an ordinary error and the outer loop would
  // go on. In the last one every coroutine is short, so a count kept per coroutine would not reach
  // the limit.
  for (const char* code : loops) {
    // A new sandbox per script, so that one script's used-up budget does not affect the next.
    auto s = newSandbox();
    s->limitInstructions(2'000'000, "scripts ran too long");
    EXPECT_NE(run(*s, code).find("scripts ran too long"), std::string::npos) << code;
    EXPECT_TRUE(s->ranOut()) << code;
  }
  auto fine = newSandbox();
  fine->limitInstructions(2'000'000, "scripts ran too long");
  std::string r;
  // The sum is 1000 * 1001 / 2 = 500500, reached far below the limit, so a script that behaves
  // must finish with ranOut still false.
  EXPECT_EQ(run(*fine, "local s = 0 for i = 1, 1000 do s = s + i end return s", &r), "");
  EXPECT_EQ(r, "500500");
  EXPECT_FALSE(fine->ranOut());
}

}  // namespace
}  // namespace ov::saves
