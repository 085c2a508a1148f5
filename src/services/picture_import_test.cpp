/*
 * Runs import passes over pictures made in temporary folders and compares the file names in the
 * camera folder with the names the passes should have written. The expected names come from
 * importKey itself, so one test first checks that function against Python. The fixture makes two
 * source folders and a small PNG, which put pads and dates and which the import then copies at
 * 40x30. Tests mostly hand their source list to importPictures; the one for the on and off
 * switches goes through importPass and the shared state. The folder cache outlives a single pass,
 * so later passes in a test also exercise kept listings.
 */
#include "services/picture_import.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <set>
#include "base/files.h"
#include "base/image.h"
#include "bridge/bridge_test_env.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::bridge {
namespace {
using namespace std::chrono_literals;

// Gives the command's standard output. A pipe that can't be opened gives an empty string, which
// the caller has to rule out before comparing.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  return out;
}

struct ImportTest : ::testing::Test {
  testing::BridgeEnv env;
  fs::path G, D, src, src2;
  std::string small;  // a 40x30 PNG, padded to any size with bytes after its end
  void SetUp() override {
    G = env.useGame();
    D = shell::modDataFolder(G) / "camera";
    src = env.dir.path() / "shots";
    src2 = env.dir.path() / "downloads";
    fs::create_directories(src);
    fs::create_directories(src2);
    Picture p;
    p.width = 40;
    p.height = 30;
    p.rgba.assign(40 * 30 * 4, 90);
    shell::writePNG(env.dir.path() / "small.png", p);
    small = readFile(env.dir.path() / "small.png").value_or("");
    // Padding can only make the file longer, so it has to start below the smallest size a test
    // asks for (8191 bytes), or the size limits would not be hit exactly.
    ASSERT_LT(small.size(), 8000u);
  }
  // Dates the file at least 1000 seconds back, and a larger ageSeconds makes it older. That leaves
  // room for a test to save a file again a few seconds ago and have it become the newest.
  fs::path put(const fs::path& dir, const std::string& name, size_t size, int ageSeconds = 0) {
    std::string bytes = small;
    bytes.resize(std::max(size, small.size()), '\0');
    fs::path f = dir / name;
    writeFileAtomic(f, bytes);
    fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::seconds(1000 + ageSeconds));
    return f;
  }
  void shot(const fs::path& f, int w, int h, const char* fmt = "PNG") {
    ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py shot " + f.string() + " " +
                           std::to_string(w) + " " + std::to_string(h) + " " + fmt)
                              .c_str()),
              0);
  }
  // Every name in the camera folder, imports or not. A folder that can't be opened gives an empty
  // set.
  std::set<std::string> imports() {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(D, ec), end; !ec && it != end; it.increment(ec)) out.insert(it->path().filename().string());
    return out;
  }
  // The time is cut down to whole seconds because the pass takes only the seconds of the file's
  // time, and importKey hashes that number. A rounded time would give another key.
  ImgFile info(const fs::path& f) {
    return {f, std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(fs::last_write_time(f)).time_since_epoch()).count(),
            int64_t(fs::file_size(f))};
  }
  std::string importName(const fs::path& f, const char* size) { return importKey(info(f)) + "_" + size + ".png"; }
};

// The path holds a non-ASCII letter, so the hash must run over its UTF-8 bytes. Both sides format
// the time in the local zone, so the test holds in any zone.
TEST_F(ImportTest, KeyMatchesPythonsSha1) {
  ImgFile f{"/home/u/Pictures/Screenshots/Shot ü 1.png", 1700000000, 123456};
  const std::string want = run(
      "/usr/bin/python3 -c 'import hashlib,time,sys;"
      "print(time.strftime(\"import_%Y%m%d_%H%M%S_\", time.localtime(1700000000)) + "
      "hashlib.sha1(\"/home/u/Pictures/Screenshots/Shot \\u00fc 1.png|123456|1700000000\".encode()).hexdigest()[:8], end=\"\")'");
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(importKey(f), want);
  // Any change of path, size or time gives another key.
  EXPECT_NE(importKey({f.path, f.mtime + 1, f.size}), want);
  EXPECT_NE(importKey({f.path, f.mtime, f.size + 1}), want);
  EXPECT_NE(importKey({"/other.png", f.mtime, f.size}), want);
}

