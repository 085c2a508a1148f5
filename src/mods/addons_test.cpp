/*
 * Drives the add-on engine through its public functions inside a temporary folder, with a fake Hub
 * standing in for the network. The engine's hooks and state belong to the whole process, so
 * AddonEnv swaps in its own hooks, resets the state and puts the old hooks back when a test ends.
 * A typical test writes mod zips into the mods folder, lists newer ones on the Hub with list(),
 * then refreshes, stages or applies and looks at the rows, the files on disk, the notes and the
 * log. Staging runs in the background, so addonWaitIdle() has to come before its result is read.
 * Time stands still unless a test moves it through env.now.
 */
#include "mods/addons.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "base/crypto.h"
#include "base/files.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "fake_hub.h"
#include "mod_builder.h"
#include "mods/bus_handlers.h"
#include "platform/test_env.h"
#include "updates/download.h"

namespace ov::mods {
namespace {
using nlohmann::json;

// Gives back the thrown message, or "" when nothing was thrown, so comparing with an expected text
// also fails if the call unexpectedly succeeds.
std::string addonErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The same seed gives the same bytes on every run. Such bytes barely compress, so a zip holding n
// of them stays at least about n bytes long, which the resume test needs.
std::string addonNoise(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(g());
  return s;
}

// Builds the zip at `where` and returns its bytes, so one call both puts the file in place and
// gives the caller the content to list, hash or compare later. Different seeds make zips with
// different filler.
std::string addonModZip(const fs::path& where, const std::string& version, size_t filler = 0, uint32_t seed = 1) {
  testmod::Mod m{.version = version};
  if (filler) m.files.push_back({"data.bin", addonNoise(filler, seed)});
  testmod::buildZip(where, m);
  return *readFile(where);
}

// A private engine: its folders, a fake Hub, a game flag, recorded notes and log lines.
struct AddonEnv {
  // Declared first and so destroyed last: the folder outlasts the fake Hub and the other members.
  platform::testing::TempDir dir;
  fakehub::FakeHub hub;
  // The flags are atomic and the lists below sit behind `mu` because hooks can be called from a
  // download task while the test thread goes on.
  std::atomic<bool> running{false};
  std::atomic<bool> toast{true};
  std::atomic<int64_t> now{1700000000};
  std::mutex mu;
  std::vector<std::string> notes, logs, opened;
  shell::Config cfg;
  // Copied before the constructor's body runs, so it holds the hooks as they were before this
  // environment changed them.
  AddonHooks saved = addonHooks();

