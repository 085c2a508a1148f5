#include "world/tile/kit/shapes_file.h"

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "base/error.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/shapes_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_files.h"

namespace ov::tile {
namespace {

using namespace testutil;

// The geometry is fixed, so records of two such meshes differ in size only through the padded name
// and whatever the test switches on afterwards. Ids must differ within one file, or the writer
// refuses it.
std::shared_ptr<wsMesh> triangle(const std::string& name, int64_t id) {
  auto m = std::make_shared<wsMesh>(name, id);
  m->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  m->addVert({1, 0, 0}, {0, 1, 0}, {1, 0});
  m->addVert({0, 0, 1}, {0, 1, 0}, {0, 1});
  m->Idx = {0, 2, 1};
  return m;
}

int64_t walkBytes(const std::string& f) {
  return wsShapesWalk(
      [&](uint64_t off, void* buf, size_t n) {
        // The walker compares its position with the size before it reads, so this text showing up
        // in a test would mean that it asked for bytes beyond the end.
        if (off + n > f.size()) throw Error("read past end");
        std::memcpy(buf, f.data() + off, n);
      },
      int64_t(f.size()));
}

// An empty result means the walk succeeded. Only Error is caught, so an exception of another type
// escapes and fails the calling test.
std::string walkError(const std::string& f) {
  try {
    walkBytes(f);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Long runs take their key blocks four at a time: the same bytes as one at a time,
// also where the counter's low word overflows into the high one.
TEST(WsCipher, FourBlocksAtOnceAreFourSingleBlocks) {
  ShapesKeyTable t = *shapesKeyTable();
  // From 0xfffffffe the four lanes hold blocks 0xfffffffe, 0xffffffff, 0x100000000 and
  // 0x100000001, so the carry falls between the second and third lane and the high word has to be
  // set per lane.
  for (uint64_t start : {uint64_t(0), uint64_t(7), uint64_t(0xfffffffe)}) {
    wsCipher four(t[3]), one(t[3]);
    four.counter = one.counter = start;
    uint8_t got[256], want[256];
    four.keyBlocks4(got);
    for (int k = 0; k < 4; ++k) one.keyBlock(want + 64 * k);
    EXPECT_EQ(std::memcmp(got, want, 256), 0) << "from block " << start;
    EXPECT_EQ(four.counter, one.counter);
  }
}

TEST(WsCipher, MatchesSalsa20Core) {
  ShapesKeyTable t = *shapesKeyTable();
  for (int entry : {0, 1, 77, 255}) {
    wsCipher c(t[size_t(entry)]);
    for (uint64_t start : {uint64_t(0), uint64_t(5), uint64_t(0xfffffffe)}) {
      // The counter is set once per start; keyBlock moves it on by one, which keeps it level with
      // n through the inner loop.
      c.counter = start;
      for (uint64_t n = start; n < start + 3; ++n) {  // crosses into the high counter word
        uint8_t ours[64], theirs[64];
        c.keyBlock(ours);
        sodiumBlock(t[size_t(entry)], n, theirs);
        ASSERT_EQ(std::memcmp(ours, theirs, 64), 0) << "entry " << entry << " block " << n;
      }
    }
  }
}

// Input of zero bytes gives back the key stream itself. The 4 bytes use up block 0, the 65 bytes
// take blocks 1 and 2, and the last byte comes from block 3, which leaves the counter at 4. Byte
// 64 of the second output is therefore the first byte of block 2.
TEST(WsCipher, EveryCallStartsOnAFreshBlock) {
  const auto& e = (*shapesKeyTable())[9];
  wsCipher c(e);
  std::string a = c.process(std::string(4, '\0'));
  std::string b = c.process(std::string(65, '\0'));
  std::string d = c.process(std::string(1, '\0'));
  EXPECT_EQ(c.counter, 4u);
  uint8_t k[64];
  sodiumBlock(e, 0, k);
  EXPECT_EQ(std::memcmp(a.data(), k, 4), 0);
  sodiumBlock(e, 2, k);
  EXPECT_EQ(uint8_t(b[64]), k[0]);
  sodiumBlock(e, 3, k);
  EXPECT_EQ(uint8_t(d[0]), k[0]);
}

TEST(ShapesKey, FileStandInAndLog) {
  TempDir dir;
  std::vector<std::string> logged;
  setShapesLog([&](std::string_view s) { logged.emplace_back(s); });
  std::string table(kShapesKeyBytes, '\0');
  for (size_t i = 0; i < table.size(); ++i) table[i] = char((i * 131 + 7) & 0xff);
  writeBytes(dir / "shapes.key", table);
  // One byte short of kShapesKeyBytes, which loadTable refuses just as it does a file it cannot
  // open.
  writeBytes(dir / "short.key", table.substr(1));

  setShapesKeyFile(dir / "shapes.key");
  EXPECT_FALSE(shapesKeyIsStandIn());
  uint32_t w;
  // Entry 3, word 2 lies at byte 64 * 3 + 4 * 2 = 200, where the pattern gives 5f e2 65 e8. Read
  // with the low byte first, as loadTable does, the word is 0xe865e25f; the memcpy agrees on a
  // little-endian machine.
  std::memcpy(&w, table.data() + 64 * 3 + 4 * 2, 4);
  EXPECT_EQ((*shapesKeyTable())[3][2], w);
  EXPECT_TRUE(logged.empty());

  for (const char* bad : {"short.key", "missing.key"}) {
    logged.clear();
    // Setting the file drops the loaded table and clears the warned flag, so the second bad name
    // logs again. The three uses below share one load and thus one line.
    setShapesKeyFile(dir / bad);
    EXPECT_TRUE(shapesKeyIsStandIn()) << bad;
    shapesKeyTable();
    writeI3DShapesBytes({triangle("a", 1)}, 3);
    ASSERT_EQ(logged.size(), 1u) << bad << ": logged once";
    EXPECT_NE(logged[0].find("will not load in the game"), std::string::npos);
  }
  auto standIn = *shapesKeyTable();
  setShapesKeyFile({});
  EXPECT_EQ(*shapesKeyTable(), standIn) << "the stand-in is fixed";
  setShapesLog({});
}

// The writer accepts an empty list and makes 4 header bytes and a scrambled count of 0, while the
// walker takes counts from 1 to 100000 only. A file can thus be written that the part check
// refuses.
TEST(ShapesFile, NoMeshes) {
  std::string f = writeI3DShapesBytes({}, 7);
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f.substr(0, 4), std::string("\x0a\x00\x07\x00", 4));
  EXPECT_EQ(unscramble(f).parts, 0);
  EXPECT_EQ(walkError(f), "shapes file: bad part count");
}

TEST(ShapesFile, SeedZeroBecomesOne) {
  std::string f = writeI3DShapesBytes({triangle("t", 1)}, 0);
  EXPECT_EQ(f.substr(0, 4), std::string("\x0a\x00\x01\x00", 4));
  EXPECT_EQ(unscramble(f).parts, 1);  // unscrambled with entry 1
  EXPECT_EQ(walkBytes(f), 1);
}

// With the 5-byte name the id is at 12, the bounds at 16, nine words at 32, the scale at 68 and
// the indices at 76. The three 16-bit indices take 6 bytes, padded to 8, so the vertex data starts
// at 84. With 36 + 36 + 48 + 24 bytes of it and a closing zero word the record is 232 bytes long.
TEST(ShapesFile, RecordLayout) {
  auto m = triangle("road5", 42);
  m->Tan = true;
  auto u = unscramble(writeI3DShapesBytes({m, triangle("abcd", 43)}, 9));
  ASSERT_EQ(u.parts, 2);
  EXPECT_EQ(u.ones, (std::vector<int32_t>{1, 1}));
  const std::string& r = u.records[0];
  EXPECT_EQ(u32at(r, 0), 5u);
  EXPECT_EQ(r.substr(4, 8), std::string("road5\0\0\0", 8)) << "5-byte name padded by 3";
  EXPECT_EQ(u32at(r, 12), 42u);
  auto b = m->bounds();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f32at(r, 16 + 4 * size_t(k)), b[size_t(k)]);
  // The index count stands first and last, the vertex count third and seventh. Only the fourth
  // word depends on the mesh's settings: 0x83 with tangents, 3 without.
  const uint32_t head[] = {3, 1, 3, 0x83, 0, 0, 3, 0, 3};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(u32at(r, 32 + 4 * i), head[i]) << i;
  EXPECT_EQ(f32at(r, 68), 1.0f);
  EXPECT_EQ(r.substr(72, 4), std::string(4, '\0')) << "16-bit zero and pad";
  EXPECT_EQ(r.substr(76, 8), std::string("\0\0\2\0\1\0\0\0", 8)) << "16-bit indices, padded";
  size_t pos = 84;
  EXPECT_EQ(f32at(r, pos + 12), 1.0f);  // second position x
  pos += 36 + 36;                       // positions, normals
  auto tan = wsTangents(*m);
  for (size_t v = 0; v < 3; ++v)
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(f32at(r, pos + 16 * v + 4 * k), tan[v][k]);
  pos += 48;
  EXPECT_EQ(f32at(r, pos + 8), 1.0f);  // second uv u
  pos += 24;
  EXPECT_EQ(u32at(r, pos), 0u) << "no collision block";
  EXPECT_EQ(r.size(), pos + 4);

  const std::string& r2 = u.records[1];
  EXPECT_EQ(u32at(r2, 0), 4u);
  EXPECT_EQ(u32at(r2, 8), 43u) << "4-byte name needs no pad";
  EXPECT_EQ(u32at(r2, 4 + 4 + 4 + 16 + 12), 3u) << "no tangents: flags 3";
  // The second record lacks the 48 bytes of tangents, and its name field is 4 bytes instead of 8:
  // 232 - 48 - 4 = 180.
  EXPECT_EQ(r2.size(), r.size() - 48 - 4);
}

// The file is made in one buffer: each of its records is still the mesh's own record,
// with tangents, a collision block, or neither, in the order given.
TEST(ShapesFile, RecordsAreTheMeshesOwn) {
  // The ids run 3, 1, 2 and the sizes differ, so neither sorting by id nor the writer's
  // largest-first work order could pass for the list order checked below.
  auto plain = triangle("plain", 3), tan = triangle("tangents", 1), solid = triangle("solid", 2);
  tan->Tan = true;
  solid->Solid = true;
  auto u = unscramble(writeI3DShapesBytes({plain, tan, solid}, 11));
  ASSERT_EQ(u.parts, 3);
  EXPECT_EQ(u.ones, (std::vector<int32_t>{1, 1, 1}));
  ASSERT_EQ(u.records.size(), 3u);
  EXPECT_EQ(u.records[0], plain->shapeBytes());
  EXPECT_EQ(u.records[1], tan->shapeBytes());
  EXPECT_EQ(u.records[2], solid->shapeBytes());
  // Both names have 5 letters, so the difference is the collision part alone: 12 bytes plus the
  // block in place of one 4-byte zero.
  EXPECT_GT(u.records[2].size(), u.records[0].size() + 12) << "the solid mesh carries its collision block";
}

TEST(ShapesFile, IndexWidthFollowsVertexCount) {
  // With 65536 vertices the highest index is 65535 and still fits 16 bits; one vertex more needs
  // index 65536, and the whole list becomes 32-bit.
  for (uint32_t nv : {65536u, 65537u}) {
    auto m = std::make_shared<wsMesh>("big", 1);
    m->P.assign(nv, {0, 0, 0});
    m->N.assign(nv, {0, 1, 0});
    m->UV.assign(nv, {0, 0});
    m->Idx = {0, 1, nv - 1};
    auto r = unscramble(writeI3DShapesBytes({m}, 5)).records[0];
    size_t idx = 4 + 4 + 4 + 16 + 36 + 4 + 4;  // name "big" padded to 4
    if (nv == 65536) {
      EXPECT_EQ(r.substr(idx, 8), std::string("\0\0\1\0\xff\xff\0\0", 8));
    } else {
      EXPECT_EQ(u32at(r, idx + 8), nv - 1);
    }
  }
}

TEST(ShapesFile, RefusesBadMeshes) {
  auto nanMesh = triangle("n", 1);
  nanMesh->P[1][2] = std::numeric_limits<float>::quiet_NaN();
  auto badIdx = triangle("i", 1);
  // The vertices are numbered 0 to 2, so 3 is the first index past the end.
  badIdx->Idx.push_back(3);
  auto uneven = triangle("u", 1);
  uneven->UV.pop_back();
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<wsMesh>> meshes;
  } cases[] = {
      {"nan", {nanMesh}},
      {"index past end", {badIdx}},
      {"uneven lists", {uneven}},
      {"id zero", {triangle("z", 0)}},
      {"id negative", {triangle("z", -4)}},
      {"id too big", {triangle("z", int64_t(1) << 32)}},
      {"same id twice", {triangle("a", 2), triangle("b", 2)}},
      {"null mesh", {nullptr}},
  };
  // The null mesh and the repeated id are refused while the plan collects the ids, before a mesh's
  // contents are looked at. The id 2^32 is the first one above the allowed range.
  for (auto& c : cases) EXPECT_THROW(writeI3DShapesBytes(c.meshes, 1), Error) << c.what;
  auto empty = std::make_shared<wsMesh>("empty", 1);
  // The name length, id, bounds and counts are written even without vertices, so the record is
  // never zero bytes long, a length the walker refuses.
  EXPECT_EQ(walkBytes(writeI3DShapesBytes({empty}, 1)), 1) << "an empty mesh is still a part";
}

// Builds a file from raw records, scrambled the way the writer does it.
std::string rawFile(uint8_t b0, uint8_t b1, uint8_t b2, int32_t count, const std::vector<std::string>& recs) {
  std::string f{char(b0), char(b1), char(b2), 0};
  // Picks the seed byte by the walker's rule: the second byte when the first is below 4, otherwise
  // the third. One cipher then serves the whole file, and its counter simply runs on. ShapesPlan
  // instead works out the first block of each record from the sizes before it, so equal output
  // confirms that arithmetic.
  wsCipher c((*shapesKeyTable())[b0 < 4 ? b1 : b2]);
  auto field = [&](int32_t v) {
    std::string b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    f += c.process(b);
  };
  field(count);
  for (auto& r : recs) {
    // Two fields go before the record and take one key block each, though they are only 4 bytes
    // long, because each process call starts on a new block.
    field(1);
    field(int32_t(r.size()));
    f += c.process(r);
  }
  return f;
}

// Records are built and scrambled side by side: the file must still be the one serial
// stream of fields and records, whatever the workers, and a refusal must name the first
// bad mesh in file order.
TEST(ShapesFile, OneSerialStreamOnAnyWorkersAndFirstBadMeshNamed) {
  std::vector<std::shared_ptr<wsMesh>> meshes;
  for (int i = 0; i < 40; ++i) {
    // Name lengths of 1 to 7 cover all the paddings, and the vertex count grows from 3 to 510
    // along the list. The largest records, which the writer starts first, therefore tend to lie
    // late in the file.
    auto m = triangle(std::string(size_t(1 + i % 7), char('a' + i % 26)), 1 + i);
    for (int k = 0; k < i * 13; ++k) m->addVert({float(k), 0, float(i)}, {0, 1, 0}, {0, 0});
    m->Tan = i % 3 == 0;
    m->Solid = i % 5 == 1;
    meshes.push_back(m);
  }
  std::vector<std::string> recs;
  for (auto& m : meshes) recs.push_back(m->shapeBytes());
  const std::string want = rawFile(0x0A, 0, 9, int32_t(meshes.size()), recs);
  for (int workers : {1, 4}) {
    wtSetWorkers(workers);
    EXPECT_EQ(writeI3DShapesBytes(meshes, 9), want) << workers << " workers";
    auto bad = meshes;
    // Ids 1000 and 1001 are outside the 1 to 40 in use, so the repeated-id check passes and the
    // faults are met in the mesh checks, which run on the workers. There mesh 30 may fail before
    // mesh 7; the error kept for the lower index is the one thrown.
    bad[7] = triangle("first bad", 1000);
    bad[7]->P[0][0] = std::numeric_limits<float>::infinity();
    bad[30] = triangle("second bad", 1001);
    bad[30]->Idx.push_back(9);
    try {
      writeI3DShapesBytes(bad, 9);
      ADD_FAILURE() << "bad meshes written";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("first bad"), std::string::npos) << e.what();
    }
  }
  // The setting outlives the test, so later tests would otherwise run with the 4 left by the loop.
  wtSetWorkers(0);
}

