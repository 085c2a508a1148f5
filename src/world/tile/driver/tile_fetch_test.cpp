#include "world/tile/driver/tile_fetch.h"

#include <zlib.h>

#include <gtest/gtest.h>
#include <string>

#include "base/error.h"
#include "fake_hub.h"
#include "shell/config.h"

namespace ov::tile {
namespace {

std::string gzipOf(const std::string& plain) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, uLong(plain.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = uInt(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Through the real Hub request, as the tile cache fetches: the fetch asks for compression, a gzip answer decodes,
// and the 32 MiB reply cap counts decoded bytes (a small gzip body that unpacks past
// it is cut, so it fails as JSON).
TEST(TileFetch, CompressedAnswersFromTheHub) {
  fakehub::FakeHub hub;
  std::string body = R"({"v":2,"z":15,"x":3,"y":4,"attr":"packed","roads":[{"k":"residential"}]})";
  hub.on("GET", "/api/world/tile", [&](const fakehub::Seen& seen) {
    if (seen.header("accept-encoding").find("gzip") == std::string::npos)
      return fakehub::Reply::make(200, body, "application/json");
    // Not a type the server library would compress again on its own.
    auto r = fakehub::Reply::make(200, gzipOf(body), "application/octet-stream");
    r.headers.emplace_back("Content-Encoding", "gzip");
    return r;
  });
  shell::Config c = shell::emptyConfig();
  c.HubURL = hub.url();
  auto in = wtFetchTileFn()(15, 3, 4, 2, c);
  EXPECT_EQ(in.Attr, "packed");
  ASSERT_EQ(in.Roads.size(), 1u);
  auto seen = hub.requests("GET", "/api/world/tile");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("accept-encoding"), "gzip, deflate");
  EXPECT_EQ(seen[0].target, "/api/world/tile?z=15&x=3&y=4&g=2");

  body = R"({"v":2,"z":15,"x":3,"y":4,"attr":")" + std::string((32u << 20) + 10, 'a') + R"("})";
  try {
    wtFetchTileFn()(15, 3, 4, 2, c);
    ADD_FAILURE() << "a reply over the cap decoded";
  } catch (const Error& e) {
    // Cut at the cap: said as too large, not handed to the decoder.
    EXPECT_NE(std::string(e.what()).find("reply of /api/world/tile?z=15&x=3&y=4&g=2 is larger than 32 MiB"),
              std::string::npos)
        << e.what();
  }
}
}  // namespace
}  // namespace ov::tile
