/*
 * Checks the Hub's picture, video and voice handling, from decoding bytes to the files left on
 * disk. A fake Hub gives canned replies and records requests while scratch folders take the place
 * of the real ones, so a test can tell a new download from a reused file. Helpers build images in
 * memory, some with headers that claim far more than the body holds. Remembered folder contents
 * and the shell log outlast a single test, so the fixture clears the first and the log test
 * compares counts. The last test forks, because it has to watch a whole process end.
 */
#include "hub/hub_pictures.h"

#include <csignal>
#include <cstdio>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "base/error.h"
#include "base/http_client.h"
#include "fake_hub.h"
#include "hub/services.h"
#include "hub/hub_test_util.h"
#include "shell/state.h"

namespace ov::hub {
namespace {
using platform::testing::TempDir;
using namespace testing;

// Opaque pixels in RGBA order, row after row without padding; the index (y * width + x) * 4 used
// in later tests depends on this layout.
Picture solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  for (size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = r, p.rgba[i + 1] = g, p.rgba[i + 2] = b, p.rgba[i + 3] = 255;
  return p;
}

std::string pngBytes(const Picture& p) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = p.width;
  img.height = p.height;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // libpng is asked twice: first for the encoded size, then to write into a buffer of that length.
  // The stride of 0 tells it the rows are tightly packed.
  png_image_write_get_memory_size(img, size, 0, p.rgba.data(), 0, nullptr);
  std::string buf(size, '\0');
  png_image_write_to_memory(&img, buf.data(), &size, 0, p.rgba.data(), 0, nullptr);
  buf.resize(size);
  return buf;
}

std::string jpegBytes(int w, int h) {
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  // The error manager must live as long as ci, since libjpeg calls through it until
  // jpeg_destroy_compress.
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates this buffer itself and leaves it to the caller. out and size are final after
  // jpeg_finish_compress, and the bytes are copied into the string before the buffer is freed.
  jpeg_mem_dest(&ci, &out, &size);
  ci.image_width = w;
  ci.image_height = h;
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  jpeg_set_defaults(&ci);
  jpeg_start_compress(&ci, TRUE);
  // One grey row is written for each scanline; the tests look at the size or the error of these
  // images, not at their colours.
  std::vector<unsigned char> row(size_t(w) * 3, 128);
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  std::string s(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&ci);
  std::free(out);
  return s;
}

// A PNG whose header claims w × h (with a correct checksum) over a tiny body.
std::string pngClaiming(uint32_t w, uint32_t h) {
  std::string s = pngBytes(solid(2, 2, 1, 2, 3));
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (24 - 8 * i)) & 0xff);
  };
  // The signature takes 8 bytes and the header chunk's length and type another 8, so the width
  // sits at 16 and the height at 20, both high byte first.
  put(16, w);
  put(20, h);
  // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
  // stored at 29. With the old value the file could be refused for its checksum instead of its
  // size.
  uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(s.data() + 12), 17);
  put(29, crc);
  return s;
}

// A small PNG with a text chunk after the header that declares `len` bytes and
// carries `have` (all of them when have is -1).
std::string pngWithChunk(uint32_t len, int64_t have = -1) {
  std::string s = pngBytes(solid(2, 2, 1, 2, 3));
  std::string chunk;
  for (int i = 0; i < 4; ++i) chunk += char((len >> (24 - 8 * i)) & 0xff);
  chunk += "tEXt";
  // With have at -1 the body stops at 16 bytes, so a chunk declaring 0x54EF0026 bytes still makes
  // a tiny file. With len 64 and have 16 the file ends 48 bytes early.
  chunk += std::string(have < 0 ? std::min<uint32_t>(len, 16) : size_t(have), 'a');
  // Offset 33 is the end of the header chunk: 8 signature, 4 length, 4 type, 13 data and 4
  // checksum bytes.
  if (have >= 0) return s.substr(0, 33) + chunk;  // the file ends inside the chunk
  chunk += std::string(4, '\0');                 // checksum (never reached)
  return s.substr(0, 33) + chunk + s.substr(33);
}