  // The lambdas capture `this`, so the hooks are valid only while this object lives. The fetch
  // hook is left as it was, which is why downloads show up as real requests at the fake Hub.
  AddonEnv() {
    fs::create_directories(mods());
    cfg = shell::emptyConfig();
    cfg.HubURL = hub.url();
    AddonHooks& h = addonHooks();
    h.configDir = [this] { return dir.path() / "config"; };
    h.gameRunning = [this] { return running.load(); };
    h.toastOn = [this] { return toast.load(); };
    // An empty game path gives an empty mods folder, the engine's sign that there is nothing to
    // scan.
    h.modsFolder = [this](const std::string& g) { return g.empty() ? std::string() : mods().string(); };
    h.exchange = [this](const fs::path&) { return dir.path() / "exchange"; };
    h.note = [this](const std::string& t, const std::string& x) {
      std::scoped_lock l(mu);
      notes.push_back(t + " / " + x);
    };
    h.browser = [this](const std::string& u) {
      std::scoped_lock l(mu);
      opened.push_back(u);
    };
    h.env = [this] { return updates::Env{cfg, game(), true}; };
    // Returns at once, so the pauses between download tries cost the tests no time.
    h.sleep = [](std::chrono::seconds) {};
    h.now = [this] { return now.load(); };
    // A hook left empty would answer "no", so the hold is granted here explicitly.
    h.hold = [] { return true; };
    h.release = [] {};
    h.log = [this](const std::string& s) {
      std::scoped_lock l(mu);
      logs.push_back(s);
    };
    h.siteHost = [](const shell::Config&) { return std::string("ostrevane.example"); };
    // Keeps passes from starting by themselves; a test that wants one calls addonLoopPass with its
    // own state and time.
    h.startLoop = [] {};
    addonReset();
  }
  // The reset comes first, while the hooks still point at a living environment. Restoring them
  // afterwards leaves no lambda behind that holds a dead `this`.
  ~AddonEnv() {
    addonReset();
    addonHooks() = saved;
  }
  std::string game() const { return (dir.path() / "game").string(); }
  fs::path mods() const { return dir.path() / "game" / "mods"; }
  fs::path config() const { return dir.path() / "config"; }
  std::vector<std::string> logLines() {
    std::scoped_lock l(mu);
    return logs;
  }
  // The Hub lists one add-on with this zip as its download.
  void list(const std::vector<std::tuple<std::string, std::string, std::string, std::string>>& entries) {
    json pages = json::array();
    for (const auto& [slug, file, version, bytes] : entries) {
      // Ids follow the position in the list: the first entry gets a1b2c3d4e5f0, the second
      // a1b2c3d4e5f1. Tests that look up or replace a download rely on this, and an eleventh entry
      // would get the first one's id again.
      std::string id = "a1b2c3d4e5f" + std::to_string(pages.size() % 10);
      pages.push_back({{"id", id}, {"slug", slug}, {"title", "Title " + slug}, {"download", true},
                       {"version", version}, {"file", file}, {"fileId", id},
                       {"sha256", hexLower(sha256(bytes))}, {"size", bytes.size()}});
      // Registered before the list is handed over, so the file can already be fetched when the
      // engine learns of it.
      hub.on("GET", "/mods/dl/" + id, fakehub::Reply::file({bytes}));
    }
    // The entries pass through cleanMoreMods as JSON text, so they meet the catalogue's own
    // parsing before the engine sees them. Once this returns, the rows can be read without a
    // separate refresh.
    addonSeeList(cleanMoreMods(json{{"pages", pages}}.dump()), cfg);
  }
};

TEST(AddonSites, FromCatalogue) {
  // A complete, acceptable entry by default, so a case below is dropped for the one thing it
  // changes. The digest is in capitals to show that it gets lower-cased.
  auto item = [](std::string file, std::string version = "1.0") {
    moreModsItem m;
    m.Slug = "s-" + toLowerASCII(file.substr(0, 4));
    m.File = file;
    m.Download = true;
    m.Version = version;
    m.SHA256 = std::string(64, 'A');
    return m;
  };
  moreModsItem soon = item("Soon.zip"), builtin = item("Built.zip");
  soon.Soon = true;
  builtin.Builtin = "phone";
  // Two of eight survive. a.zip repeats A.zip when case is ignored and the first one wins; the
  // main mod's zip is left out in any case; Caps.ZIP falls on its capital extension; the others on
  // a blank version, Soon and Builtin.
  auto sites = addonSiteFrom({item("A.zip"), item("a.zip"), item("QM25_OSTREVANE_MOD.zip"), item("Caps.ZIP"),
                              item("Blank.zip", "  "), soon, builtin, item("B.zip")});
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0].File, "A.zip");
  EXPECT_EQ(sites[0].SHA256, std::string(64, 'a')) << "stored lower-cased";
  EXPECT_EQ(sites[1].File, "B.zip");
}