// A large record is scrambled in pieces on the workers: each piece must go on with the
// key stream where the one before it stopped, with narrow and wide indices alike.
TEST(ShapesFile, LargeRecordsScrambledInPiecesAreTheSerialStream) {
  std::vector<std::shared_ptr<wsMesh>> meshes;
  // The first size keeps 16-bit indices, the second passes 65536 vertices and gets 32-bit ones as
  // well as tangents.
  for (int verts : {30000, 70001}) {  // about 1 and 2.5 MB: several pieces each
    auto m = std::make_shared<wsMesh>("big" + std::to_string(verts), int64_t(meshes.size()) + 1);
    for (int k = 0; k < verts; ++k) m->addVert({float(k % 300), float(k % 7), float(k / 300)}, {0, 1, 0}, {float(k % 5), 0});
    for (uint32_t k = 0; k + 2 < uint32_t(verts); k += 3) m->Idx.insert(m->Idx.end(), {k, k + 2, k + 1});
    m->Tan = verts > 50000;
    meshes.push_back(m);
    // A small record after each big one shows whether its offset and first key block were counted
    // correctly past the big one.
    meshes.push_back(triangle("small" + std::to_string(verts), int64_t(meshes.size()) + 1));
  }
  std::vector<std::string> recs;
  for (auto& m : meshes) recs.push_back(m->shapeBytes());
  const std::string want = rawFile(0x0A, 0, 5, int32_t(meshes.size()), recs);
  for (int workers : {1, 4}) {
    wtSetWorkers(workers);
    // EXPECT_EQ would print both strings of several megabytes on a mismatch.
    EXPECT_TRUE(writeI3DShapesBytes(meshes, 5) == want) << workers << " workers";
  }
  wtSetWorkers(0);
}