// A JPEG whose frame header claims w × h.
std::string jpegClaiming(uint16_t w, uint16_t h) {
  std::string s = jpegBytes(8, 8);
  size_t at = s.find("\xFF\xC0");
  if (at == std::string::npos) at = s.find("\xFF\xC2");
  // Two marker bytes, two length bytes and one precision byte come first, so the height starts at
  // +5 and the width at +7, high byte first. 60000 is written as EA 60.
  s[at + 5] = char(h >> 8), s[at + 6] = char(h & 0xff), s[at + 7] = char(w >> 8), s[at + 8] = char(w & 0xff);
  return s;
}

Config hubAt(const std::string& url) {
  Config c;
  c.HubURL = url;
  return c;
}

TEST(DecodePicture, FormatsAndPixelCap) {
  Picture p = decodePicture(pngBytes(solid(3, 2, 10, 20, 30)));
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(p.rgba[0], 10);
  Picture j = decodePicture(jpegBytes(16, 8));
  EXPECT_EQ(j.width, 16);
  EXPECT_EQ(j.height, 8);

  // The size cases hit different limits: 20000 x 20000 is 400 million pixels against a cap of
  // about 16.8 million, while 70000 x 1 is far below that cap and fails on the longest side,
  // 16384.
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"png too many pixels", pngClaiming(20000, 20000), "picture too large"},
      {"png one side too long", pngClaiming(70000, 1), "picture too large"},
      {"jpeg too many pixels", jpegClaiming(60000, 60000), "picture too large"},
      // A 1.4 GB chunk length in a small file is refused before the library sizes a buffer by it.
      {"png chunk past the end", pngWithChunk(0x54EF0026u), "png: a chunk runs past the end of the file"},
      {"png cut inside a chunk", pngWithChunk(64, 16), "png: a chunk runs past the end of the file"},
      {"gif cut short", "GIF89a\x01\x00\x01\x00", "gif: No screen descriptor detected"},
      {"html page", "<html>oops</html>", "unknown picture format"},
      {"empty", "", "unknown picture format"},
  };
  for (const auto& c : cases) {
    try {
      decodePicture(c.bytes);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const ov::Error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.name;
    }
  }
  // Damaged bodies give the decoder's reason, never a crash.
  std::string cut = pngBytes(solid(40, 40, 1, 2, 3));
  EXPECT_THROW(decodePicture(cut.substr(0, cut.size() / 2)), ov::Error);
  std::string jcut = jpegBytes(64, 64);
  // libjpeg may fill the missing rows and report success, so both a picture and an ov::Error pass
  // here; another exception type would fail the test.
  try {
    decodePicture(jcut.substr(0, jcut.size() / 2));
  } catch (const ov::Error&) {
    // a clear error is as good as a padded picture
  }
}

TEST(RoundAvatar, CentredSquareAndCircle) {
  // The centred square covers columns 50 to 249. Painting columns 0 to 49 red makes a cut that
  // starts too far left show up as red in the avatar.
  Picture src = solid(300, 200, 0, 0, 255);
  // The left 50 columns lie outside the centred 200 × 200 square.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 50; ++x) src.rgba[(size_t(y) * 300 + x) * 4] = 255, src.rgba[(size_t(y) * 300 + x) * 4 + 2] = 0;
  Picture a = roundAvatar(src, 192);
  ASSERT_EQ(a.width, 192);
  ASSERT_EQ(a.height, 192);
  auto px = [&](int x, int y) { return &a.rgba[(size_t(y) * 192 + x) * 4]; };
  EXPECT_EQ(px(96, 96)[3], 255);
  EXPECT_EQ(px(0, 0)[3], 0);
  EXPECT_EQ(px(96, 96)[2], 255);
  // Column 2 of the middle row comes from about source column 52, just inside the square, which
  // makes it sensitive to a wrong offset.
  EXPECT_EQ(px(2, 96)[0], 0);  // no red from the cut-off strip
  // A small picture is enlarged by repeating its pixels.
  Picture small = solid(64, 64, 7, 8, 9);
  // 64 to 192 is a factor of three, so the middle pixel must keep the exact source value with no
  // blending.
  Picture b = roundAvatar(small, 192);
  EXPECT_EQ(b.rgba[(size_t(96) * 192 + 96) * 4], 7);
}

class HubPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The remembered folder contents belong to the process, not to the fixture, so they are
    // dropped before each test in this class.
    forgetPictureFolders();
    c = hubAt(hub.url());
    // Just a path at this point: the folder is not created here, so code that stores a file has to
    // make its own folders.
    D = tmp.path() / "vorn";
  }
  fakehub::FakeHub hub;
  TempDir tmp;
  Config c;
  fs::path D;
};

TEST_F(HubPictureTest, BadIDsMakeNoRequest) {
  // In turn: empty, upper-case, 15 digits, 17 digits and a path that climbs out of the folder.
  // Each must be refused before a URL or file name is built from it, which the empty request list
  // confirms.
  for (const char* id : {"", "0123456789ABCDEF", "0123456789abcde", "0123456789abcdef0", "../../etc/passwd00"}) {
    try {
      hubPicture(D, "covers", id, c);
      ADD_FAILURE() << id;
    } catch (const ov::Error& e) {
      EXPECT_STREQ(e.what(), "no picture") << id;
    }
  }
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(HubPictureTest, FetchedOnceAndReused) {
  const std::string id = "0123456789abcdef";
  hub.on("GET", "/img/" + id + "_small.jpg", fakehub::Reply{200, pngBytes(solid(40, 30, 1, 2, 3)), "image/png"});
  EXPECT_EQ(hubPicture(D, "crof", id, c), "crof/" + id + "_40x30.png");
  EXPECT_EQ(hubPicture(D, "crof", id, c), "crof/" + id + "_40x30.png");
  EXPECT_EQ(hubPicture(D, "avatars", id, c), "avatars/" + id + "_r.png");
  EXPECT_EQ(hubPicture(D, "avatars", id, c), "avatars/" + id + "_r.png");
  // Four calls, two downloads: one for the plain folder and one for the avatar, as the two folders
  // do not share a stored copy.
  EXPECT_EQ(hub.count("GET", "/img/" + id + "_small.jpg"), 2u);
  auto seen = hub.requests().front();
  EXPECT_FALSE(seen.hasHeader("authorization"));
  EXPECT_EQ(seen.header("user-agent"), http::kUserAgent);
  Picture av = decodePicture(*readFile(D / "avatars" / (id + "_r.png")));
  EXPECT_EQ(av.width, 192);
  EXPECT_TRUE(fileExists(D / "crof" / (id + "_40x30.png")));
}

TEST_F(HubPictureTest, StoredPictureOfAnySizeIsUsed) {
  const std::string id = "fedcba9876543210";
  // The name alone identifies the stored picture. The size in it is not known to the caller, so
  // the lookup has to match on the id and accept whatever size follows.
  touch(D / "covers" / (id + "_1280x720.png"));
  EXPECT_EQ(hubPicture(D, "covers", id, c), "covers/" + id + "_1280x720.png");
  EXPECT_TRUE(hub.requests().empty());
  // Removed behind the program's back: fetched again.
  fs::remove(D / "covers" / (id + "_1280x720.png"));
  forgetPictureFolders();  // the folder is looked at again at most once a second
  // The reply is a JPEG, yet the stored name ends in .png and carries the decoded size, 20x10.
  hub.on("GET", "/img/" + id + "_small.jpg", fakehub::Reply{200, jpegBytes(20, 10), "image/jpeg"});
  EXPECT_EQ(hubPicture(D, "covers", id, c), "covers/" + id + "_20x10.png");
}

TEST_F(HubPictureTest, FailuresLeaveNoFile) {
  const std::string id = "00000000000000aa";
  struct Case {
    const char* name;
    fakehub::Reply reply;
    const char* error;
  } cases[] = {
      {"missing", fakehub::Reply::error(404, "no"), "picture: 404"},
      {"html", fakehub::Reply{200, "<html>502</html>", "text/html"}, "unknown picture format"},
      {"too many pixels", fakehub::Reply{200, pngClaiming(9000, 9000), "image/png"}, "picture too large"},
      {"past the byte cap", fakehub::Reply{200, std::string(kPictureBytes + 1, 'x'), "image/jpeg"}, nullptr},
  };
  for (const auto& cs : cases) {
    hub.on("GET", "/img/" + id + "_small.jpg", cs.reply);
    try {
      hubPicture(D, "crof", id, c);
      ADD_FAILURE() << cs.name;
    } catch (const ov::Error& e) {
      if (cs.error) EXPECT_STREQ(e.what(), cs.error) << cs.name;
    }
    std::error_code ec;
    // The folder may or may not have been created before the failure. Requiring it to be empty
    // also catches a temporary file left behind.
    EXPECT_TRUE(!fs::exists(D / "crof", ec) || fs::is_empty(D / "crof", ec)) << cs.name;
  }
  EXPECT_THROW(hubPicture(D, "crof", id, hubAt("")), ov::Error);
}

TEST_F(HubPictureTest, FetchFileStopsAtItsCap) {
  hub.on("GET", "/f10", fakehub::Reply{200, std::string(10, 'a'), "application/octet-stream"});
  hub.on("GET", "/f11", fakehub::Reply{200, std::string(11, 'b'), "application/octet-stream"});
  hub.on("GET", "/f500", fakehub::Reply::error(500, "x"));
  const fs::path t = D / "videos" / "v.ogv";
  // The cap is inclusive: 10 bytes pass with a cap of 10, and 11 bytes fail.
  fetchFile(hub.url() + "/f10", t, 10);
  EXPECT_EQ(*readFile(t), std::string(10, 'a'));
  try {
    fetchFile(hub.url() + "/f11", t, 10);
    ADD_FAILURE();
  } catch (const ov::Error& e) {
    EXPECT_STREQ(e.what(), "too big");
  }
  // The file from the first download must survive the failed one, which holds because new bytes go
  // to the .part file until they are complete.
  EXPECT_EQ(*readFile(t), std::string(10, 'a'));
  EXPECT_FALSE(fs::exists(t.string() + ".part"));
  try {
    fetchFile(hub.url() + "/f500", t, 10);
    ADD_FAILURE();
  } catch (const ov::Error& e) {
    EXPECT_STREQ(e.what(), "server said 500");
  }
  EXPECT_FALSE(fs::exists(t.string() + ".part"));
}

TEST_F(HubPictureTest, AMissingVideoIsLoggedOnce) {
  hub.on("GET", "/vid/00000000000000aa.ogv", fakehub::Reply::error(404, "not found"));
  VideoJob job{hub.url() + "/vid/00000000000000aa.ogv", D / "videos" / "00000000000000aa.ogv", "00000000000000aa"};
  // Counts matching log lines while holding the state's mutex, because other threads may add to
  // the log.
  auto lines = [] {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    size_t n = 0;
    for (auto& line : st.log) n += line.find("video 00000000000000aa: server said 404") != std::string::npos;
    return n;
  };
  // The log is shared by the whole process, so the test compares with the count beforehand instead
  // of expecting exactly one line.
  size_t before = lines();
  for (int i = 0; i < 3; ++i) runVideoJob(job);  // three feed fetches offer it again
  // All three attempts reach the Hub; it is the repeated log line that is held back, not the
  // retry.
  EXPECT_EQ(hub.count("GET", "/vid/00000000000000aa.ogv"), 3u);
  EXPECT_EQ(lines(), before + 1);
  EXPECT_FALSE(fs::exists(job.file));
}

TEST(VideoQueue, SixtyFourWaitAtMostAndNoIDTwice) {
  VideoQueue q(64);
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(q.offer({"u", "f", "id" + std::to_string(i)}));
  EXPECT_FALSE(q.offer({"u", "f", "id64"}));
  // An offer refused for lack of room must not leave its id in the queued set, or that video could
  // not be offered again later.
  EXPECT_FALSE(q.queued("id64"));
  EXPECT_FALSE(q.offer({"u", "f", "id3"}));
  EXPECT_EQ(q.size(), 64u);
  auto first = q.tryTake();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, "id0");
  // Taking a job removes it from the waiting list but keeps its id until done. With 63 jobs
  // waiting there is room, so the next refusal can come from the id alone.
  EXPECT_TRUE(q.queued("id0"));  // still being worked
  EXPECT_FALSE(q.offer({"u", "f", "id0"}));
  q.done("id0");
  EXPECT_TRUE(q.offer({"u", "f", "id0"}));
  // A waiting worker wakes for the next job, in queue order.
  VideoQueue w(2);
  // The result is the same whichever thread comes first: take either finds the job or sleeps until
  // the offer wakes it.
  std::thread worker([&] { EXPECT_EQ(w.take().id, "first"); });
  w.offer({"u", "f", "first"});
  worker.join();
}