TEST_F(ImportTest, SizesExtensionsAndScaling) {
  shot(src / "big.png", 1920, 1080);
  shot(src / "mid.jpg", 800, 600, "JPEG");
  fs::rename(src / "mid.jpg", src / "MID.JPG");
  // The limits include their own values: 8192 and 26214400 bytes are imported, while 8191 and
  // 26214401 are not.
  fs::path low = put(src, "low.png", 8191), at = put(src, "at.png", 8192);
  fs::path top = put(src2, "top.png", 26214400), over = put(src2, "over.png", 26214401);
  put(src, "noext", 9000);
  put(src, "pic.webp", 9000);
  fs::create_directories(src / "folder.png");
  // The name passes as a picture, but the link leads to a device, which is not a regular file.
  // Opening it would give bytes without end.
  fs::create_symlink("/dev/zero", src / "zero.png");
  shot(src / "huge.png", 8000, 6000);  // 48 million pixels: header read, never decoded

  importPictures(G, {src, src2, src});  // a folder listed twice counts once
  auto got = imports();
  // The longer side is brought to 1600: 1920x1080 shrinks by 1600/1920 to 1600x900, while 800x600
  // is already within the limit and keeps its size.
  EXPECT_EQ(got, (std::set<std::string>{importName(src / "big.png", "1600x900"), importName(src / "MID.JPG", "800x600"),
                                          importName(at, "40x30"), importName(top, "40x30")}));
  auto big = decodePicture(readFile(D / importName(src / "big.png", "1600x900")).value_or(""));
  EXPECT_EQ(big.width, 1600);
  EXPECT_EQ(big.height, 900);
  (void)low, (void)over;

  // A quiet second pass keeps every file as it is.
  auto before = fs::last_write_time(D / importName(at, "40x30"));
  // Lets the clock move on, so that a copy written again would show a different time below.
  std::this_thread::sleep_for(20ms);
  importPictures(G, {src, src2});
  EXPECT_EQ(imports(), got);
  EXPECT_EQ(fs::last_write_time(D / importName(at, "40x30")), before);
}

TEST_F(ImportTest, NewestFortyAResavedPictureAndCleanUp) {
  std::vector<fs::path> files;
  // Odd numbers go to src and even ones to src2, each ten seconds older than the one before. The
  // first pass sees only the 20 odd ones; with both folders, p0 to p39 are the newest forty and
  // p40 falls out.
  for (int i = 0; i < 41; ++i) files.push_back(put(i % 2 ? src : src2, "p" + std::to_string(i) + ".png", 9000, i * 10));
  // The oldest was imported earlier, while it was still among the newest.
  importPictures(G, {src});
  ASSERT_TRUE(imports().count(importName(files[39], "40x30")));
  fs::create_directories(D);
  // Swept because it has fewer than the four parts a key needs. The next file has all four, but
  // its key belongs to no picture of the pass.
  writeFileAtomic(D / "import_junk.png", "x");
  writeFileAtomic(D / "import_20200101_000000_deadbeef_1x1.png", "x");
  writeFileAtomic(D / "mine.png", "kept: not an import");

  importPictures(G, {src, src2});
  auto got = imports();
  EXPECT_EQ(got.size(), 41u);  // forty imports and the user's own file
  EXPECT_TRUE(got.count("mine.png"));
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(got.count(importName(files[i], "40x30"))) << i;
  EXPECT_FALSE(got.count(importName(files[40], "40x30")));

  // Saved again: a new copy, the old one gone.
  const std::string old = importName(files[3], "40x30");
  // The time is part of the key, so the same path now gives a new name and the old copy no longer
  // matches a kept picture. The count stays at forty imports.
  fs::last_write_time(files[3], fs::file_time_type::clock::now());
  importPictures(G, {src, src2});
  got = imports();
  EXPECT_FALSE(got.count(old));
  EXPECT_TRUE(got.count(importName(files[3], "40x30")));
  EXPECT_EQ(got.size(), 41u);

  // No readable source: every import goes, the user's file stays.
  importPictures(G, {env.dir.path() / "missing"});
  EXPECT_EQ(imports(), std::set<std::string>{"mine.png"});
}

// A link in place of the camera folder (to a folder holding an old import) is replaced by
// a real folder before anything is swept or written: the target keeps its file.
TEST_F(ImportTest, CameraFolderLinkIsReplacedAndItsTargetKept) {
  const fs::path a = put(src, "a.png", 9000);
  const fs::path elsewhere = env.dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  writeFileAtomic(elsewhere / "import_20200101_000000_deadbeef_1x1.png", "keep");
  fs::remove_all(D);
  fs::create_directories(D.parent_path());
  fs::create_directory_symlink(elsewhere, D);
  importPictures(G, {src});
  // symlink_status doesn't follow links, so this holds only for a real folder, not for a link to
  // one.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(D)));
  EXPECT_EQ(imports(), std::set<std::string>{importName(a, "40x30")});
  EXPECT_EQ(readFile(elsewhere / "import_20200101_000000_deadbeef_1x1.png"), "keep");
}

// The same file through a linked folder, or a second name for it, is one picture.
TEST_F(ImportTest, OneFileThroughTwoFoldersCountsOnce) {
  const fs::path a = put(src, "a.png", 9000);
  fs::create_directory_symlink(src, env.dir.path() / "alias");
  fs::create_hard_link(a, src2 / "again.png");
  // The order matters: the key uses the path seen first, so src must come before its alias for the
  // expected name to be that of a.png.
  importPictures(G, {src, env.dir.path() / "alias", src2});
  EXPECT_EQ(imports(), std::set<std::string>{importName(a, "40x30")});
}

