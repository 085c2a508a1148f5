/*
 * Runs handleNowPlaying against a fake hub and checks what the hub received. post() turns an
 * exception into its text and success into "", so one comparison covers both outcomes; the tests
 * then read the recorded requests for body and token.
 */
#include <gtest/gtest.h>

#include "hub/kinds_test_util.h"
#include "media/bus_handlers.h"

namespace ov::media {
namespace {
using bridge::Field;
using fakehub::Reply;
using nlohmann::json;

struct NowPlaying : hub::testing::KindTest {
  std::string post(std::vector<Field> f) {
    bridge::Request req;
    req.Kind = "nowPlaying";
    req.Fields = std::move(f);
    bridge::Response reply;
    try {
      handleNowPlaying(reply, c, req);
    } catch (const std::exception& e) {
      return e.what();
    }
    EXPECT_TRUE(reply.Fields.empty());
    return "";
  }
};

TEST_F(NowPlaying, PostsTheSongCutByCharacters) {
  hub.on("POST", "/api/me/nowplaying", Reply::json({{"ok", true}}));
  std::string title;
  for (int i = 0; i < 100; i++) title += i % 2 ? "é" : "a";
  ASSERT_EQ(post({{"title", "  " + title + " "}, {"artist", std::string(61, 'b')}}), "");
  auto seen = hub.requests("POST", "/api/me/nowplaying");
  ASSERT_EQ(seen.size(), 1u);
  // 79 characters stay and the ellipsis makes 80: 40 times "a" at one byte and 39 times "é" at two
  // are 118 bytes.
  EXPECT_EQ(seen[0].json, json({{"title", title.substr(0, 118) + "\u2026"}, {"artist", std::string(59, 'b') + "\u2026"}}))
      << seen[0].json.dump();
  EXPECT_EQ(seen[0].header("authorization"), "Bearer host-token");

  hub.clear();
  // An empty title is posted too, not skipped, and goes out with the guest's own token.
  ASSERT_EQ(post(asGuest({{"title", ""}})), "");
  seen = hub.requests("POST", "/api/me/nowplaying");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].json, json({{"title", ""}, {"artist", ""}}));
  EXPECT_EQ(seen[0].header("authorization"), "Bearer a-tok");
}

TEST_F(NowPlaying, Failures) {
  EXPECT_EQ(post({{"as", "bad key!"}, {"title", "x"}}), "bad player key");
  hub.on("POST", "/api/me/nowplaying", Reply::json({{"error", "slow down"}}, 429));
  EXPECT_EQ(post({{"title", "x"}}), "slow down");
}
}  // namespace
}  // namespace ov::media