TEST(GameVideo, FrameRateCheck) {
  TempDir tmp;
  struct Case {
    uint32_t num, den;
    bool ok;
  } cases[] = {{30, 1}, {30000, 1001}, {31, 1}, {60, 1}, {0, 1}, {30, 0}, {1, 2}, {200001, 10000}};
  int i = 0;
  for (const auto& cs : cases) {
    // A separate id for each case, because a refusal is remembered by id and would carry over to
    // the next one.
    const std::string id = "v" + std::to_string(i++);
    const fs::path f = tmp.path() / (id + ".ogv");
    touch(f, theoraHeader(cs.num, cs.den));
    bool want = cs.num != 0 && cs.den != 0 && cs.num <= 200000 && double(cs.num) / cs.den >= 1 && double(cs.num) / cs.den <= 31;
    EXPECT_EQ(checkGameVideo(id, f), want) << cs.num << "/" << cs.den;
    // A refused video is also deleted and its id blocked, so the check changes the disk as well as
    // returning a result.
    EXPECT_EQ(fs::exists(f), want);
    EXPECT_EQ(videoBlocked(id), !want);
  }
  touch(tmp.path() / "x.ogv", "not a video");
  EXPECT_FALSE(checkGameVideo("x", tmp.path() / "x.ogv"));
}