// Passes follow each other a minute apart and keep the quiet folders' listings: every
// kind of change between two passes still shows in the second.
TEST_F(ImportTest, ChangesBetweenPassesAreSeen) {
  const fs::path outside = env.dir.path() / "elsewhere";
  fs::create_directories(outside);
  const fs::path kept = put(src, "kept.png", 9000);
  // This file and twin.png are changed through their paths outside src, so src itself gets no
  // entry added, removed or renamed. Only a fresh stat of the entry shows the new time.
  const fs::path target = put(outside, "target.png", 9000, 50);
  fs::create_symlink(target, src / "link.png");
  const fs::path twin = put(outside, "twin.png", 9000, 60);
  fs::create_hard_link(twin, src / "twin.png");
  importPictures(G, {src});
  ASSERT_EQ(imports().size(), 3u);
  // The wanted name is a function because it holds the file's time, which is known only after
  // change has run.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::function<std::string()> wanted;  // an import that must now be there
  };
  auto retime = [](const fs::path& f, int secondsAgo) {
    fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
  };
  // For the link, the key joins the link's own path with its target's time and size, since both
  // the pass and info follow links.
  const Step steps[] = {
      {"a link's target saved again", [&] { retime(target, 5); }, [&] { return importName(src / "link.png", "40x30"); }},
      {"a second name saved again", [&] { retime(twin, 6); }, [&] { return importName(src / "twin.png", "40x30"); }},
      {"a new picture", [&] { put(src, "new.png", 9000, 1); }, [&] { return importName(src / "new.png", "40x30"); }},
      {"a picture saved again in place", [&] { retime(kept, 2); }, [&] { return importName(kept, "40x30"); }},
  };
  for (const Step& s : steps) {
    s.change();
    importPictures(G, {src});
    EXPECT_TRUE(imports().count(s.wanted())) << s.what;
  }
  EXPECT_EQ(imports().size(), 4u);  // each picture once: the older copies went
  // A picture deleted at its source loses its copy in the next pass.
  fs::remove(src / "new.png");
  importPictures(G, {src});
  EXPECT_EQ(imports().size(), 3u);
}

// All three files are 9000 bytes, above the 8192 minimum, so it is their content and not their
// size that keeps them out.
TEST_F(ImportTest, LyingOrCutPicturesAreSkipped) {
  std::string cut = small.substr(0, small.size() / 2);
  cut.resize(9000, '\0');
  writeFileAtomic(src / "cut.png", cut);
  std::string lie = small;
  lie.replace(0, 8, "\xFF\xD8\xFF\xE0\0\x10JF", 8);  // a JPEG start on PNG data
  lie.resize(9000, '\0');
  writeFileAtomic(src / "lie.jpg", lie);
  writeFileAtomic(src / "text.png", std::string(9000, 'a'));
  importPictures(G, {src});
  EXPECT_TRUE(imports().empty());
}

TEST_F(ImportTest, SwitchedOffOrNoGameNothingChanges) {
  fs::create_directories(G / "screenshots");
  put(G / "screenshots", "a.png", 9000);
  fs::create_directories(D);
  // Any pass that ran would remove this file and add a.png, so an unchanged folder shows that no
  // pass took place.
  writeFileAtomic(D / "import_20200101_000000_deadbeef_1x1.png", "x");
  const auto before = imports();
  // The lock ends with the lambda. importPass takes the same one, so holding it across that call
  // would block.
  auto setState = [&](bool noImport, bool found) {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.NoImport = noImport;
    shell::state().gameOK = found;
  };
  setState(true, true);
  importPass();
  EXPECT_EQ(imports(), before);
  setState(false, false);
  importPass();
  EXPECT_EQ(imports(), before);
  setState(false, true);
  importPass();
  EXPECT_EQ(imports(), std::set<std::string>{importName(G / "screenshots" / "a.png", "40x30")});
}

TEST_F(ImportTest, Sources) {
  env.env.set("OneDrive", (env.dir.path() / "od").string());
  auto s = importSources(G);
  const fs::path home = env.fake.knownFolder(platform::Folder::Home);
  std::vector<fs::path> want{G / "screenshots", home / "Pictures" / "Screenshots", home / "Downloads",
                             env.dir.path() / "od" / "Pictures" / "Screenshots"};
  EXPECT_EQ(s, want);
  // With OneDrive unset, Downloads is the last source, which the checks of back() below rely on.
  env.env.unset("OneDrive");
  // A Pictures folder other than home's own adds a source, and home's "Pictures" stays in the list
  // after it. Above, the two gave only one entry.
  env.fake.setFolder(platform::Folder::Pictures, home / "Bilder");
  s = importSources(G);
  want = {G / "screenshots", home / "Bilder" / "Screenshots", home / "Pictures" / "Screenshots", home / "Downloads"};
  EXPECT_EQ(s, want);
  // The Downloads folder is the desktop's own, not always home's "Downloads".
  env.fake.setFolder(platform::Folder::Downloads, home / "Herunterladen");
  EXPECT_EQ(importSources(G).back(), home / "Herunterladen");
  // An empty Downloads folder adds no source, so the one before it becomes the last.
  env.fake.setFolder(platform::Folder::Downloads, "");
  EXPECT_EQ(importSources(G).back(), home / "Pictures" / "Screenshots");
}
}  // namespace
}  // namespace ov::bridge
