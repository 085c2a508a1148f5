/*
 * Checks the shrinking, the thumbnail cache, the screenshot list and the song list against real
 * files in a temporary environment. BeamEnv supplies the folders that the code under test looks
 * up, so each test creates it before anything else that touches files. Pictures come from filled
 * and are compared through red, which is enough because filled gives the three colours the same
 * value. The larger cases fill folders past their limits to check the caps and the trim.
 */
#include "games/beamng/shots.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/jpeg_writer.h"
#include "games/beamng/beam_test_env.h"
#include "games/beamng/services.h"
namespace ov::beamng {
namespace {
using testing::BeamEnv;
using testing::put;

// Many empty files quickly (no flush per file).
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p).put('x');
}

Picture filled(int w, int h, const std::function<uint8_t(int, int)>& v) {
  Picture p;
  p.width = w, p.height = h;
  p.rgba.resize(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* q = p.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
      q[0] = q[1] = q[2] = v(x, y);
      // An alpha that is neither 0 nor 255 shows whether scaleDown replaced it or returned the
      // source unchanged.
      q[3] = 10;
    }
  return p;
}
int red(const Picture& p, int x, int y) { return p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4]; }

TEST(ScaleDown, SizesBoxesAndSampling) {
  // 4 × 4 boxes, every pixel sampled: a box of 0..15 averages to 7 (7.5 as 16-bit, cut).
  Picture hd = filled(1920, 1080, [](int x, int y) { return uint8_t((y % 4) * 4 + x % 4); });
  Picture s = scaleDown(hd, 480);
  EXPECT_EQ(s.width, 480);
  EXPECT_EQ(s.height, 270);
  EXPECT_EQ(red(s, 0, 0), 7);
  EXPECT_EQ(red(s, 479, 269), 7);
  EXPECT_EQ(s.rgba[3], 255);  // opaque whatever the source's alpha

  // 30 × 30 boxes: only every second pixel from the box's corner, 225 samples. Pixels
  // with an odd column or row are white, so a full average would not be 0.
  Picture grid = filled(1920, 1080, [](int x, int y) { return uint8_t((x % 2 || y % 2) ? 255 : 0); });
  Picture small = scaleDown(grid, 64);
  EXPECT_EQ(small.width, 64);
  EXPECT_EQ(small.height, 36);
  EXPECT_EQ(red(small, 0, 0), 0);
  EXPECT_EQ(red(small, 63, 35), 0);

  // 1 * 64 / 1000 is 0 in whole numbers, so this checks that the height is raised to 1.
  EXPECT_EQ(scaleDown(filled(1000, 1, [](int, int) { return 9; }), 64).height, 1);
  Picture narrow = filled(300, 200, [](int x, int) { return uint8_t(x); });
  Picture same = scaleDown(narrow, 480);
  EXPECT_EQ(same.width, 300);
  EXPECT_EQ(same.rgba, narrow.rgba);  // the source itself, alpha untouched
  // An empty picture must come back before the code divides by its width.
  EXPECT_EQ(scaleDown(Picture{}, 64).width, 0);
}