TEST(AddonState, DamagedFilesGiveEmptyOrPartialState) {
  AddonEnv env;
  fs::create_directories(env.config());
  const fs::path file = env.config() / "addon_updates.json";
  const std::string staged = (env.config() / "pending_addons" / "FS25_A.zip").string();
  // Each section mixes a sound record with bad ones. The slug "../x" and the file "..\\x.zip" cost
  // two sites, the pending x.zip has paths leading out of the staging folder, and of the auto
  // entries just the one that is a real `true` stays.
  json good = {{"hub", "http://h"},
               {"checked", 5},
               {"site", json::array({{{"slug", "aa"}, {"file", "FS25_A.zip"}, {"version", "1"}},
                                     {{"slug", "../x"}, {"file", "FS25_B.zip"}},
                                     {{"slug", "cc"}, {"file", "..\\x.zip"}}})},
               {"auto", {{"fs25_a.zip", true}, {"off.zip", false}, {"bad", "yes"}}},
               {"pending",
                {{"fs25_a.zip", {{"file", "FS25_A.zip"}, {"version", "2"}, {"sha256", std::string(64, 'b')},
                                 {"size", 10}, {"mods", "/m"}, {"staged", staged}}},
                 {"x.zip", {{"file", "../../x.zip"}, {"version", "2"}, {"sha256", std::string(64, 'b')},
                            {"size", 10}, {"mods", "/m"}, {"staged", "/tmp/x.zip"}}}}}};
  // The two numbers are the sites and pending records expected to survive. A bad record costs only
  // itself (1 and 1), while a file that can't be used as a whole gives an empty state instead of
  // an error.
  struct Case { const char* what; std::string text; size_t sites, pending; } cases[] = {
      {"good with bad records", good.dump(), 1, 1},
      {"not JSON", "{{{", 0, 0},
      {"wrong types", R"({"hub": 5, "site": {"a": 1}, "pending": [], "auto": 3})", 0, 0},
      {"4 MiB", std::string(kAddonStateMax, ' '), 0, 0},
  };
  for (const auto& c : cases) {
    writeFileAtomic(file, c.text);
    // Forgets the state loaded for the previous case; without it addonWithState would go on with
    // that one and never read the new file.
    addonReset();
    addonWithState([&](addonSaved& st) {
      EXPECT_EQ(st.Site.size(), c.sites) << c.what;
      EXPECT_EQ(st.Pending.size(), c.pending) << c.what;
      if (c.sites) EXPECT_EQ(st.Auto, (std::map<std::string, bool>{{"fs25_a.zip", true}}));
    });
  }
  // 501 toasts: the next save starts the map afresh (and overwrites the oversized file)
  addonWithState([](addonSaved& st) {
    for (int i = 0; i < 501; i++) st.Toasted["k" + std::to_string(i)] = true;
    // May be called here because addonWithState runs its callback with the add-on lock held.
    addonSaveLocked();
    EXPECT_TRUE(st.Toasted.empty());
  });
  EXPECT_LT(fs::file_size(file), 4096u);
}

TEST(AddonScan, FormsAndVersions) {
  AddonEnv env;
  auto site = [](std::string file, std::string latest) {
    // Names of equal length get the same slug (FS25_A.zip and FS25_F.zip both give slug-10). That
    // does no harm here, since the rows are checked by position, in the order of the sites.
    return addonSite{"slug-" + std::to_string(file.size()), "T", file, "", "", 1, latest};
  };
  // Lower case on disk but FS25_A.zip on the list: the match ignores case, and the row reports the
  // name found on disk.
  addonModZip(env.mods() / "fs25_a.zip", "1.0");
  testmod::buildFolder(env.mods() / "FS25_F", {.version = "1.0"});
  testmod::buildFolder(env.mods() / "FS25_Both", {.version = "1.0"});
  addonModZip(env.mods() / "FS25_Both.zip", "1.10");
  writeFileAtomic(env.mods() / "FS25_Junk.zip", "not a zip");
  // Five sites give four rows, as FS25_None.zip isn't installed. Versions compare part by part as
  // numbers: 1.10 beats 1.9 because 10 is more than 9, and missing parts count as zero.
  auto rows = addonScan(env.mods().string(), {site("FS25_A.zip", "1.0.0.0"), site("FS25_F.zip", "2.0"),
                                              site("FS25_Both.zip", "1.9"), site("FS25_Junk.zip", "9"),
                                              site("FS25_None.zip", "1")});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].File, "fs25_a.zip");
  EXPECT_EQ(rows[0].Kind, "zip");
  EXPECT_EQ(rows[0].State, "uptodate") << "1.0 equals 1.0.0.0";
  EXPECT_EQ(rows[1].Kind, "folder");
  EXPECT_EQ(rows[1].State, "folder");
  EXPECT_EQ(rows[1].Note, "This add-on is unzipped; update it by hand.");
  EXPECT_EQ(rows[2].Kind, "zip") << "the zip wins over the folder";
  EXPECT_FALSE(rows[2].Update) << "1.10 is newer than 1.9";
  EXPECT_EQ(rows[3].Have, "");
  EXPECT_FALSE(rows[3].Update) << "an unreadable version is never offered an update";
  EXPECT_TRUE(addonScan("", {site("FS25_A.zip", "2")}).empty());
}

