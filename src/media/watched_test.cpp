#include "media/watched.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/files.h"
#include "media/library.h"
#include "media/test_songs.h"

namespace ov::media {
namespace {
using namespace testsongs;

struct Watched {
  TempDir tmp;
  fs::path G = tmp.p / "game", W = tmp.p / "watched", dir = musicDir(G);
  Watched() {
    ::setenv("APPDATA", (tmp.p / "appdata").c_str(), 1);
    resetMusicState();
    fs::create_directories(W);
  }
  ~Watched() { resetMusicState(); }
  // mtimeShift moves the file's time, so that a rewrite within the same second changes its stamp
  void song(const std::string& rel, int64_t granule = 44100, int mtimeShift = 0) {
    fs::create_directories((W / rel).parent_path());
    writeFileAtomic(W / rel, vorbisSong({}, granule));
    if (mtimeShift) {
      struct stat st{};
      ::stat((W / rel).c_str(), &st);
      utimbuf t{st.st_atime, st.st_mtime + mtimeShift};
      ::utime((W / rel).c_str(), &t);
    }
  }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (const auto& s : readMusicLib(dir).songs) out.push_back(s.file + "<" + s.src);
    return out;
  }
};

TEST(WatchedFolder, SettingIsSavedAtomicallyAndReadOnce) {
  Watched w;
  EXPECT_EQ(loadMusicCfg(), "");
  saveMusicCfg("/some/where");
  EXPECT_EQ(*readFile(musicCfgPath()), "{\n  \"folder\": \"/some/where\"\n}");
  writeFileAtomic(musicCfgPath(), R"({"folder":"/by/hand"})");
  EXPECT_EQ(loadMusicCfg(), "/some/where");  // the file is read once per process
  resetMusicState();
  EXPECT_EQ(loadMusicCfg(), "/by/hand");
  resetMusicState();
  writeFileAtomic(musicCfgPath(), "not json");
  EXPECT_EQ(loadMusicCfg(), "");
}

TEST(WatchedFolder, SyncAddsReplacesAndRemoves) {
  Watched w;
  w.song("A - One.ogg");
  w.song("sub/B - Two.ogg");
  w.song("1/2/3/Deep - Three.ogg");        // three levels down: read
  w.song("1/2/3/4/Deeper - Four.ogg");     // the fourth level: never
  w.song(".cache/Hidden - Five.ogg");
  w.song("notes.txt");
  writeFileAtomic(w.W / "Bad - Mp3.mp3", "ID3\x03 xxxxxxxx");
  SyncResult r = syncMusicFolder(w.G, "  " + w.W.string() + " ");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.added, 3);
  ASSERT_EQ(r.skipped.size(), 1u);
  EXPECT_EQ(r.skipped[0].name, "Bad - Mp3.mp3");
  EXPECT_TRUE(r.skipped[0].why.starts_with("MP3: the game plays"));
  EXPECT_EQ(w.files(), (std::vector<std::string>{"A - One.ogg<folder:A - One.ogg", "B - Two.ogg<folder:sub/B - Two.ogg",
                                                 "Deep - Three.ogg<folder:1/2/3/Deep - Three.ogg"}));
  for (const auto& s : readMusicLib(w.dir).songs) EXPECT_FALSE(s.srcKey.empty());

  // unchanged: nothing to do; a drop upload is never removed by a sync
  MusicLib lib = readMusicLib(w.dir);
  lib.put({.file = "Dropped.ogg", .title = "D", .from = "vorn", .src = "drop"});
  writeMusicLib(w.dir, lib);
  EXPECT_EQ(syncMusicFolder(w.G, w.W.string()).added, 0);

  // a changed file replaces its song; a song deleted by hand comes back; a vanished file goes
  w.song("A - One.ogg", 88200, 100);
  fs::remove(w.dir / "B - Two.ogg");
  fs::rename(w.W / "1/2/3/Deep - Three.ogg", w.W / "1/2/3/4/Deep - Three.ogg");
  r = syncMusicFolder(w.G, w.W.string());
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(w.files(), (std::vector<std::string>{"A - One.ogg<folder:A - One.ogg", "B - Two.ogg<folder:sub/B - Two.ogg",
                                                 "Dropped.ogg<drop"}));
  EXPECT_EQ(readMusicLib(w.dir).songs[0].secs, 2.0);
  EXPECT_FALSE(fs::exists(w.dir / "Deep - Three.ogg"));

