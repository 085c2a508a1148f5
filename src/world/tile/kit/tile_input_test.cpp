/*
 * Runs JSON bodies through the tile decoder, the range check, the source copy and the hub fetch,
 * and compares the resulting members, keys, error texts and waits. Fixture files cover a normal
 * tile of each generation, while inline bodies pin down single rules such as key case and wrong
 * types. The copy tests encode a decoded tile and read it back, so decoder and encoder are held to
 * each other. The fetch tests pass in their own hub call, single try and wait function, so they
 * need neither a server nor real time.
 */
#include "world/tile/kit/tile_input.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "shell/config.h"
#include "world/tile/test_util.h"

namespace ov::tile {
namespace {

std::string fixture(const char* name) {
  return testutil::readBytes(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / name);
}

// Unpacks in a single inflate call into a fixed 1 MiB buffer. A larger result would not reach
// Z_STREAM_END and would fail the expectation instead of coming back cut short unnoticed.
std::string gunzip(const std::string& gz) {
  z_stream zs{};
  // 15 is the largest window size, and adding 16 makes zlib expect a gzip header and trailer
  // instead of its own wrapper.
  inflateInit2(&zs, 15 + 16);
  std::string out(1 << 20, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = uInt(gz.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  int rc = inflate(&zs, Z_FINISH);
  // The size has to be read while the stream still exists, so the resize comes before inflateEnd.
  out.resize(zs.total_out);
  inflateEnd(&zs);
  EXPECT_EQ(rc, Z_STREAM_END);
  return out;
}

TEST(TileInputDecode, GenerationOneFixture) {
  auto in = wtDecodeTileIn(fixture("gen1.json"));
  EXPECT_EQ(in.V, 1);
  EXPECT_EQ(in.Z, 15);
  EXPECT_EQ(in.X, 17602);
  EXPECT_EQ(in.N, 5);
  EXPECT_DOUBLE_EQ(in.HMin, 102.5);
  // List sizes are asserted, not just expected, because the lines after them index into the list
  // and would read past its end if the test went on.
  ASSERT_EQ(in.Roads.size(), 2u);
  EXPECT_EQ(in.Roads[0].Name, "Smith's Lane & Mill Road");
  EXPECT_EQ(in.Roads[0].Lanes, 2);
  ASSERT_EQ(in.Roads[0].Pts.size(), 3u);
  EXPECT_DOUBLE_EQ(in.Roads[0].Pts[2][0], 255);
  EXPECT_EQ(in.Roads[1].Name, "O'Brien \x01Path");
  ASSERT_EQ(in.Bld.size(), 1u);
  EXPECT_EQ(in.Bld[0].Levels, 2);
  ASSERT_EQ(in.Trees.size(), 2u);
  EXPECT_EQ(in.Trees[1].size(), 3u);
  ASSERT_EQ(in.Water.size(), 1u);
  EXPECT_EQ(in.Water[0].Pts.size(), 4u);
  EXPECT_FALSE(in.Img.empty());
  EXPECT_TRUE(in.RSurf.empty());  // no surface keys in the body
  EXPECT_FALSE(in.Style.has_value());
  EXPECT_FALSE(in.Partial);
  EXPECT_NO_THROW(wtCheckTileIn(in));
}

TEST(TileInputDecode, GenerationTwoFixture) {
  auto in = wtDecodeTileIn(fixture("gen2.json"));
  EXPECT_EQ(in.V, 2);
  EXPECT_TRUE(in.Partial);
  ASSERT_TRUE(in.Style.has_value());
  EXPECT_EQ(in.Style->Asphalt, "dark");
  EXPECT_TRUE(in.Style->Plain);
  ASSERT_EQ(in.RSurf.size(), 2u);  // "s3" on the first road only: one record per road
  EXPECT_EQ(in.RSurf[0].S3, "cobble");
  EXPECT_EQ(in.RSurf[0].Rough, 3);
  EXPECT_EQ(in.RSurf[1].S3, "");
  ASSERT_EQ(in.RA.Rail.size(), 1u);
  EXPECT_EQ(in.RA.Rail[0].ID, 7);
  ASSERT_TRUE(in.LX.has_value());
  EXPECT_EQ(in.LX->Crop.size(), 1u);
  ASSERT_TRUE(in.RL.has_value());
  ASSERT_EQ(in.RL->BB.size(), 1u);  // "BB" and "R" matched without regard to case
  EXPECT_EQ(in.RL->BB[0].R, 3);
  ASSERT_EQ(in.RL->MH.size(), 1u);
  EXPECT_DOUBLE_EQ(in.RL->MH[0][2], 3);
  ASSERT_EQ(in.Isl.size(), 1u);
  EXPECT_EQ(in.Isl[0].size(), 3u);
}

// The last column is the number of surface records, which in these cases is either zero or the
// full road count. With two roads and "sm" found only as a text value, two empty records appear,
// but a fraction under a real "sm" key drops them all without failing the decode.
TEST(TileInputDecode, KeysAndSurfaceRules) {
  struct Case {
    const char* body;
    int64_t v;
    bool partial;
    size_t rsurf;
  } cases[] = {
      {R"({"V":2,"PT":true})", 2, true, 0},                 // other case fills the member
      {R"({"v":1,"V":2})", 1, false, 0},                    // the exact key wins
      {R"({"v":1,"pt":false})", 1, false, 0},               // false leaves Partial false
      {R"({"v":null,"roads":null})", 0, false, 0},          // null leaves the zero value
      {R"({"v":1,"zz":[1,"x",{}]})", 1, false, 0},          // unknown keys ignored
      {R"({"attr":"sm","roads":[{},{}]})", 0, false, 2},    // "sm" as a text: empty records per road
      {R"({"roads":[{"s3":"x"}],"bld":[]})", 0, false, 1},
      {R"({"roads":[{"sm":1.5},{}]})", 0, false, 0},        // a bad second reading is ignored
  };
  for (auto& c : cases) {
    // A fresh tile per case keeps members set by one body from leaking into the next, which
    // matters for the rows that expect zero values.
    wtTileIn in;
    ASSERT_NO_THROW(wtDecodeTileIn(c.body, in)) << c.body;
    EXPECT_EQ(in.V, c.v) << c.body;
    EXPECT_EQ(in.Partial, c.partial) << c.body;
    EXPECT_EQ(in.RSurf.size(), c.rsurf) << c.body;
  }
}

// Each body breaks one rule, and the decoder must throw Error for it; an exception of another type
// escapes the catch and fails the test. The int64 case is one past the largest value,
// 9223372036854775807.
TEST(TileInputDecode, HostileBodiesFailWithDecoderError) {
  const char* cases[] = {
      "",                                        // empty
      "not json",                                // not JSON
      R"({"v":1,"n":5,"h":"AAAA")",              // cut short
      R"({"v":1.0})",                            // a fraction where an integer belongs
      R"({"n":1e3})",                            // an exponent is not an integer
      R"({"z":9223372036854775808})",            // beyond int64
      R"({"x":"17602"})",                        // text where an integer belongs
      R"({"roads":"a,b"})",                      // text where a list belongs
      R"({"roads":[{"p":[[0,"a"]]}]})",          // text inside a point
      R"({"roads":[{"ln":2.5}]})",               // fraction in a road's integer
      R"({"units":1e999})",                      // not finite
      R"({"st":[1]})",                           // list where a record belongs
      R"({"synthetic":1})",                      // number where a bool belongs
      R"([1,2,3])",                              // not an object
      R"({"lk":[1,2,3.5]})",
  };
  for (auto* body : cases) {
    wtTileIn in;
    try {
      wtDecodeTileIn(body, in);
      ADD_FAILURE() << "accepted: " << body;
    } catch (const Error& e) {
      // Like the other decoders' errors, whatever the fault: the text says it is JSON's.
      EXPECT_EQ(std::string(e.what()).rfind("json: ", 0), 0u) << body << " -> " << e.what();
    }
  }
}

TEST(TileInputDecode, ListCapsStopHugeBodies) {
  std::string big = R"({"lamp":[)";
  // The loop includes the cap itself, so the list holds kMaxTileListLen + 1 points. Each point is
  // well formed, which leaves the length as the reason for the refusal.
  for (size_t i = 0; i <= kMaxTileListLen; i++) big += i ? ",[1,2]" : "[1,2]";
  big += "]}";
  EXPECT_THROW(wtDecodeTileIn(big), Error);
}

// Rows sit on both sides of the limits: versions 1 and 2 pass but 0 and 3 fail, and a grid side of
// 1025 passes where 1026 fails. The other failing rows change units or height step alone from a
// passing row, so one member explains each refusal.
TEST(TileInputCheck, Table) {
  struct Case {
    int64_t v, n;
    double units, hq;
    bool ok;
  } cases[] = {
      {1, 5, 256, 0.1, true},   {2, 1025, 1, 0.1, true}, {0, 5, 256, 0.1, false}, {3, 5, 256, 0.1, false},
      {1, 1, 256, 0.1, false},  {1, 1026, 256, 0.1, false}, {1, 5, 0, 0.1, false}, {1, 5, -1, 0.1, false},
      {1, 5, 256, 1e308, false}, {1, 5, 2e9, 0.1, false}, {1, 5, 256, -1e6, false},
  };
  for (auto& c : cases) {
    wtTileIn in;
    in.V = c.v;
    in.N = c.n;
    in.Units = c.units;
    in.HQ = c.hq;
    if (c.ok) {
      EXPECT_NO_THROW(wtCheckTileIn(in)) << c.v << " " << c.n;
    } else {
      try {
        wtCheckTileIn(in);
        ADD_FAILURE() << c.v << " " << c.n << " " << c.units;
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "not a tile this Vorn understands");
      }
    }
  }
}

TEST(TileInputSourceCopy, GzipOfKeyedMembers) {
  auto in = wtDecodeTileIn(fixture("gen2.json"));
  // Both detail members are set before encoding so that the later check for a missing "Detail" key
  // tests a tile that really holds a value there.
  in.Detail = 3;
  in.DetailSet = true;
  auto gz = wtSourceCopy(in);
  ASSERT_TRUE(gz.has_value());
  auto v = nlohmann::json::parse(gunzip(*gz));
  EXPECT_EQ(v["v"], 2);
  EXPECT_EQ(v["pt"], true);
  EXPECT_EQ(v["roads"][0]["nm"], "King's Road & Quay");
  EXPECT_FALSE(v["roads"][0].contains("s3"));  // surface keys are not members
  EXPECT_FALSE(v.contains("Detail"));
  // Decoding the copy gives the same copy again.
  EXPECT_EQ(wtEncodeTileIn(wtDecodeTileIn(v.dump())), wtEncodeTileIn(in));

  // A false flag is left out of the copy altogether, not written as false, so a reader must treat
  // a missing "pt" as false.
  in.Partial = false;
  EXPECT_FALSE(nlohmann::json::parse(wtEncodeTileIn(in)).contains("pt"));
}

// Road-life members without a key of their own are written under their member names,
// and read back in any letter case.
TEST(TileInputSourceCopy, RoadLifeKeysKeepTheirCase) {
  // The letter case of the input keys is mixed on purpose. For example "du" and "DV" in one record
  // must both be recognised, and come out as "DU" and "DV" when written again.
  auto in = wtDecodeTileIn(R"({"v":2,"rl":{
      "bb":[{"u":1,"V":2,"du":3,"DV":4,"r":5}],
      "bs":[{"U":1,"v":2,"n":"stop","SH":1,"be":2,"r":"R1"}],
      "rb":[{"i":7,"r":"x"}], "rc":[{"I":8,"k":"y"}],
      "cz":[{"k":"zone","p":[[1,2]]}],
      "st":[{"k":"fuel","u":1,"v":2,"n":"Shell","p":[[0,0]],"t":[[1,1]],"wc":[[2,2]],"lots":[[[3,3]]],"oh":"24/7"}],
      "mh":[[1,2,3]], "tr":[{"u":5,"v":6,"n":"n","g":"g"}]}})");
  ASSERT_TRUE(in.RL.has_value());
  EXPECT_EQ(in.RL->BB.at(0).R, 5);
  EXPECT_EQ(in.RL->BS.at(0).Sh, 1);
  EXPECT_EQ(in.RL->RB.at(0).I, 7);
  EXPECT_EQ(in.RL->RC.at(0).K, "y");
  auto v = nlohmann::json::parse(wtEncodeTileIn(in))["rl"];
  // Keys are sorted by byte value, which puts capitals before small letters. The expected lists
  // follow that order, so "U" and "V" stand ahead of "n" and "r".
  auto keys = [](const nlohmann::json& o) {
    std::vector<std::string> k;
    for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
    std::sort(k.begin(), k.end());
    return k;
  };
  using K = std::vector<std::string>;
  EXPECT_EQ(keys(v["bb"][0]), (K{"DU", "DV", "R", "U", "V"}));
  EXPECT_EQ(keys(v["bs"][0]), (K{"Be", "Sh", "U", "V", "n", "r"}));
  EXPECT_EQ(keys(v["rb"][0]), (K{"I", "R"}));
  EXPECT_EQ(keys(v["rc"][0]), (K{"I", "K"}));
  EXPECT_EQ(keys(v["cz"][0]), (K{"K", "p"}));
  EXPECT_EQ(keys(v["st"][0]), (K{"K", "U", "V", "lots", "n", "oh", "p", "t", "wc"}));
  EXPECT_EQ(keys(v["tr"][0]), (K{"U", "V", "g", "n"}));
  EXPECT_EQ(keys(v), (K{"bb", "bs", "cz", "mh", "rb", "rc", "st", "tr"}));
  // Encoding, decoding and encoding again must give identical text, so the written spelling of
  // each key is one the decoder also reads.
  EXPECT_EQ(wtEncodeTileIn(wtDecodeTileIn(wtEncodeTileIn(in))), wtEncodeTileIn(in));
}

TEST(TileInputSourceCopy, OverCapIsNotMade) {
  wtTileIn in;
  // Random-looking text does not compress, so the copy passes the cap.
  std::string h;
  uint32_t s = 1;
  // Twice the cap is enough: 26 equally likely letters carry about 4.7 bits each, so even ideal
  // packing leaves around 1.18 times the cap.
  for (size_t i = 0; i < 2 * kMaxSourceCopy; i++) {
    s = s * 1103515245u + 12345u;
    // The letter comes from the upper bits because the low bits of this generator repeat after a
    // few steps, and a repeating text would compress well below the cap.
    h += char('A' + (s >> 16) % 26);
  }
  in.H = h;
  EXPECT_FALSE(wtSourceCopy(in).has_value());
}

// Generation 1 adds nothing to the path, 2 adds "&g=2", and a request for 5 is also sent as 2. The
// reply carries an "s3" key to show that surface records are filled for fetched tiles as they are
// for decoded text.
TEST(TileFetch, PathAndDecode) {
  std::vector<std::string> paths;
  wtHubCall call = [&](const shell::Config&, std::string_view method, std::string_view path, nlohmann::json* r) {
    EXPECT_EQ(method, "GET");
    paths.emplace_back(path);
    *r = nlohmann::json::parse(R"({"v":2,"z":15,"x":3,"y":4,"roads":[{"s3":"gravel"}]})");
  };
  auto in = wtFetchTile(15, 3, 4, 1, shell::Config{}, call);
  EXPECT_EQ(in.X, 3);
  ASSERT_EQ(in.RSurf.size(), 1u);
  EXPECT_EQ(in.RSurf[0].S3, "gravel");
  wtFetchTile(15, 3, 4, 2, shell::Config{}, call);
  wtFetchTile(15, 3, 4, 5, shell::Config{}, call);
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/world/tile?z=15&x=3&y=4", "/api/world/tile?z=15&x=3&y=4&g=2",
                                             "/api/world/tile?z=15&x=3&y=4&g=2"}));
}

