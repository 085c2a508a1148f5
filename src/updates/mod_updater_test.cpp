/*
 * Drives the updater against a fake Hub that serves signed releases, with the mods and update
 * folders under a test environment. Hooks replace the clock, the random source, the game check,
 * the idle hold, the pauses and the file moves, so hours of spacing and backoff pass at once and
 * failures come on demand. Most tests follow one path: release() publishes, check() asks,
 * download() fetches and waits for the thread, and the status, the XML file or the folders are
 * then compared. The last two cover the folder sizes and clearing, directly and through the bus
 * handler.
 */
#include "updates/mod_updater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pugixml.hpp>

#include "base/files.h"
#include "fake_hub.h"
#include "release_signer.h"
#include "shell/config.h"
#include "test_zip.h"
#include "updates/bus_handlers.h"
#include "updates/storage.h"
#include "updates/updates_test_env.h"

namespace ov::updates {
namespace {
using namespace std::chrono_literals;
using fakehub::Reply;
using testing::errorOf;

// Starts each test with version 1.0 installed as a zip and the game closed, so a download is
// swapped in straight away unless running is set.
struct UpdaterTest : ::testing::Test {
  testing::Env env;
  fakehub::FakeHub hub;
  testsign::KeyPair key;
  shell::Config cfg = shell::defaultConfig();
  // Members are initialised in the order they are declared, so env must stay above the paths and
  // game above mods.
  fs::path game = env.path("game");
  fs::path mods = game / "mods";
  fs::path upd = env.path("game/OVOstrevaneUpdate");
  fs::path installed = mods / "QM25_Ostrevane_Mod.zip";
  UpdClock::time_point clock = UpdClock::now();
  std::atomic<bool> running{false};
  std::atomic<int> holds{0};
  // Filled on the download thread; the tests read it after waitDownload(), when that thread is
  // done with it.
  std::vector<std::chrono::seconds> pauses;
  std::vector<std::pair<fs::path, fs::path>> moves;
  // Empty means the real moveFile; a test sets it to make chosen moves fail.
  std::function<void(const fs::path&, const fs::path&)> move;
  // Declared last so that it is destroyed first: its destructor waits for the thread, whose hooks
  // still use the members above.
  std::unique_ptr<ModUpdater> u;