TEST(AddonNotes, OncePerUpdateAndNotWhileTheGameRuns) {
  AddonEnv env;
  addonModZip(env.mods() / "FS25_A.zip", "1.0");
  const std::string v11 = addonModZip(env.dir.path() / "new.zip", "1.1");
  env.running = true;
  env.list({{"fs25-a", "FS25_A.zip", "1.1", v11}});
  EXPECT_TRUE(env.notes.empty()) << "waits while the game runs";
  env.running = false;
  // The first refresh after the game closed sends the note that was held back; the second finds
  // the update already marked as told and stays quiet.
  addonRefresh(env.game(), [&] { return env.running.load(); });
  addonRefresh(env.game(), [&] { return env.running.load(); });
  ASSERT_EQ(env.notes.size(), 1u);
  EXPECT_EQ(env.notes[0], "Ostrevane / Title fs25-a has an update (v1.1). Get it on ostrevane.example.");
  // The reset empties memory but leaves the state file, so the mark that the note was sent has to
  // come back from disk.
  addonReset();  // a restart remembers what was told
  addonRefresh(env.game(), [] { return false; });
  EXPECT_EQ(env.notes.size(), 1u);
}

TEST(AddonDoc, WrittenOnlyWhenARowChanges) {
  AddonEnv env;
  addonModZip(env.mods() / "FS25_A.zip", "1.0");
  env.toast = false;
  env.list({{"fs25-a", "FS25_A.zip", "1.1", addonModZip(env.dir.path() / "n.zip", "1.1")}});
  addonRefresh(env.game(), [] { return false; });
  const fs::path doc = env.dir.path() / "exchange" / "addons.xml";
  pugi::xml_document d;
  ASSERT_TRUE(d.load_file(doc.c_str()));
  // Listing and refreshing saw the same rows, so together they account for one write. The second
  // comes when the auto switch changes a row.
  EXPECT_STREQ(d.child("addons").attribute("seq").value(), "1");
  pugi::xml_node a = d.child("addons").child("addon");
  EXPECT_STREQ(a.attribute("state").value(), "update");
  EXPECT_STREQ(a.attribute("progress").value(), "0");
  // A missing pugixml attribute converts to false, so this checks that the attribute is absent,
  // not merely empty.
  EXPECT_FALSE(a.attribute("error"));
  addonSetAuto("fs25-a", true);
  addonRefresh(env.game(), [] { return false; });
  ASSERT_TRUE(d.load_file(doc.c_str()));
  EXPECT_STREQ(d.child("addons").attribute("seq").value(), "2");
  EXPECT_STREQ(d.child("addons").child("addon").attribute("auto").value(), "true");
}