  // a rename: the new source takes " (2)" while the old one still holds the name, then the old goes
  fs::rename(w.W / "A - One.ogg", w.W / "sub/A - One.ogg");
  syncMusicFolder(w.G, w.W.string());
  EXPECT_EQ(w.files(), (std::vector<std::string>{"A - One (2).ogg<folder:sub/A - One.ogg",
                                                 "B - Two.ogg<folder:sub/B - Two.ogg", "Dropped.ogg<drop"}));

  // a folder that went away changes nothing
  const auto before = w.files();
  r = syncMusicFolder(w.G, (w.tmp.p / "gone").string());
  EXPECT_EQ(r.error, "that folder isn't there");
  EXPECT_EQ(w.files(), before);
  writeFileAtomic(w.tmp.p / "afile", "x");
  EXPECT_EQ(syncMusicFolder(w.G, (w.tmp.p / "afile").string()).error, "that folder isn't there");
  EXPECT_EQ(syncMusicFolder(w.G, "  ").error, "");
}

TEST(WatchedFolder, OnlySixHundredFilesAreLookedAt) {
  Watched w;
  for (int i = 0; i < 601; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "S%04d.wav", i);
    writeFileAtomic(w.W / name, "RIFF....WAVEjunk");  // matching files that the import refuses
  }
  SyncResult r = syncMusicFolder(w.G, w.W.string());
  EXPECT_EQ(r.skipped.size(), 600u);
  EXPECT_EQ(r.skipped.back().name, "S0599.wav");
  // a song of the 601st file that came in earlier goes
  MusicLib lib;
  fs::create_directories(w.dir);
  writeFileAtomic(w.dir / "S0600.ogg", "x");
  lib.put({.file = "S0600.ogg", .from = "vorn", .src = "folder:S0600.wav", .srcKey = "1_1"});
  writeMusicLib(w.dir, lib);
  syncMusicFolder(w.G, w.W.string());
  EXPECT_TRUE(readMusicLib(w.dir).songs.empty());
  EXPECT_FALSE(fs::exists(w.dir / "S0600.ogg"));
}

TEST(WatchedFolder, TickRhythmAndRecordedResult) {
  Watched w;
  std::vector<std::function<void()>> tasks;
  auto run = [&](std::function<void()> f) { tasks.push_back(std::move(f)); };
  auto runAll = [&] {
    auto t = std::move(tasks);
    tasks.clear();
    for (auto& f : t) f();
  };
  const auto t0 = std::chrono::system_clock::now();
  musicTick(w.G, t0, run);
  runAll();  // no folder: only the loudness pass
  EXPECT_EQ(musicSyncStatus().lastSync, 0);

  w.song("A - One.ogg");
  saveMusicCfg(w.W.string());
  musicTick(w.G, t0 + std::chrono::seconds(1), run);
  EXPECT_TRUE(musicSyncStatus().busy);
  musicTick(w.G, t0 + std::chrono::seconds(2), run);  // busy: no second sync
  size_t syncs = tasks.size();
  runAll();
  MusicSyncStatus st = musicSyncStatus();
  EXPECT_FALSE(st.busy);
  EXPECT_GT(st.lastSync, 0);
  EXPECT_EQ(readMusicLib(w.dir).songs.size(), 1u);
  EXPECT_LE(syncs, 2u);

  musicTick(w.G, t0 + std::chrono::seconds(170), run);
  EXPECT_FALSE(musicSyncStatus().busy);  // under 180 s since the sync finished
  runAll();
  musicTick(w.G, t0 + std::chrono::seconds(200), run);
  EXPECT_TRUE(musicSyncStatus().busy);
  runAll();

  // an error of the last sync is recorded for the page
  saveMusicCfg((w.tmp.p / "gone").string());
  SyncResult r = runMusicSync(w.G, loadMusicCfg());
  EXPECT_EQ(musicSyncStatus().error, "that folder isn't there");
  EXPECT_EQ(r.error, "that folder isn't there");
}

}  // namespace
}  // namespace ov::media