  void SetUp() override {
    fs::create_directories(mods);
    testzip::makeModZip(installed, "1.0");
    cfg.HubURL = hub.url();
    cfg.AllowServerSigned = true;
    hub.on("GET", "/api/mod/pubkey", Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
    ModUpdater::Hooks h;
    h.now = [this] { return clock; };
    // Removes the random part, so the next automatic check falls exactly 1800 s after the last
    // one.
    h.random = [] { return 0.0; };
    h.gameRunning = [this] { return running.load(); };
    // Counts up on each hold and down on each release, so 0 after a download means the two were
    // balanced.
    h.hold = [this] { holds++; return true; };
    h.release = [this] { holds--; };
    // Records the pause instead of sleeping, which makes the backoff both fast and checkable.
    h.download.sleep = [this](std::chrono::seconds s) { pauses.push_back(s); };
    h.download.fetch.bytesPerSecond = 0;
    h.move = [this](const fs::path& a, const fs::path& b) {
      if (move) return move(a, b);
      moveFile(a, b);
    };
    u = std::make_unique<ModUpdater>(h);
    u->setExchange(shell::vornFolder(game));
  }
  // A signed release of a zip that says `zipVersion`, served at /dl/mod.zip.
  std::string release(const std::string& version, const std::string& zipVersion = "",
                      const std::string& notes = "") {
    fs::path z = env.path("served-" + version + ".zip");
    // By default the zip says the same version as the record. Passing another one gives a record
    // whose digest is right but whose version is not.
    testzip::makeModZip(z, zipVersion.empty() ? version : zipVersion, "release " + version);
    std::string bytes = *readFile(z);
    nlohmann::json rec = testsign::record(key, testsign::kModTag, version, bytes, "/dl/mod.zip");
    rec["notes"] = notes;
    rec["date"] = 1765000000;
    hub.on("GET", "/api/mod/latest", Reply::json(rec));
    // Each call replaces the earlier replies, so the newest release is the one the next check and
    // download see.
    hub.on("GET", "/dl/mod.zip", Reply::file({.content = bytes}));
    return bytes;
  }
  std::string check() {
    // Runs as a manual check, so it needs 120 s on the fake clock since the last one. When it is
    // refused, the returned state is the one that stood before.
    u->checkUpdate(game.string(), true, cfg);
    return u->status().state;
  }
  std::string download() {
    // Catches only the refusals thrown by startDownload itself. A failure on the thread still
    // returns "" here and shows in status().error.
    std::string err = errorOf([&] { u->startDownload(game.string(), cfg); });
    u->waitDownload();
    return err;
  }
  std::string fileState() {
    pugi::xml_document d;
    if (!d.load_file((shell::vornFolder(game) / "modupdate.xml").c_str())) return "<none>";
    return d.child("modUpdate").attribute("state").value();
  }
  std::vector<std::string> backups() {
    std::vector<std::string> out;
    std::error_code ec;
    // A missing backup folder sets ec and gives an empty list. The names are sorted because
    // directory order is unspecified.
    for (auto& e : fs::directory_iterator(upd / "backup", ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(UpdaterTest, CheckDownloadWaitForTheGameThenSwap) {
  std::string bytes = release("1.1", "", "new fields");
  EXPECT_EQ(check(), "available");
  auto s = u->status();
  EXPECT_EQ(s.installed, "1.0");
  EXPECT_EQ(s.kind, "zip");
  EXPECT_EQ(s.latest, "1.1");
  EXPECT_EQ(s.size, int64_t(bytes.size()));
  EXPECT_EQ(s.date, 1765000000);
  EXPECT_EQ(s.notes, "new fields");
  EXPECT_EQ(fileState(), "available");

  // Must be set before download(), whose thread tries the swap as soon as the zip is verified.
  running = true;  // the game runs: the verified zip waits
  EXPECT_EQ(download(), "");
  EXPECT_EQ(u->status().state, "ready");
  EXPECT_EQ(fileState(), "ready");
  EXPECT_EQ(zipVersion(installed), "1.0");
  EXPECT_TRUE(readReady(upd).has_value());
  // The resume record goes once the zip is complete; ready.json takes its place.
  EXPECT_FALSE(fs::exists(upd / "download.json"));
  EXPECT_EQ(holds.load(), 0) << "the idle hold is given back";
  EXPECT_EQ(check(), "ready") << "no check while a download waits";

  // With the game still running the swap is put off and the state stays "ready".
  u->tryApply(game.string());
  EXPECT_EQ(u->status().state, "ready");
  running = false;
  u->tryApply(game.string());
  s = u->status();
  EXPECT_EQ(s.state, "applied");
  EXPECT_EQ(s.applied, "1.1");
  EXPECT_EQ(s.installed, "1.1");
  EXPECT_EQ(zipVersion(installed), "1.1");
  EXPECT_EQ(fileState(), "applied");
  // The record has to go with the zip, or a later pass would look for a download that is no longer
  // there.
  EXPECT_FALSE(fs::exists(upd / "ready.json"));
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_TRUE(backups()[0].starts_with("QM25_Ostrevane_Mod_v1.0_")) << backups()[0];

  // the next check finds the installed version current
  clock += 200s;
  EXPECT_EQ(check(), "uptodate");

  // three more swaps: two backups remain
  for (const char* v : {"1.2", "1.3", "1.4"}) {
    release(v);
    // More than the 120 s that must lie between manual checks.
    clock += 200s;
    ASSERT_EQ(check(), "available") << v;
    ASSERT_EQ(download(), "") << v;
    // No tryApply call is needed: the game is closed, so the download thread has done the swap
    // before waitDownload returned.
    ASSERT_EQ(u->status().state, "applied") << v;
    // distinct modification times for the newest-first order
    for (auto& b : backups()) fs::last_write_time(upd / "backup" / b, fs::last_write_time(upd / "backup" / b) - 10s);
  }
  // Four swaps set aside 1.0, 1.1, 1.2 and 1.3, and each one pruned the folder to the newest two.
  EXPECT_EQ(backups().size(), 2u);
  EXPECT_EQ(zipVersion(installed), "1.4");
}

TEST_F(UpdaterTest, ChecksAreSpacedAndABusyHubBlocksThemForItsTime) {
  release("1.1");
  EXPECT_EQ(check(), "available");
  EXPECT_EQ(hub.count("GET", "/api/mod/latest"), 1u);
  // Only 60 of the 120 s have passed, so the Hub must not see a second request.
  clock += 60s;
  check();
  EXPECT_EQ(hub.count("GET", "/api/mod/latest"), 1u) << "a manual check 60 s later answers without asking";

  Reply busy = Reply::error(503, "busy");
  busy.headers.emplace_back("Retry-After", "3600");
  hub.on("GET", "/api/mod/latest", busy);
  // Now 181 s after the first check, so this one goes out and meets the busy reply.
  clock += 121s;
  EXPECT_EQ(check(), "error");
  EXPECT_EQ(u->status().error, "the server is busy (HTTP 503) - trying again later");
  release("1.1");
  // The steps add up to 3500 s, still inside the 3600 s the server asked for, although each is
  // longer than the manual spacing.
  for (auto step : {600s, 1200s, 1700s}) {
    clock += step;
    check();
    // The automatic kind has no 120 s rule, so this shows that the busy time alone stops it.
    u->checkUpdate(game.string(), false, cfg);
  }
  EXPECT_EQ(hub.count("GET", "/api/mod/latest"), 2u) << "nothing asked within the hour";
  clock += 200s;  // past the hour
  EXPECT_EQ(check(), "available");
  EXPECT_EQ(hub.count("GET", "/api/mod/latest"), 3u);
}

TEST_F(UpdaterTest, StatesWithoutADownload) {
  cfg.HubURL = "";
  // This refusal does not count as a check, which is why the next one goes out without moving the
  // clock.
  EXPECT_EQ(check(), "nohub");
  EXPECT_EQ(u->status().error, "no Ostrevane Hub server set in Ostrevane Vorn");
  cfg.HubURL = hub.url();

  hub.on("GET", "/api/mod/latest", Reply::error(404, "none"));
  // A server without a release is no failure: the state reads "uptodate" and the error stays
  // empty.
  EXPECT_EQ(check(), "uptodate");
  EXPECT_EQ(u->status().error, "");

  release("1.1", "", std::string(5000, 'n'));
  clock += 200s;
  check();
  // Notes are limited to 4000 characters: 3999 of the text and the ellipsis.
  EXPECT_EQ(u->status().notes, std::string(3999, 'n') + "…");

  // not newer than the installed zip
  release("1.0");
  clock += 200s;
  EXPECT_EQ(check(), "uptodate");
  // Refused although a release is known, because 1.0 is not newer than the installed 1.0.
  EXPECT_EQ(errorOf([&] { u->startDownload(game.string(), cfg); }),
            "there is no newer version to download - check for updates first");

  // an unzipped folder: updates are by hand
  release("1.1");
  // The zip is still in place beside it, so this also shows that the folder decides the kind when
  // both exist.
  fs::create_directories(mods / "QM25_Ostrevane_Mod");
  writeFileAtomic(mods / "QM25_Ostrevane_Mod/modDesc.xml", "<modDesc><version>1.0</version></modDesc>");
  clock += 200s;
  EXPECT_EQ(check(), "developer");
  EXPECT_EQ(errorOf([&] { u->startDownload(game.string(), cfg); }),
            "developer install (an unzipped mod folder): update it by hand");
  // Takes away the zip and the folder together, leaving an empty mods folder.
  fs::remove_all(mods);
  fs::create_directories(mods);
  clock += 200s;
  EXPECT_EQ(check(), "notfound");
  EXPECT_EQ(errorOf([&] { u->startDownload(game.string(), cfg); }), "QM25_Ostrevane_Mod.zip is not in your mods folder");

  // a long error is cut to 239 characters and "…"
  hub.on("GET", "/api/mod/latest", Reply::error(500, "x"));
  EXPECT_EQ(updErrorText(std::string(300, 'e')), std::string(239, 'e') + "…");
}

TEST_F(UpdaterTest, DownloadThreats) {
  // the served bytes differ from the signed digest: thrown away
  std::string good = release("1.1");
  std::string other = good;
  // Flipping one bit keeps the length, so the size check passes and only the digest can tell.
  other[other.size() / 2] ^= 1;
  hub.on("GET", "/dl/mod.zip", Reply::file({.content = other}));
  check();
  // The download started without a refusal; its failure is in the status checked next.
  EXPECT_EQ(download(), "");
  EXPECT_EQ(u->status().state, "available");
  EXPECT_EQ(u->status().error, "the downloaded file is damaged (checksum mismatch) - try again");
  // A damaged partial file must not stay, or the next try would resume from bad bytes.
  EXPECT_FALSE(fs::exists(upd / "QM25_Ostrevane_Mod.zip.part"));
  EXPECT_FALSE(readReady(upd).has_value());

  // a correctly signed zip whose own modDesc names another version
  release("1.1", "1.0");
  clock += 200s;
  check();
  EXPECT_EQ(download(), "");
  // Size and digest match the signed record here, so the version inside the zip is the one check
  // that stops it.
  EXPECT_EQ(u->status().error, "not a valid mod zip: the zip says version 1.0, the server said 1.1");
  EXPECT_FALSE(fs::exists(upd / "QM25_Ostrevane_Mod.zip.part"));

  // more bytes than the record says: refused on every try
  good = release("1.1");
  hub.on("GET", "/dl/mod.zip", Reply::file({.content = good + "x"}));
  clock += 200s;
  check();
  // Drops the pauses of the earlier downloads, so the list below belongs to this one.
  pauses.clear();
  EXPECT_EQ(download(), "");
  EXPECT_EQ(u->status().error, "the server sent more than the release size");
  // Six tries have five pauses between them, 10 times the square of the try number.
  EXPECT_EQ(pauses, (std::vector<std::chrono::seconds>{10s, 40s, 90s, 160s, 250s}));
  EXPECT_EQ(zipVersion(installed), "1.0");

  // a busy server for longer than 30 minutes: one try, then its text
  fs::remove(upd / "QM25_Ostrevane_Mod.zip.part");
  Reply busy = Reply::error(503, "busy");
  busy.headers.emplace_back("Retry-After", "3600");
  hub.on("GET", "/dl/mod.zip", busy);
  pauses.clear();
  // Forgets the requests seen so far but keeps the replies, so the count below covers this
  // download alone.
  hub.clear();
  // Needs no new check: the failure before put the state back to "available" and the release is
  // still known.
  EXPECT_EQ(download(), "");
  EXPECT_EQ(u->status().error, "the server is busy (HTTP 503)");
  EXPECT_EQ(hub.count("GET", "/dl/mod.zip"), 1u);
  // 3600 s is over the 1800 s limit, so the loop ends before its first pause.
  EXPECT_TRUE(pauses.empty());
}

TEST_F(UpdaterTest, ADroppedDownloadResumesWithRange) {
  std::string bytes = release("1.1");
  // Only the first request is cut off halfway; the next gets the normal reply set by release().
  hub.once("GET", "/dl/mod.zip", Reply::file({.content = bytes, .dropAfter = int64_t(bytes.size() / 2), .chunk = 1000}));
  check();
  // Keeps the zip waiting, so the final state is "ready" and not "applied".
  running = true;
  EXPECT_EQ(download(), "");
  EXPECT_EQ(u->status().state, "ready");
  auto reqs = hub.requests("GET", "/dl/mod.zip");
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_FALSE(reqs[0].hasHeader("Range"));
  // The second request starts at the byte after those held: for a 5000-byte zip cut at 2500 it
  // asks for "bytes=2500-".
  EXPECT_EQ(reqs[1].header("Range"), "bytes=" + std::to_string(bytes.size() / 2) + "-");
  EXPECT_EQ(pauses, std::vector<std::chrono::seconds>{10s});

  // a newer release discards a partial file of the old one
  writeFileAtomic(upd / "QM25_Ostrevane_Mod.zip.part", "old");
  // Both the digest and the size differ from release 1.1, so the partial file is dropped before
  // the first fetch.
  writeJSONFile(upd / "download.json", ReadyInfo{"0.9", std::string(64, 'a'), 3, ""}.toJSON());
  // If the three old bytes were kept, the joined file would fail its digest and this would throw.
  EXPECT_TRUE(errorOf([&] {
                downloadRelease(hub.url() + "/dl/mod.zip", upd, {}, {}, ModRelease{"1.1", int64_t(bytes.size()), testsign::sha256Hex(bytes)},
                                {.sleep = [](auto) {}, .fetch = {}});
              }).empty());
  hub.clear();
}

TEST_F(UpdaterTest, SwapFailures) {
  release("1.1");
  check();
  // The zip has to stay in the update folder so that the test can change it there.
  running = true;
  ASSERT_EQ(download(), "");
  running = false;

  // the ready zip edited on disk after its checks
  std::string z = *readFile(upd / "QM25_Ostrevane_Mod.zip");
  // The length stays the same, so readReady still accepts the file and the digest taken before the
  // swap finds the change.
  z[z.size() - 3] ^= 1;
  writeFileAtomic(upd / "QM25_Ostrevane_Mod.zip", z);
  u->tryApply(game.string());
  EXPECT_EQ(u->status().state, "error");
  EXPECT_EQ(u->status().error, "the downloaded update changed on disk - download it again");
  EXPECT_FALSE(fs::exists(upd / "QM25_Ostrevane_Mod.zip"));
  EXPECT_FALSE(fs::exists(upd / "ready.json"));

  // the new zip cannot be moved in, the old one goes back
  clock += 200s;
  // Both files of the spoiled download are gone, so the release has to be checked and fetched
  // again.
  check();
  running = true;
  ASSERT_EQ(download(), "");
  running = false;
  move = [&](const fs::path& a, const fs::path& b) {
    // Fails only the move of the new zip. Putting the old one back has the backup folder as its
    // source and works.
    if (a.filename() == "QM25_Ostrevane_Mod.zip" && a.parent_path() == upd) throw Error("disk full");
    moveFile(a, b);
  };
  u->tryApply(game.string());
  // The download is kept, so the next pass can try again.
  EXPECT_EQ(u->status().state, "ready");
  EXPECT_EQ(u->status().error, "could not put the new mod in place: disk full");
  EXPECT_EQ(zipVersion(installed), "1.0");

  // neither in nor back: the error stays until the mod is back
  move = [&](const fs::path& a, const fs::path& b) {
    // Fails every move into the mods folder, the new zip and the old one coming back. Moving the
    // old zip out to the backup still works.
    if (b == installed) throw Error("disk full");
    moveFile(a, b);
  };
  // Uses the zip left waiting by the failed swap before, so nothing is downloaded again.
  u->tryApply(game.string());
  auto s = u->status();
  EXPECT_EQ(s.state, "error");
  EXPECT_TRUE(s.error.starts_with("update failed and the old mod could not be put back - it is in " +
                                  (upd / "backup").string()))
      << s.error;
  EXPECT_FALSE(fs::exists(installed));
  const std::string stranded = s.error;
  // Each call reaches the record by another way: the swap now finds no mod, the refresh sees a
  // waiting zip and the check is asked to run. None of them may replace the stranded text.
  for (int i = 0; i < 3; i++) {
    u->tryApply(game.string());
    u->refreshLocal(game.string());
    clock += 200s;
    check();
  }
  EXPECT_EQ(u->status().state, "error");
  EXPECT_EQ(u->status().error, stranded) << "a later pass keeps the error in view";
  // the user puts the old zip back: the updater carries on
  move = nullptr;
  // There is one backup at this point, because the earlier failed swap moved its own back.
  fs::copy_file(upd / "backup" / backups()[0], installed);
  // Seeing a zip again clears the stranded error, and 1.1 waiting over 1.0 makes the state "ready"
  // for the swap that follows.
  u->refreshLocal(game.string());
  u->tryApply(game.string());
  EXPECT_EQ(u->status().state, "applied");
  EXPECT_EQ(zipVersion(installed), "1.1");
}

TEST_F(UpdaterTest, StatusFileAndFields) {
  // Sets only the clock and is given no exchange folder, so its record stays in memory.
  ModUpdater fresh({.now = [this] { return clock; }});
  fresh.refreshLocal(game.string());
  EXPECT_FALSE(fs::exists(shell::vornFolder(game) / "modupdate.xml")) << "no exchange folder named yet";
  auto f = fresh.updFields();
  std::vector<std::string> names;
  for (auto& x : f) names.push_back(x.name);
  // The order is part of the check, since the values below are read by position.
  EXPECT_EQ(names, (std::vector<std::string>{"state", "installed", "kind", "latest", "size", "date", "progress", "error",
                                             "checked", "notes", "applied"}));
  EXPECT_EQ(f[0].value, "idle");
  EXPECT_EQ(f[1].value, "1.0");
  EXPECT_EQ(f[4].value, "0");
  EXPECT_EQ(f[6].value, "0.000");

  UpdStatus s;
  s.time = "2026-12-15 10:00:00";
  s.state = "downloading";
  s.installed = "1.0";
  s.kind = "zip";
  s.done = 5;
  // Small enough to be printed with an exponent, which fixes the number format of the attribute.
  s.progress = 0.00005;
  s.notes = "a&b";
  // Fields left unset, such as latest, size, date and error, do not appear, and the ampersand in
  // the notes is escaped.
  EXPECT_EQ(xmlMarshal(updXML(s)),
            "<modUpdate time=\"2026-12-15 10:00:00\" state=\"downloading\" installed=\"1.0\" kind=\"zip\" done=\"5\" "
            "progress=\"5e-05\">\n  <notes>a&amp;b</notes>\n</modUpdate>");
}

TEST(Storage, WalksSkipLinksAndClearsOnlyRegularFiles) {
  testing::Env env;
  fs::path root = env.path("data");
  fs::create_directories(root / "photos");
  fs::create_directories(root / "sub/photos");
  writeFileAtomic(root / "a", std::string(10, 'a'));
  writeFileAtomic(root / "photos/p", std::string(100, 'p'));
  writeFileAtomic(root / "sub/photos/q", std::string(1000, 'q'));
  fs::create_directories(env.path("outside"));
  writeFileAtomic(env.path("outside/big"), std::string(5000, 'o'));
  fs::create_directory_symlink(env.path("outside"), root / "linkdir");
  fs::create_symlink(env.path("outside/big"), root / "linkfile");
  // Counts a with 10 bytes and sub/photos/q with 1000. The 100 bytes directly under photos are
  // skipped, as are the 5000 behind the links.
  DirSize d = dirSize(root, {"photos"});
  EXPECT_EQ(d.bytes, 1010);  // the skip applies to direct subfolders only; links are not followed
  EXPECT_EQ(d.files, 2);
  EXPECT_EQ(dirSize(env.path("missing")).files, 0);

  auto now = std::chrono::system_clock::now();
  // Only this file becomes older than the 600 s used next; the others were just written.
  fs::last_write_time(root / "a", fs::file_time_type::clock::now() - 20min);
  EXPECT_EQ(clearFolders({root}, 600s, now), 10);
  EXPECT_TRUE(fs::exists(root / "photos/p"));
  // With no minimum age, and now set one second ahead so that fresh files count as old, the
  // remaining 100 + 1000 bytes go.
  EXPECT_EQ(clearFolders({root}, 0s, now + 1s), 1100);
  EXPECT_TRUE(fs::exists(env.path("outside/big"))) << "nothing behind a link is deleted";
  EXPECT_TRUE(fs::is_symlink(root / "linkfile"));
}

TEST_F(UpdaterTest, StorageViewAndClearThroughTheBus) {
  const fs::path data = shell::modDataFolder(game);
  fs::create_directories(data / "vorn/thumbs");
  writeFileAtomic(data / "settings.xml", std::string(7, 's'));
  writeFileAtomic(data / "vorn/thumbs/t.png", std::string(30, 't'));
  fs::last_write_time(data / "vorn/thumbs/t.png", fs::file_time_type::clock::now() - 20min);
  fs::create_directories(upd / "backup");
  writeFileAtomic(upd / "backup/QM25_Ostrevane_Mod_v0.9_x.zip", std::string(50, 'b'));
  writeFileAtomic(upd / "QM25_Ostrevane_Mod.zip.part", std::string(20, 'p'));
  writeFileAtomic(upd / "download.json", "{}");
  writeFileAtomic(upd / "QM25_Ostrevane_Mod.zip", std::string(40, 'r'));
  // The size in the record matches the 40-byte zip, so readReady accepts it as a waiting download.
  writeJSONFile(upd / "ready.json", ReadyInfo{"2.0", std::string(64, 'a'), 40, ""}.toJSON());

  auto ask = [&](const std::string& kind, std::vector<bridge::Field> fields = {}) {
    bridge::Request req{"q1", kind, std::move(fields)};
    bridge::Response rep;
    // Returns the error text along with the response, because a refused request can still have
    // filled in fields.
    std::string err = errorOf([&] { handleUpdater(game, shell::vornFolder(game), rep, cfg, req); });
    return std::make_pair(rep, err);
  };
  auto [info, err] = ask("storageInfo");
  EXPECT_EQ(err, "");
  std::vector<std::string> names;
  for (auto& f : info.Fields) names.push_back(f.name);
  std::vector<std::string> want;
  // Seven groups of three make fields 0 to 20, and the four mod fields follow as 21 to 24. Group g
  // starts at 3 * g, so vorncache_bytes is 4 * 3 + 1 = 13 and updates_path is 6 * 3 = 18.
  for (const char* g : {"settings", "photos", "music", "videos", "vorncache", "vorn", "updates"})
    for (const char* s : {"_path", "_bytes", "_files"}) want.push_back(std::string(g) + s);
  for (const char* s : {"mod_bytes", "mod_kind", "mod_path", "mod_version"}) want.push_back(s);
  EXPECT_EQ(names, want);
  EXPECT_EQ(info.Fields[1].value, "7");    // settings: the vorn folder is not counted
  EXPECT_EQ(info.Fields[13].value, "30");  // vorncache
  EXPECT_EQ(info.Fields[18].value, upd.string());
  EXPECT_EQ(info.Fields[21].value, std::to_string(fs::file_size(installed)));
  EXPECT_EQ(info.Fields[22].value, "zip");
  EXPECT_EQ(info.Fields[24].value, "1.0");

  auto [cleared, e2] = ask("storageClear", {{"what", "updates"}});
  EXPECT_EQ(e2, "");
  ASSERT_EQ(cleared.Fields.size(), 1u);
  // 50 bytes of backup, 20 of the partial file and 2 of download.json. The waiting zip and its
  // ready.json are kept and not counted.
  EXPECT_EQ(cleared.Fields[0].value, "72");
  EXPECT_TRUE(fs::exists(upd / "QM25_Ostrevane_Mod.zip"));
  EXPECT_TRUE(fs::exists(upd / "ready.json"));
  EXPECT_FALSE(fs::exists(upd / "download.json"));

  auto [c2, e3] = ask("storageClear", {{"what", "vorncache"}});
  EXPECT_EQ(c2.Fields[0].value, "30");
  // Without a what field nothing is chosen: the request is refused and the reply still reports 0
  // bytes.
  auto [c3, e4] = ask("storageClear");
  EXPECT_EQ(e4, "only Ostrevane Vorn's own downloads can be cleared from here");
  EXPECT_EQ(c3.Fields[0].value, "0");

  auto [g, e5] = ask("modUpdateResetTrust", {{"as", "guest-7"}});
  EXPECT_EQ(e5, "only the game running Ostrevane Vorn can do this");
  // The same request went through above without the as field, so the guest name is what gets it
  // refused.
  auto [g2, e6] = ask("storageClear", {{"what", "updates"}, {"as", "guest-7"}});
  EXPECT_EQ(e6, "only the game running Ostrevane Vorn can do this");
  auto [h, e7] = ask("modUpdateStatus", {{"as", "host"}});
  EXPECT_EQ(e7, "");
  // As many fields as updFields() returns.
  EXPECT_EQ(h.Fields.size(), 11u);
}

}  // namespace
}  // namespace ov::updates