// The whole road: listed, a partial download continued, staged while the game runs,
// installed after it closed with a backup, rolled back when it breaks within the week.
// The loop's pass asks whether the game runs only when an update waits to go in.
TEST(AddonRoad, LoopPassAsksForTheGameOnlyWithWorkWaiting) {
  AddonEnv env;
  int asked = 0;
  // Replaces the environment's hook with one that counts its calls; the environment's destructor
  // still restores the original.
  addonHooks().gameRunning = [&] { return ++asked, env.running.load(); };
  AddonLoopState st;
  addonLoopPass(st, std::chrono::steady_clock::now());
  EXPECT_FALSE(addonApplyWaiting());
  EXPECT_EQ(asked, 0);

  const std::string v10 = addonModZip(env.mods() / "FS25_A.zip", "1.0", 1000, 7);
  const std::string v11 = addonModZip(env.dir.path() / "v11.zip", "1.1", 1000, 9);
  env.list({{"fs25-a", "FS25_A.zip", "1.1", v11}});
  env.running = true;
  addonStageAsync(env.game(), "fs25-a", env.cfg);
  addonWaitIdle();
  ASSERT_TRUE(addonApplyWaiting());
  // Staging may have asked about the game too, so the count starts again and covers just the pass
  // that follows.
  asked = 0;
  addonLoopPass(st, std::chrono::steady_clock::now());
  EXPECT_GE(asked, 1);
  EXPECT_EQ(*readFile(env.mods() / "FS25_A.zip"), v10) << "nothing goes in while the game runs";
  env.running = false;
  // Same loop state as before; what differs is that the game no longer runs, and that alone lets
  // the staged zip in.
  addonLoopPass(st, std::chrono::steady_clock::now());
  EXPECT_EQ(*readFile(env.mods() / "FS25_A.zip"), v11);
}

TEST(AddonRoad, ResumeStageInstallAndRollBack) {
  AddonEnv env;
  const std::string v10 = addonModZip(env.mods() / "FS25_A.zip", "1.0", 1000, 7);
  const std::string v11 = addonModZip(env.dir.path() / "v11.zip", "1.1", 4 << 20, 9);
  // The partial file below is the first 3 MiB of this zip, so the zip has to be longer for
  // anything to be left to download.
  ASSERT_GT(v11.size(), size_t(3) << 20);
  env.list({{"fs25-a", "FS25_A.zip", "1.1", v11}});
  ASSERT_EQ(addonRowsBySlug().at("fs25-a").State, "update");
  fs::create_directories(env.config() / "pending_addons");
  // A true prefix of the listed file, under the name the engine gives an unfinished download. With
  // other bytes the finished file would fail its SHA-256 check.
  writeFileAtomic(env.config() / "pending_addons" / "FS25_A.zip.part", v11.substr(0, 3145728));

  env.running = true;
  addonStageAsync(env.game(), "fs25-a", env.cfg);
  // Asks by file name where the first call used the slug. The single request counted below shows
  // that both lead to the same add-on.
  addonStageAsync(env.game(), "FS25_A.zip", env.cfg);  // a second ask starts nothing new
  addonWaitIdle();
  auto dl = env.hub.requests("GET", "/mods/dl/a1b2c3d4e5f0");
  ASSERT_EQ(dl.size(), 1u);
  // The offset equals the size of the partial file, 3 * 1048576 = 3145728, so the Hub is asked for
  // the rest alone.
  EXPECT_EQ(dl[0].header("range"), "bytes=3145728-");
  EXPECT_FALSE(dl[0].hasHeader("authorization"));
  auto row = addonRowsBySlug().at("fs25-a");
  EXPECT_EQ(row.State, "staged");
  EXPECT_EQ(row.Note, "Update ready. It installs the next time you start the game.");
  EXPECT_EQ(*readFile(env.mods() / "FS25_A.zip"), v10) << "nothing goes in while the game runs";
  EXPECT_EQ(addonApplyAll([] { return true; }), 0);

  env.running = false;
  // One hour on. The backup's name carries the time of the install, so the expected name below is
  // built from the same clock.
  env.now = 1700000000 + 3600;
  EXPECT_EQ(addonApplyAll([] { return false; }), 1);
  EXPECT_EQ(*readFile(env.mods() / "FS25_A.zip"), v11);
  const fs::path backup = env.config() / "addon_backups" / addonBackupName("FS25_A.zip", "1.0", env.now);
  EXPECT_EQ(*readFile(backup), v10);
  EXPECT_TRUE(backup.filename().string().starts_with("FS25_A_v1.0_")) << backup;
  auto logs = env.logLines();
  EXPECT_NE(std::find(logs.begin(), logs.end(),
                      "add-on FS25_A.zip v1.1 installed (the old one is in " + (env.config() / "addon_backups").string() + ")"),
            logs.end());
  EXPECT_EQ(addonRefresh(env.game(), [] { return false; })[0].State, "uptodate");

  // broken on day 3: the old one comes back and the backup leaves the backups folder
  writeFileAtomic(env.mods() / "FS25_A.zip", "truncated");
  // Day 3 counts from the start, so about 2 days and 23 hours after the install, well within the
  // week of watching.
  env.now = 1700000000 + 3 * 86400;
  // The same call that installs also checks earlier installs. It finds a zip that can't be read,
  // puts the backup in its place and ends the watch.
  addonApplyAll([] { return false; });
  EXPECT_EQ(*readFile(env.mods() / "FS25_A.zip"), v10);
  EXPECT_FALSE(fs::exists(backup));
  logs = env.logLines();
  EXPECT_EQ(logs.back(), "add-on FS25_A.zip was broken after its update, so the old one is back");
  addonWithState([](addonSaved& st) { EXPECT_TRUE(st.Swapped.empty()); });
}

