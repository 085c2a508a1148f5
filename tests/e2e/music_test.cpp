// The music card's routes in the real program: a game folder found from a private
// home, songs uploaded as one streamed multipart body, listed and removed.
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "game_home.h"
#include "run_quietly.h"

namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// Follows one song through the music routes: a generated tone is uploaded next to a file that is
// no song, listed with its measured values, compared byte for byte with the copy on disk, and
// removed. Files are read in binary so that those comparisons are exact.
std::string fileBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(MusicRoutes, UploadListAndRemoveThroughTheServer) {
  e2e::GameHome gh;
  e2e::Program p(gh.opts());
  json st;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The game folder may not be found yet at the first request. st keeps the last reply, which the
  // checks after the loop use.
  while (std::chrono::steady_clock::now() < end) {
    st = p.get("/api/music").json();
    if (st["gameOK"] == true) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(st["gameOK"], true) << st.dump();
  EXPECT_EQ(st["songs"], json::array());

  const fs::path song = gh.home->path() / "tone.ogg";
  ASSERT_TRUE(testtools::runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                                     "-c:a", "libvorbis", song.string()}));
  const std::string ogg = fileBytes(song);
  std::string body;
  // Both parts claim audio/ogg, yet the .mp3 holds only a few bytes of text. The \r\n after each
  // part belongs to the next boundary, so it must not end up in the stored song.
  for (const char* name : {"Artist - Title.ogg", "clip.mp3"})
    body += std::string("--B0undary\r\nContent-Disposition: form-data; name=\"f\"; filename=\"") + name +
            "\"\r\nContent-Type: audio/ogg\r\n\r\n" + (std::string(name).ends_with(".ogg") ? ogg : "ID3\x03 no song") + "\r\n";
  body += "--B0undary--\r\n";
  e2e::Reply r = p.request("POST", "/api/music/upload", body, {}, "multipart/form-data; boundary=B0undary");
  ASSERT_EQ(r.status, 200) << r.body;
  json up = r.json();
  EXPECT_EQ(up["added"], json({"Artist - Title.ogg"}));
  // One bad file is reported by name while the request still succeeds and the good one is kept.
  ASSERT_EQ(up["skipped"].size(), 1u);
  EXPECT_EQ(up["skipped"][0]["name"], "clip.mp3");

  st = p.get("/api/music").json();
  ASSERT_EQ(st["songs"].size(), 1u);
  const json s = st["songs"][0];
  EXPECT_EQ(s["title"], "Title");
  EXPECT_EQ(s["src"], "drop");
  // The tone was made 3 s long; the margin allows for small differences in the encoded length.
  EXPECT_NEAR(s["secs"].get<double>(), 3.0, 0.11);
  EXPECT_LT(s["lufs"].get<double>(), 0.0);  // measured
  const fs::path dir = fs::path(st["dir"].get<std::string>());
  EXPECT_EQ(fileBytes(dir / "Artist - Title.ogg"), ogg);

  EXPECT_EQ(p.post("/api/music/remove", R"({"file":"Artist - Title.ogg"})").json(), json({{"ok", true}, {"error", ""}}));
  EXPECT_FALSE(fs::exists(dir / "Artist - Title.ogg"));
  // The name starts in covers/ but climbs out again through "..", and has to get a 404.
  EXPECT_EQ(p.get("/api/music/cover?f=covers/../tags.png").status, 404);
}
}  // namespace