TEST(ShotThumb, NamesCacheAndTrim) {
  BeamEnv env;
  // FNV-1a 64 of the path's bytes as given, computed by an independent script.
  EXPECT_EQ(thumbName("/tmp/shots/trip/a.png", 1234, 1700000000, 480), "797bf17f1a291a40_1234_1700000000_480.jpg");
  EXPECT_EQ(thumbName("", 0, 0, 64), "cbf29ce484222325_0_0_64.jpg");
  // "20" and "5000" are numbers out of range, "-100" and "1e2" contain characters that are not
  // digits, and the long one is refused by its length before any conversion.
  for (auto [w, fb, want] : std::initializer_list<std::tuple<const char*, int, int>>{
           {"100", 480, 100}, {"64", 480, 64}, {"1280", 360, 1280}, {"20", 480, 480}, {"5000", 360, 360},
           {"abc", 480, 480}, {"-100", 480, 480}, {"1e2", 480, 480}, {"99999999999", 360, 360}})
    EXPECT_EQ(thumbWidth(w, fb), want) << w;

  const fs::path src = env.root() / "shot.jpg";
  put(src, encodeJPEG(1920, 1080, filled(1920, 1080, [](int, int) { return 128; }).rgba, 90));
  fs::path t = shotThumb(src, 480);
  EXPECT_EQ(t.parent_path(), env.shell.cfgDir() / "beamthumbs");
  Picture got = decodePicture(*readFile(t));
  EXPECT_EQ(got.width, 480);
  EXPECT_EQ(got.height, 270);
  // JPEG is lossy, so the grey is compared with a tolerance.
  EXPECT_NEAR(red(got, 10, 10), 128, 2);
  // Made once: the kept file is returned as it is.
  put(t, "kept");
  EXPECT_EQ(shotThumb(src, 480), t);
  EXPECT_EQ(*readFile(t), "kept");

  // A narrow picture is only re-encoded.
  const fs::path narrow = env.root() / "narrow.jpg";
  put(narrow, encodeJPEG(300, 100, filled(300, 100, [](int, int) { return 50; }).rgba, 90));
  EXPECT_EQ(decodePicture(*readFile(shotThumb(narrow, 480))).width, 300);

  // A full cache loses the 200 names that sort first; a link among them is removed as
  // a link, its target stays.
  const fs::path dir = beamThumbDir();
  // The cache is emptied so that the counts below start from zero.
  for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
  const fs::path outside = env.root() / "outside.txt";
  put(outside, "x");
  fs::create_symlink(outside, dir / "0000-link");
  // The 599 files, 0000_1001 to 0000_1599, and the link make 600 names; the temporary file of the
  // new thumbnail is the 601st and sets off the trim.
  for (int i = 1; i < 600; i++) touch(dir / ("0000_" + std::to_string(1000 + i)));
  fs::path fresh = shotThumb(src, 320);
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) n++;
  // 601 names less 200 removed.
  EXPECT_EQ(n, 401u);
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "0000-link")));
  // "-" sorts before "_", so the link is the first of the 200 to go and 199 files follow:
  // 0000_1001 to 0000_1199. 0000_1200 is the first one kept.
  EXPECT_FALSE(fs::exists(dir / "0000_1199"));
  EXPECT_TRUE(fs::exists(dir / "0000_1200"));

  // One source exists but cannot be decoded, the other does not exist; both must end in the same
  // exception type.
  put(env.root() / "bad.png", "not a picture");
  EXPECT_THROW(shotThumb(env.root() / "bad.png", 480), Error);
  EXPECT_THROW(shotThumb(env.root() / "missing.png", 480), Error);
}

TEST(ListShots, FoldersDepthOrderAndCap) {
  BeamEnv env;
  auto first = env.userFolder("first", {"settings"});
  auto second = env.userFolder("second", {"settings"});
  shell::Config c;
  c.BeamFolder = first.string();
  put(env.local() / "BeamNG" / "BeamNG.drive.ini", "userFolder=" + second.string() + "\n");
  // Sets a file's age in seconds. The ages 10, 20 and 30 used below fix the expected order without
  // depending on how fast the files are written.
  auto at = [](const fs::path& p, int s) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(s));
  };
  put(first / "screenshots" / "same.png", "first");
  put(second / "screenshots" / "same.png", "second-longer");
  put(second / "screenshots" / "trip" / "a.png", "aa");
  // Left out of the result for being two folders deep. The next put lies in the skipped folder,
  // whose name is matched in any letter case, and e.gif has an extension that is not accepted.
  put(second / "screenshots" / "trip" / "day1" / "b.png", "b");
  put(second / "screenshots" / "VehicleConfigTemp" / "c.jpg", "c");
  put(second / "screenshots" / "d.JPEG", "d");
  put(second / "screenshots" / "e.gif", "e");
  at(first / "screenshots" / "same.png", 30);
  at(second / "screenshots" / "trip" / "a.png", 10);
  at(second / "screenshots" / "d.JPEG", 20);
  auto shots = listShots(c);
  ASSERT_EQ(beamDirs(c).size(), 2u);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0].name, "trip/a.png");
  EXPECT_EQ(shots[1].name, "d.JPEG");
  EXPECT_EQ(shots[2].name, "same.png");
  // "first" has 5 bytes and "second-longer" 13, so the size tells which of the two files was
  // taken.
  EXPECT_EQ(shots[2].size, 5);  // the first folder's file
  // The first 29 characters end just after the size, before the time, which differs from run to
  // run.
  EXPECT_EQ(shotsJSON(shots)[0].dump().substr(0, 29), R"({"name":"trip/a.png","size":2)");

  // With the three from above there are 308 candidates, more than the cap of 300.
  for (int i = 0; i < 305; i++) touch(first / "screenshots" / ("n" + std::to_string(i) + ".png"));
  EXPECT_EQ(listShots(c).size(), kMaxShots);
}