TEST(AddonRoad, WrongDigestLeavesTheModsFolderAlone) {
  AddonEnv env;
  const std::string v10 = addonModZip(env.mods() / "FS25_A.zip", "1.0");
  const std::string v11 = addonModZip(env.dir.path() / "v11.zip", "1.1", 5000);
  env.list({{"fs25-a", "FS25_A.zip", "1.1", v11}});
  // the Hub now serves other bytes of the same size
  std::string other = v11;
  // Flips one bit and keeps the length, so the size check passes and only the SHA-256 can tell the
  // difference.
  other[other.size() / 2] ^= 1;
  env.hub.on("GET", "/mods/dl/a1b2c3d4e5f0", fakehub::Reply::file({other}));
  addonStageAsync(env.game(), "fs25-a", env.cfg);
  addonWaitIdle();
  auto row = addonRowsBySlug().at("fs25-a");
  EXPECT_EQ(row.State, "error");
  EXPECT_EQ(row.Error, "the download doesn't match the website's checksum, so it wasn't used");
  // The rejected bytes must go, or the next try would continue from them and fail again.
  EXPECT_FALSE(fs::exists(env.config() / "pending_addons" / "FS25_A.zip.part"));
  EXPECT_EQ(*readFile(env.mods() / "FS25_A.zip"), v10);
  // Counts the folder's entries: the installed zip is the single one, so no temporary file was
  // left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(env.mods()), fs::directory_iterator()), 1);
}