TEST(ShapesWalk, Framing) {
  std::string good = writeI3DShapesBytes({triangle("a", 1), triangle("b", 2), triangle("c", 3)}, 200);
  // 64 bytes use exactly one key block and 65 use two. A walker that rounded the number of skipped
  // blocks wrongly would unscramble the next field with the wrong block.
  std::string r64(64, 'x'), r65(65, 'y');
  // A positive parts is the count expected, and 0 asks for exactly the text in err. With -1 some
  // error must come but its text is left open, since the wrong table entry turns the fields into
  // arbitrary numbers.
  struct Case {
    const char* what;
    std::string bytes;
    int64_t parts;
    const char* err;
  } cases[] = {
      {"written file", good, 3, ""},
      {"records of 64 and 65 bytes", rawFile(0x0a, 0, 9, 3, {r64, r65, r64}), 3, ""},
      {"seed from the second byte", rawFile(3, 17, 99, 1, {r65}), 1, ""},
      {"7 bytes", good.substr(0, 7), 0, "shapes file too short"},
      {"cut inside a record", good.substr(0, good.size() - 5), 0, "shapes file cut short"},
      {"cut inside a field", good.substr(0, 10), 0, "shapes file cut short"},
      {"one byte appended", good + "z", 0, "shapes file: bytes left over"},
      {"part count too big", rawFile(0x0a, 0, 9, 100001, {}), 0, "shapes file: bad part count"},
      {"part count negative", rawFile(0x0a, 0, 9, -1, {}), 0, "shapes file: bad part count"},
      {"part count 100000, one record", rawFile(0x0a, 0, 9, 100000, {r64}), 0, "shapes file cut short"},
      {"wrong seed", [&] { auto b = good; b[2] = char(201); return b; }(), -1, ""},
  };
  for (auto& c : cases) {
    if (c.parts > 0) {
      EXPECT_EQ(walkBytes(c.bytes), c.parts) << c.what;
    } else if (c.parts == 0) {
      EXPECT_EQ(walkError(c.bytes), c.err) << c.what;
    } else {
      EXPECT_NE(walkError(c.bytes), "") << c.what;
    }
  }
  // A zero-length record is refused.
  EXPECT_EQ(walkError(rawFile(0x0a, 0, 9, 1, {""})), "shapes file cut short");
}