// The hub's reply is already parsed JSON here, yet a fraction in an integer member must still be
// refused with Error.
TEST(TileFetch, WrongTypesFromHubFail) {
  wtHubCall call = [](const shell::Config&, std::string_view, std::string_view, nlohmann::json* r) {
    *r = nlohmann::json::parse(R"({"v":2.5})");
  };
  EXPECT_THROW(wtFetchTile(15, 0, 0, 1, shell::Config{}, call), Error);
}

// A busy answer is tried again after 2000 and then 5000 ms, and a third failure is passed on.
// Codes 502 and 503 and the busy sentence count as busy; 500 does not. In the fifth row the second
// error is of another kind, so it ends the run after one wait. The last row shows that the match
// depends on letter case.
TEST(TileFetch, BusyRetries) {
  struct Case {
    std::vector<std::string> errors;  // one per try; past the end the try succeeds
    int tries;
    std::vector<int> waits;
    std::string fails;  // empty: success
  } cases[] = {
      {{"server said 503", "server said 503", "server said 503"}, 3, {2000, 5000}, "server said 503"},
      {{"server said 502"}, 2, {2000}, ""},
      {{"the world server is busy, try again in a moment", "server said 503"}, 3, {2000, 5000}, ""},
      {{"server said 500"}, 1, {}, "server said 500"},
      {{"server said 503", "no server set"}, 2, {2000}, "no server set"},
      {{"Server said 503"}, 1, {}, "Server said 503"},
  };
  for (auto& c : cases) {
    int tries = 0;
    std::vector<int> waits;
    auto once = [&]() -> wtTileIn {
      // The try is counted before any throw, so failed tries are included in the total.
      int k = tries++;
      if (size_t(k) < c.errors.size()) throw Error(c.errors[size_t(k)]);
      wtTileIn in;
      in.V = 1;
      return in;
    };
    std::string got;
    try {
      // The wait function only records the requested delay, so the test checks the schedule
      // without sleeping.
      wtFetchWithRetries(once, [&](std::chrono::milliseconds d) { waits.push_back(int(d.count())); });
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(tries, c.tries) << c.errors[0];
    EXPECT_EQ(waits, c.waits) << c.errors[0];
    EXPECT_EQ(got, c.fails) << c.errors[0];
  }
}

}  // namespace
}  // namespace ov::tile