TEST(AddonInstall, DropsAndBackups) {
  AddonEnv env;
  // The space and the slash each become "_". The last "1" is the first digit of the year: time 0
  // is in 1970 or, west of Greenwich, still in 1969, so the check holds in any time zone.
  EXPECT_EQ(addonBackupName("FS25_A.zip", "1.2 beta/3", 0).substr(0, 20), "FS25_A_v1.2_beta_3_1");
  EXPECT_TRUE(addonBackupName("FS25_A.zip", "", 0).starts_with("FS25_A_vunknown_"));
  fs::create_directories(env.config() / "pending_addons");
  // Writes the staged file and its pending record directly, skipping the download. Size and digest
  // come from the given bytes, so the record is sound until a test alters the file.
  auto stage = [&](const std::string& file, const std::string& bytes) {
    const fs::path staged = env.config() / "pending_addons" / file;
    writeFileAtomic(staged, bytes);
    addonWithState([&](addonSaved& st) {
      st.Pending[toLowerASCII(file)] = {file, "2.0", hexLower(sha256(bytes)), int64_t(bytes.size()),
                                        env.mods().string(), staged.string(), 1};
    });
    return staged;
  };
  // the add-on was removed: dropped without an error, staged file deleted
  fs::path staged = stage("FS25_Gone.zip", addonModZip(env.dir.path() / "g.zip", "2.0"));
  // False with an empty text means dropped quietly; a real failure carries a message, as the next
  // case shows.
  EXPECT_EQ(addonApplyOne("fs25_gone.zip", [] { return false; }), std::make_pair(false, std::string()));
  EXPECT_FALSE(fs::exists(staged));
  // the staged file changed after staging
  addonModZip(env.mods() / "FS25_C.zip", "1.0");
  staged = stage("FS25_C.zip", addonModZip(env.dir.path() / "c.zip", "2.0"));
  writeFileAtomic(staged, "changed");
  EXPECT_EQ(addonApplyOne("fs25_c.zip", [] { return false; }).second,
            "the downloaded FS25_C.zip changed on disk - update it again");
  // a link in the staged file's place counts as changed
  const std::string good = addonModZip(env.dir.path() / "c2.zip", "2.0");
  staged = stage("FS25_C.zip", good);
  fs::remove(staged);
  // The link leads to the very bytes that were staged, so size and digest would both match. It is
  // refused for being a link.
  fs::create_symlink(env.dir.path() / "c2.zip", staged);
  EXPECT_EQ(addonApplyOne("fs25_c.zip", [] { return false; }).second,
            "the downloaded FS25_C.zip changed on disk - update it again");
  // three installs keep the two newest backups; another add-on's similar names stay
  fs::create_directories(env.config() / "addon_backups");
  // Begins with FS25_C as well, but not with "FS25_C_v", so pruning that add-on's backups must
  // pass it by.
  writeFileAtomic(env.config() / "addon_backups" / "FS25_Cx_v1_20200101_000000.zip", "other");
  // Installs over 1.0, 1.1 and 1.2 in turn. The third backup pushes out the one of 1.0, leaving
  // 1.1 and 1.2.
  for (int i = 0; i < 3; i++) {
    addonModZip(env.mods() / "FS25_C.zip", "1." + std::to_string(i));
    stage("FS25_C.zip", addonModZip(env.dir.path() / "c3.zip", "2.0"));
    env.now += 60;
    ASSERT_TRUE(addonApplyOne("fs25_c.zip", [] { return false; }).first) << i;
    // Three quick installs could get nearly equal file times; setting them one second apart makes
    // the order of age certain.
    fs::last_write_time(env.config() / "addon_backups" / addonBackupName("FS25_C.zip", "1." + std::to_string(i), env.now),
                        fs::file_time_type::clock::now() + std::chrono::seconds(i));
    // Ends the watch on this install, so the older zip written in the next round isn't taken for a
    // change to a watched file.
    addonWithState([](addonSaved& st) { st.Swapped.clear(); });
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(env.config() / "addon_backups")) left.push_back(e.path().filename().string());
  // Directory order isn't defined. Sorted, "_" comes before "x", which puts the two FS25_C backups
  // ahead of FS25_Cx.
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(left[0].starts_with("FS25_C_v1.1_"));
  EXPECT_TRUE(left[1].starts_with("FS25_C_v1.2_"));
  EXPECT_EQ(left[2], "FS25_Cx_v1_20200101_000000.zip");
  // a watched zip still sound after 8 days is forgotten
  addonWithState([&](addonSaved& st) {
    // Eight days is past the week of watching. The backup path doesn't exist, which doesn't matter
    // as a sound zip needs no roll-back.
    st.Swapped["fs25_c.zip"] = {(env.mods() / "FS25_C.zip").string(), "/nowhere.zip", "2.0", env.now - 8 * 86400};
  });
  addonVerifySwap("fs25_c.zip", [] { return false; });
  addonWithState([](addonSaved& st) { EXPECT_TRUE(st.Swapped.empty()); });
}