struct CountingLayer : TileFileLayer {
  // Bound when the object is made, before the test installs it, so the calls pass on to the layer
  // in use until then and not back to this one.
  TileFileLayer& real = tileFileLayer();
  int opens = 0, stats = 0;
  std::string readFile(const fs::path& p) override { return real.readFile(p); }
  std::unique_ptr<TileFile> open(const fs::path& p) override {
    ++opens;
    return real.open(p);
  }
  TileStat stat(const fs::path& p) override {
    ++stats;
    return real.stat(p);
  }
  void writeFile(const fs::path& p, std::string_view b) override { real.writeFile(p, b); }
  void rename(const fs::path& a, const fs::path& b) override { real.rename(a, b); }
  void remove(const fs::path& p) noexcept override { real.remove(p); }
  // Returns at once, so a wait asked of this layer costs the test no time.
  void sleepMs(int) override {}
};

TEST(ShapesFileParts, CacheAndForget) {
  TempDir dir;
  CountingLayer layer;
  setTileFileLayer(&layer);
  fs::path p = dir / "tile.i3d.shapes";
  // Two files of the same size with different part counts.
  size_t rec0 = wsMesh("", 1).shapeBytes().size();
  // Each further mesh costs 8 bytes of framing plus its record, so a name of rec0 + 8 bytes makes
  // up for a second mesh. With rec0 = 72 both files have 168 bytes: 8 + 8 + 72 + 80 and 8 + 2 * (8
  // + 72).
  std::string one = writeI3DShapesBytes({std::make_shared<wsMesh>(std::string(rec0 + 8, 'n'), 1)}, 4);
  std::string two = writeI3DShapesBytes({std::make_shared<wsMesh>("", 1), std::make_shared<wsMesh>("", 2)}, 4);
  ASSERT_EQ(one.size(), two.size());

  wtWriteFile(p, one);
  EXPECT_EQ(wsShapesFileParts(p), 1);
  EXPECT_EQ(wsShapesFileParts(p), 1);
  EXPECT_EQ(layer.opens, 1) << "an unchanged file is walked once";
  // A cached answer still takes one stat, since size and time decide whether the entry holds.
  EXPECT_EQ(layer.stats, 2);
  auto mtime = fs::last_write_time(p);

  // Changed behind our back with the same size and time: the cache still answers.
  writeBytes(p, two);
  fs::last_write_time(p, mtime);
  EXPECT_EQ(wsShapesFileParts(p), 1);
  // Our own write drops the entry, so the new count is found even at the same time.
  wtWriteFile(p, two);
  fs::last_write_time(p, mtime);
  EXPECT_EQ(wsShapesFileParts(p), 2);
  EXPECT_EQ(layer.opens, 2);

  // A broken file is an error and leaves the cache as it was.
  writeBytes(dir / "bad.shapes", one + "x");
  EXPECT_THROW(wsShapesFileParts(dir / "bad.shapes"), Error);
  EXPECT_THROW(wsShapesFileParts(dir / "missing.shapes"), FileError);
  wsShapesForget(p);
  EXPECT_EQ(wsShapesFileParts(p), 2);
  // The two walks so far, the broken file, and the walk after wsShapesForget make 4. The missing
  // file adds none, because its stat fails before the open.
  EXPECT_EQ(layer.opens, 4);
  // The layer is a local object and must not stay installed once the test returns.
  setTileFileLayer(nullptr);
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {

TEST(ShapesWalk, HostileInput) {
  std::string f = writeI3DShapesBytes({triangle("a", 1), triangle("bb", 2)}, 31);
  // No shorter length may pass, not even one that ends exactly after the first record, because the
  // count of 2 still calls for another.
  for (size_t n = 0; n < f.size(); ++n) EXPECT_NE(walkError(f.substr(0, n)), "") << n;
  // A fixed start value gives the same 3000 changes in every run, so a failure can be repeated.
  uint32_t s = 5;
  for (int i = 0; i < 3000; ++i) {
    std::string g = f;
    s = s * 1664525u + 1013904223u;
    // The mask runs from 1 to 16 and is never 0, so the byte always changes. In the first byte a
    // mask of 8 turns 0x0a into 2, and the seed is then taken from the second byte.
    g[(s >> 8) % g.size()] ^= char(1 + (s >> 28));
    // Either outcome is accepted, a count or an Error; the loop is there to show that the walk
    // ends in one of the two.
    try {
      walkBytes(g);  // a flipped byte inside a record is not noticed; the framing is
    } catch (const Error&) {
    }
  }
}

}  // namespace
}  // namespace ov::tile