TEST(Music, SplitAlbumSortDepthAndCache) {
  BeamEnv env;
  const fs::path music = env.root() / "home" / "Music";
  put(music / "Rock" / "Artist Name - Song Title.mp3", "12345");
  put(music / "A - B - C.FLAC", "");
  put(music / "Zed - A.mp3", "");
  put(music / "abc.mp3", "");
  put(music / " - lead.ogg", "");
  put(music / "cover.jpg", "");
  // The fifth folder level is the last one searched; the file one level further down must be
  // missing from the result.
  put(music / "1" / "2" / "3" / "4" / "5" / "deep.opus", "");
  put(music / "1" / "2" / "3" / "4" / "5" / "6" / "too deep.opus", "");
  put(env.root() / "home" / "OneDrive" / "Music" / "cloud.m4a", "");
  auto dirs = musicDirs();
  ASSERT_EQ(dirs.size(), 2u);
  auto songs = scanMusic(dirs);
  std::vector<std::string> got;
  for (const auto& s : songs) got.push_back(std::to_string(s.i) + "|" + s.artist + "|" + s.title + "|" + s.album);
  // The order follows the lower-cased artist and title joined together: "ab - c" comes before
  // "abc" because a space sorts before "c", and "artist namesong title" follows both.
  EXPECT_EQ(got, (std::vector<std::string>{"0|| - lead|", "1|A|B - C|", "2||abc|", "3|Artist Name|Song Title|Rock",
                                           "4||cloud|", "5||deep|5", "6|Zed|A|"}));
  EXPECT_EQ(songs[3].size, 5);
  EXPECT_EQ(songsJSON(songs)[3].dump(),
            R"({"album":"Rock","artist":"Artist Name","i":3,"size":5,"title":"Song Title"})");
  EXPECT_EQ(audioType("x.OPUS"), "audio/ogg");
  EXPECT_EQ(audioType("x.m4a"), "audio/mp4");
  EXPECT_EQ(audioType("x.txt"), "");

  // Kept for 60 s; an empty list is never kept.
  resetMusicCache();
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(musicList(t0).size(), 7u);
  put(music / "new.wav", "");
  // At exactly 60 s the kept list is still served, so new.wav is missing; one second later the
  // rescan finds it.
  EXPECT_EQ(musicList(t0 + std::chrono::seconds(60)).size(), 7u);
  EXPECT_EQ(musicList(t0 + std::chrono::seconds(61)).size(), 8u);
  // The cache outlives this test, so it is emptied to keep these songs from later callers.
  resetMusicCache();

  for (int i = 0; i < 3005; i++) touch(music / "many" / ("s" + std::to_string(i) + ".mp3"));
  EXPECT_EQ(scanMusic({music}).size(), kMaxSongs);
}

}  // namespace
}  // namespace ov::beamng