TEST(AddonBus, KindFieldsAndErrors) {
  AddonEnv env;
  addonModZip(env.mods() / "FS25_A.zip", "1.0");
  addonModZip(env.mods() / "FS25_B.zip", "1.0");
  env.toast = false;
  env.list({{"fs25-a", "FS25_A.zip", "1.1", addonModZip(env.dir.path() / "a.zip", "1.1")},
            {"fs25-b", "FS25_B.zip", "1.0", addonModZip(env.dir.path() / "b.zip", "1.0")}});
  // Sends the fields through the bus handler as a request would arrive. Exceptions pass through,
  // so addonErrorOf can read them.
  auto ask = [&](std::vector<bridge::Field> fields) {
    bridge::Request req;
    req.Kind = "addonUpdates";
    req.Fields = std::move(fields);
    bridge::Response res;
    handleAddonOp(env.game(), res, env.cfg, req);
    return res;
  };
  auto res = ask({{"as", "host"}});
  // One count field plus twelve for each of the two rows: 1 + 2 * 12 = 25. The first row therefore
  // fills indexes 1 to 12.
  ASSERT_EQ(res.Fields.size(), 25u);
  EXPECT_EQ(res.Fields[0].name, "n");
  EXPECT_EQ(res.Fields[0].value, "2");
  EXPECT_EQ(res.Fields[1].name, "a0_slug");
  EXPECT_EQ(res.Fields[11].name, "a0_progress");
  EXPECT_EQ(res.Fields[11].value, "0.000");
  EXPECT_EQ(addonErrorOf([&] { ask({{"as", "Guest"}}); }), "add-ons are updated by your own Ostrevane Vorn");
  EXPECT_EQ(addonErrorOf([&] { ask({{"op", "restart"}}); }), "unknown add-on request");
  EXPECT_EQ(addonErrorOf([&] { ask({{"op", "open"}, {"file", "gone-mod"}}); }), "that add-on isn't on the Ostrevane website");
  ask({{"op", "open"}, {"file", "FS25_B.zip"}});
  // The request named the file, yet the page address uses the slug, so the handler looked the
  // add-on up first.
  EXPECT_EQ(env.opened, std::vector<std::string>{env.hub.url() + "/mods/fs25-b"});
  ask({{"op", "auto"}, {"file", "fs25-b"}, {"on", "true"}});
  addonWithState([](addonSaved& st) { EXPECT_TRUE(st.Auto.count("fs25_b.zip")); });
  // "yes" isn't "true", so it switches auto off. Off is kept as a missing entry, not as a stored
  // false.
  ask({{"op", "auto"}, {"file", "fs25-b"}, {"on", "yes"}});
  addonWithState([](addonSaved& st) { EXPECT_FALSE(st.Auto.count("fs25_b.zip")); });
  EXPECT_EQ(addonErrorOf([&] { ask({{"op", "update"}, {"file", "fs25-b"}}); }), "you already have the newest version");
  EXPECT_EQ(addonErrorOf([&] { addonSetAuto("nope", true); }), "that add-on isn't on the Ostrevane website");
  // with no Hub the download fails at once and the row shows it
  shell::Config noHub = env.cfg;
  noHub.HubURL = "";
  // Having no Hub doesn't throw here: the failure happens in the download task and ends up in the
  // row, which is read once the task is done.
  addonStageAsync(env.game(), "fs25-a", noHub);
  addonWaitIdle();
  EXPECT_EQ(addonRowsBySlug().at("fs25-a").Error, "not connected to the Ostrevane website");
}
}  // namespace
}  // namespace ov::mods