TEST(CleanFolder, OldEntriesGo) {
  TempDir tmp;
  touch(tmp.path() / "old.png");
  touch(tmp.path() / "new.png");
  fs::create_directories(tmp.path() / "full" / "inner");
  fs::last_write_time(tmp.path() / "old.png", fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  // Set after the inner folder is made, since creating an entry renews the parent's modification
  // time. The folder is then 8 days old against a limit of 7, and its contents alone keep it.
  fs::last_write_time(tmp.path() / "full", fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  cleanFolder(tmp.path(), std::chrono::hours(24 * 7));
  EXPECT_FALSE(fs::exists(tmp.path() / "old.png"));
  EXPECT_TRUE(fs::exists(tmp.path() / "new.png"));
  EXPECT_TRUE(fs::exists(tmp.path() / "full"));  // not empty
  // A folder that does not exist must be accepted without an exception.
  cleanFolder(tmp.path() / "missing", std::chrono::hours(1));
}

// A picture cache that is a link (to a folder with old files) is replaced by a real
// folder, and an old link inside goes as a link: the target keeps every file.
TEST(CleanFolder, LinksAreNeverSweptThrough) {
  TempDir tmp;
  const fs::path target = tmp.path() / "elsewhere", cache = tmp.path() / "D" / "crof";
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  touch(target / "old.png");
  touch(target / "oldsub" / "new.png");
  // Both times are set after the files are written, so the target really holds entries that a
  // sweep through the link would consider old.
  fs::last_write_time(target / "old.png", old);
  fs::last_write_time(target / "oldsub", old);
  fs::create_directories(cache.parent_path());
  fs::create_directory_symlink(target, cache);
  cleanFolder(cache, std::chrono::hours(24 * 7));
  // symlink_status does not follow links, so this is true for a real folder and false for a link
  // to one.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(cache)));
  fs::create_directory_symlink(target, cache / "old-link");
  timespec ts[2] = {{1000000, 0}, {1000000, 0}};  // 1970: older than any age
  // fs::last_write_time would follow the link and change the target folder; AT_SYMLINK_NOFOLLOW
  // sets the time of the link itself.
  ASSERT_EQ(::utimensat(AT_FDCWD, (cache / "old-link").c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
  cleanFolder(cache, std::chrono::hours(24 * 7));
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "old-link")));
  EXPECT_TRUE(fs::exists(target / "old.png"));
  EXPECT_TRUE(fs::exists(target / "oldsub" / "new.png"));
}

TEST(GamePicture, OnlyPicturesInsideTheRoot) {
  TempDir tmp;
  const fs::path root = tmp.path() / "game";
  touch(root / "screenshots" / "shot.PNG");
  touch(root / "shot.bmp");
  // This file exists, so the refusals of ../other/shot.png and link/shot.png come from the path
  // leaving the root and not from a missing file.
  touch(tmp.path() / "other" / "shot.png");
  // A folder with a picture's name, to show that the extension is not enough and the entry must be
  // a regular file.
  fs::create_directories(root / "x.png");
  fs::create_symlink(tmp.path() / "other", root / "link");
  touch(root / "a" / "b.jpg");
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {
      {"screenshots/shot.PNG", true}, {"screenshots\\shot.PNG", true}, {"a/b.jpg", true},
      {"../other/shot.png", false},  {"link/shot.png", false},        {"x.png", false},
      {"shot.bmp", false},           {"", false},                     {"missing.png", false},
      {"nul.png", false},            {"/etc/passwd.png", false},
  };
  for (const auto& cs : cases) {
    try {
      std::string got = gamePicture(root, cs.path);
      EXPECT_TRUE(cs.ok) << cs.path;
      EXPECT_TRUE(fs::path(got).is_absolute()) << cs.path;
    } catch (const ov::Error& e) {
      EXPECT_FALSE(cs.ok) << cs.path;
      // One message covers every refusal, whatever the reason.
      EXPECT_STREQ(e.what(), "that picture can't be sent");
    }
  }
}

TEST(ReadPicture, Crops) {
  TempDir tmp;
  Picture p = solid(100, 80, 0, 0, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) p.rgba[(size_t(y) * 100 + x) * 4] = 200;  // top-left quarter red
  const std::string bytes = pngBytes(p);
  const fs::path f = tmp.path() / "shot.png";
  touch(f, bytes);
  // An empty crop, the full picture, a width of half a pixel (0.005 of 100) and two malformed
  // texts all return the file's bytes unchanged instead of an error.
  for (const char* crop : {"", "0,0,1,1", "0.2,0.2,0.005,0.5", "1,2,3", "a,b,c,d"})
    EXPECT_EQ(readPicture(f.string(), crop), bytes) << crop;
  // Half of 100 x 80 is 50 x 40, and the result is the red top-left quarter. The second number
  // therefore counts up from the bottom edge: 0.5 starts at the middle and the height of 0.5
  // reaches the top.
  Picture q = decodePicture(readPicture(f.string(), "0,0.5,0.5,0.5"));
  EXPECT_EQ(q.width, 50);
  EXPECT_EQ(q.height, 40);
  EXPECT_EQ(q.rgba[0], 200);
  EXPECT_EQ(q.rgba[(size_t(39) * 50 + 49) * 4], 200);
  try {
    readPicture((tmp.path() / "gone.jpg").string(), "");
    ADD_FAILURE();
  } catch (const ov::Error& e) {
    EXPECT_STREQ(e.what(), "picture not found: gone.jpg");
  }
  touch(tmp.path() / "junk.png", "junk");
  // The crop is valid but the file can't be decoded, so the bytes come back as they are.
  EXPECT_EQ(readPicture((tmp.path() / "junk.png").string(), "0,0,0.5,0.5"), "junk");
}

TEST_F(HubPictureTest, MessagePhotoAndVoice) {
  hub.on("GET", "/api/messages/img", fakehub::Reply{200, pngBytes(solid(8, 6, 1, 1, 1)), "image/png"});
  hub.on("GET", "/api/messages/voice", fakehub::Reply{200, "OggS-voice", "audio/ogg"});
  c.HubToken = "tok";
  // hubToken hands out the token only when HubFor names the configured Hub; without this line the
  // bearer header checked below would be absent.
  c.HubFor = c.HubURL;
  EXPECT_EQ(msgPicture(D, "0000000000a2", c), "msgpics/0000000000a2_8x6.png");
  EXPECT_EQ(msgPicture(D, "0000000000a2", c), "msgpics/0000000000a2_8x6.png");
  EXPECT_EQ(hub.count("GET", "/api/messages/img"), 1u);
  EXPECT_EQ(hub.requests("GET", "/api/messages/img")[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(hubVoice(D, "00aa11", c), "voice/00aa11.ogg");
  EXPECT_EQ(*readFile(D / "voice" / "00aa11.ogg"), "OggS-voice");
  // Message ids have their own lengths, here 12 and 6 digits, but path characters and upper-case
  // letters are refused as they are for pictures.
  EXPECT_THROW(msgPicture(D, "../../../x00", c), ov::Error);
  EXPECT_THROW(msgPicture(D, "0000000000A2", c), ov::Error);
  EXPECT_THROW(hubVoice(D, "../x", c), ov::Error);
  EXPECT_THROW(hubVoice(D, "00AA11", c), ov::Error);
}


// A process that ends by returning from main (or std::exit) runs the static
// destructors while the Hub's worker threads still wait for work: the exit must
// not wait on them. The child starts the video worker (one failed download, then it
// waits for the next job) and the Hub loop (no game folder: it waits a second between
// ticks), then calls std::exit; the parent gives it a few seconds.
TEST(HubWorkers, ProcessExitDoesNotWaitForThem) {
  TempDir tmp;
  const fs::path D = tmp.path() / "vorn";
  // fork copies only the calling thread, so the workers have to be started inside the child for
  // this test to mean anything.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    {
      // The inner braces release the mutex before the threads start, as they use the same state.
      auto& st = shell::state();
      std::scoped_lock l(st.mu);
      st.gameOK = false;
      st.game.clear();
    }
    // Detached, so the loop is still running when std::exit begins; destroying a joinable
    // std::thread would end the process at once.
    std::thread(hubLoop).detach();
    Config c;
    c.HubURL = "http://127.0.0.1:1";  // nothing listens: the download fails at once
    hubVideo(D, "00000000000000ab", c);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the worker waits again
    std::exit(0);
  }
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {  // up to 10 s
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended, which
    // also collects the status.
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A child that hangs is killed and collected here, so that it does not outlive the failed test.
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the process did not end within 10 s of std::exit";
  // Ending in time is not enough: a crash in the static destructors would show up as a signal or a
  // non-zero status.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace ov::hub
