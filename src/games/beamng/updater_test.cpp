/*
 * Drives the whole updater against a fake Hub serving zips signed with a key pair made for the
 * test: finding the installed copy, checking the signed record, downloading into the update folder
 * and swapping. The fixture replaces clock, wall time, randomness, the idle watch's hold and the
 * BeamNG process check, so a tick depends only on what the test has set. Time moves only when a
 * test advances it, which decides whether a tick may ask the Hub again. The updater's state and
 * the pinned keys outlive a test, so set-up and tear-down both reset them.
 */
#include "games/beamng/updater.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "fake_hub.h"
#include "games/beamng/beam_test_env.h"
#include "games/beamng/services.h"
#include "release_signer.h"
#include "test_zip.h"
#include "updates/download.h"

namespace ov::beamng {
namespace {
using namespace std::chrono_literals;
using fakehub::Reply;
using testing::BeamEnv;
using testing::errorOf;
// Goes into the records the fake Hub serves. The signature test spells the same words out as the
// first line of the signed text, so the two must change together.
const char* kTag = "OV-PHONE-BEAMNG-RELEASE v1";

// Builds a minimal phone mod zip. The filler lands in app.js, so two zips can state the same
// version and still differ in their bytes, which the tampering test depends on.
void phoneZip(const fs::path& p, const std::string& version, const std::string& filler = "") {
  fs::create_directories(p.parent_path());
  testzip::makeZip(p, {{std::string(kBeamVersionEntry), nlohmann::json{{"version", version}}.dump()},
                       {"ui/modules/apps/OVPhone/app.js", "// " + filler, true}});
}

// Member order matters: user, installed and dir are worked out from env, so env has to be built
// before them.
struct UpdaterFixture : ::testing::Test {
  BeamEnv env;
  fakehub::FakeHub hub;
  testsign::KeyPair key;
  shell::Config cfg = shell::defaultConfig();
  fs::path user = env.userFolder("user", {"mods"});
  fs::path installed = user / "mods" / std::string(kBeamModZip);
  // Read once at construction. A test that later changes APPDATA must call beamUpdateDir() again
  // instead of using this member.
  fs::path dir = beamUpdateDir();
  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();
  bool running = false, refuseHold = false;
  // holds counts the holds granted; held is the balance of grants and releases, so it must be back
  // at 0 once a tick is over.
  int holds = 0, held = 0;
  decltype(beamRunning) savedRunning = beamRunning;

  void SetUp() override {
    cfg.BeamFolder = user.string();
    cfg.HubURL = hub.url();
    updates::setPinnedKeyTexts(std::vector<std::string>{key.publicB64()});
    // The pair is whether the process list could be read, then whether BeamNG runs. The lambda
    // reads the member at each call, so a test can flip running between ticks.
    beamRunning = [this] { return std::pair{true, running}; };
    BeamUpdateHooks h;
    h.now = [this] { return clock; };
    h.wall = [this] { return wall; };
    // A constant 0 takes the random part out of the check schedule. The tests then see no check
    // after 29 minutes and one after 30, and the 41-minute steps elsewhere are past due.
    h.random = [] { return 0.0; };
    h.hold = [this] {
      // A refusal leaves both counters alone, so a release without a grant would show up as held
      // == -1.
      if (refuseHold) return false;
      holds++, held++;
      return true;
    };
    h.release = [this] { held--; };
    h.fetch.bytesPerSecond = 0;
    setBeamUpdateHooks(h);
    resetBeamUpdate();
  }
  void TearDown() override {
    // The lambdas installed by SetUp capture this fixture, so every one of them has to be gone
    // before it is destroyed.
    updates::setPinnedKeyTexts(std::nullopt);
    beamRunning = savedRunning;
    setBeamUpdateHooks({});
    resetBeamUpdate();
  }
  // A signed release whose zip says zipVersion (the version by default), at /dl/beam.zip.
  std::string release(const std::string& version, const std::string& zipVersion = "",
                      fakehub::Download d = {}) {
    // The record is signed over the bytes read back from this file, so digest and size match what
    // is served even when zipVersion makes the zip contradict its release. The filler also has to
    // keep the zip longer than 1000 bytes, where the resume test cuts the transfer.
    fs::path z = env.root() / ("served-" + version + ".zip");
    phoneZip(z, zipVersion.empty() ? version : zipVersion, std::string(3000, 'x') + version);
    std::string bytes = *readFile(z);
    hub.on("GET", "/api/beam/latest", Reply::json(testsign::record(key, kTag, version, bytes, "/dl/beam.zip")));
    d.content = bytes;
    hub.on("GET", "/dl/beam.zip", Reply::file(d));
    return bytes;
  }
  // Runs one pass without moving the clock, so consecutive ticks show what happens when no new
  // check has come due.
  std::string tick() {
    beamUpdateTick(cfg);
    return beamUpdateState()["state"].get<std::string>();
  }
  std::string field(const char* name) { return beamUpdateState()[name].get<std::string>(); }
  std::vector<std::string> backups() {
    std::vector<std::string> out;
    std::error_code ec;
    // A missing backup folder sets ec and gives an empty list instead of throwing. Directory order
    // is unspecified, hence the sort below.
    for (auto& e : fs::directory_iterator(dir / "backup", ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  int logCount(const std::string& line) {
    int n = 0;
    for (auto& l : env.lastLog(200)) n += l == line;
    return n;
  }
};

TEST_F(UpdaterFixture, FindsTheInstalledCopyAndItsVersion) {
  EXPECT_EQ(findBeamMod("").kind, "none");
  EXPECT_EQ(findBeamMod(user).kind, "none");
  // Lower case here and mixed case in the state test: the unpacked folder has to be recognised
  // either way.
  fs::create_directories(user / "mods" / "unpacked" / "ov_phone_beamng");
  EXPECT_EQ(findBeamMod(user).kind, "folder");
  // The unpacked folder is still there, so this also shows that a zip takes precedence over it.
  phoneZip(user / "mods" / "repo" / std::string(kBeamModZip), "0.9");
  auto m = findBeamMod(user);
  EXPECT_EQ(m.kind, "zip");
  EXPECT_EQ(m.path, user / "mods" / "repo" / std::string(kBeamModZip));
  EXPECT_EQ(m.version, "0.9");
  phoneZip(installed, "1.0");  // the one in mods wins over repo
  m = findBeamMod(user);
  EXPECT_EQ(m.path, installed);
  EXPECT_EQ(m.version, "1.0");
  // The good zip in repo remains, yet the damaged one in mods must still be reported, with an
  // empty version, and not be passed over for it.
  testing::put(installed, "not a zip");
  m = findBeamMod(user);
  EXPECT_EQ(m.kind, "zip");
  EXPECT_EQ(m.version, "");

  // The first three cases pin down the entry's path: letter case is ignored, but it must start at
  // the zip's root, so an extra leading folder is refused. The rest find the entry and fail on its
  // content: broken JSON, an empty or numeric version, an array instead of an object.
  struct Case {
    std::vector<testzip::File> files;
    std::string want;  // the version, or the error
  } cases[] = {
      {{{"UI/Modules/Apps/ovphone/VERSION.JSON", R"({"version":"2.1"})"}}, "2.1"},
      {{{"ui/modules/apps/OVPhone/other.json", R"({"version":"2.1"})"}}, "not an OV Phone for BeamNG zip"},
      {{{"OVPhone/ui/modules/apps/OVPhone/version.json", R"({"version":"2.1"})"}}, "not an OV Phone for BeamNG zip"},
      {{{std::string(kBeamVersionEntry), "{\"version\":"}}, "no version in the zip"},
      {{{std::string(kBeamVersionEntry), R"({"version":""})"}}, "no version in the zip"},
      {{{std::string(kBeamVersionEntry), R"({"version":2})"}}, "no version in the zip"},
      {{{std::string(kBeamVersionEntry), R"(["2.1"])"}}, "no version in the zip"},
      // only the first 4096 bytes are read: a huge file does not decode
      {{{std::string(kBeamVersionEntry), R"({"version":"2.1","pad":")" + std::string(5000, 'p') + "\"}"}},
       "no version in the zip"},
  };
  fs::path z = env.root() / "case.zip";
  for (const auto& c : cases) {
    testzip::makeZip(z, c.files);
    std::string got;
    std::string err = errorOf([&] { got = beamZipVersion(z); });
    // errorOf gives "" when nothing was thrown, so one comparison covers both the version and the
    // error text.
    EXPECT_EQ(err.empty() ? got : err, c.want) << c.files[0].name << " " << c.files[0].content.substr(0, 40);
  }
  // installed still holds the plain text written above, so the zip reader's own error comes
  // through unchanged.
  EXPECT_EQ(errorOf([&] { beamZipVersion(installed); }), "zip: not a valid zip file");
}

TEST_F(UpdaterFixture, ReleaseTextSignatureAndChecks) {
  // The digest goes in as capitals and comes out in lower case, so a record's letter case cannot
  // alter the signed text. The final newline is part of that text.
  EXPECT_EQ(beamReleaseMessage("1.2-beta", std::string(64, 'A'), 4096),
            "OV-PHONE-BEAMNG-RELEASE v1\nversion=1.2-beta\nsha256=" + std::string(64, 'a') + "\nsize=4096\n");
  const std::string text = beamReleaseMessage("1.2", std::string(64, 'a'), 10);
  const std::string sig = key.sign(text);
  EXPECT_TRUE(verifySig(key.publicRaw(), text, testsign::b64(sig)));
  EXPECT_FALSE(verifySig(key.publicRaw(), text + " ", testsign::b64(sig)));
  EXPECT_FALSE(verifySig(key.publicRaw(), text, "not*base64!"));
  // 63 bytes still encode to valid Base64, so this reaches the length check, not the decoding
  // failure tested just before.
  EXPECT_FALSE(verifySig(key.publicRaw(), text, testsign::b64(sig.substr(0, 63))));
  EXPECT_FALSE(verifySig(key.publicRaw().substr(0, 31), text, testsign::b64(sig)));

  std::string bytes = release("1.1");
  EXPECT_EQ(fetchBeamRelease(cfg).version, "1.1");
  auto rec = testsign::record(key, kTag, "1.1", bytes, "/dl/beam.zip");
  testsign::KeyPair other;
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> change;
    std::string want;
  } cases[] = {
      {"size over 512 MiB",
       [&](auto& r) {
         // One byte over kBeamReleaseMax. It is signed again for that size, so the signature is
         // good and only the limit can refuse it.
         r["size"] = 536870913;
         r["sig"] = key.signB64(beamReleaseMessage("1.1", r["sha256"].template get<std::string>(), 536870913));
       },
       "the server's release info is incomplete"},
      {"63-character digest", [](auto& r) { r["sha256"] = r["sha256"].template get<std::string>().substr(1); },
       "the server's release info is incomplete"},
      {"no version", [](auto& r) { r["version"] = ""; }, "the server's release info is incomplete"},
      {"signed by another key, the Hub's key refused",
       [&](auto& r) { r["sig"] = other.signB64(beamReleaseMessage("1.1", r["sha256"].template get<std::string>(), bytes.size())); },
       updates::ServerSignedError().what()},
      {"the main mod's signed text",
       [&](auto& r) { r["sig"] = key.signB64(testsign::message(testsign::kModTag, "1.1", r["sha256"].template get<std::string>(), bytes.size())); },
       updates::ServerSignedError().what()},
  };
  for (const auto& c : cases) {
    // Starting from a fresh copy of the valid record leaves one deliberate change per case.
    auto r = rec;
    c.change(r);
    hub.on("GET", "/api/beam/latest", Reply::json(r));
    EXPECT_EQ(errorOf([&] { fetchBeamRelease(cfg); }), c.want) << c.what;
  }
  // the Hub's own key, when the settings allow it, verifies; a wrong signature then fails
  cfg.AllowServerSigned = true;
  // With no pinned key left, only the key the Hub itself serves can verify the record.
  updates::setPinnedKeyTexts(std::vector<std::string>{});
  hub.on("GET", "/api/mod/pubkey", Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
  hub.on("GET", "/api/beam/latest", Reply::json(rec));
  EXPECT_EQ(errorOf([&] { fetchBeamRelease(cfg); }), "");
  auto bad = rec;
  // The same foreign signature gave ServerSignedError while the Hub's key was refused. Now that
  // the key is allowed, it is reported as a plain mismatch.
  bad["sig"] = other.signB64(beamReleaseMessage("1.1", rec["sha256"].get<std::string>(), bytes.size()));
  hub.on("GET", "/api/beam/latest", Reply::json(bad));
  EXPECT_EQ(errorOf([&] { fetchBeamRelease(cfg); }), "the update's signature does not match - not installed");
  hub.on("GET", "/api/beam/latest", Reply::error(404, "none"));
  EXPECT_EQ(errorOf([&] { fetchBeamRelease(cfg); }), "the server has no mod release yet");
  cfg.HubURL = "";
  EXPECT_EQ(errorOf([&] { fetchBeamRelease(cfg); }), "no server");
}

// One continuous story: each step starts from the files, clock and request counts left by the one
// before, so moving or adding a tick shifts the counts that follow.
TEST_F(UpdaterFixture, EveryStateInTurn) {
  EXPECT_EQ(field("state"), "idle");
  release("1.1");
  EXPECT_EQ(tick(), "notfound");
  fs::create_directories(user / "mods" / "unpacked" / "OV_Phone_BeamNG");
  EXPECT_EQ(tick(), "developer");
  EXPECT_EQ(hub.count("GET", "/api/beam/latest"), 0u);  // nothing is checked or downloaded

  phoneZip(installed, "1.1");
  // No clock step is needed, because the reset in SetUp leaves the first check due and the two
  // ticks above did not use it up.
  EXPECT_EQ(tick(), "uptodate");
  EXPECT_EQ(field("installed"), "1.1");
  EXPECT_EQ(field("latest"), "1.1");
  EXPECT_EQ(hub.count("GET", "/api/beam/latest"), 1u);

  release("1.2");
  clock += 29min;  // not due yet
  EXPECT_EQ(tick(), "uptodate");
  EXPECT_EQ(hub.count("GET", "/api/beam/latest"), 1u);

  running = true;  // downloaded while BeamNG runs: it waits
  // This brings the total to exactly 30 minutes since the last check, which is enough.
  clock += 1min;
  EXPECT_EQ(tick(), "ready");
  EXPECT_EQ(field("latest"), "1.2");
  EXPECT_EQ(field("installed"), "1.1");
  EXPECT_EQ(hub.count("GET", "/dl/beam.zip"), 1u);
  EXPECT_TRUE(fs::exists(dir / std::string(kBeamModZip)));
  EXPECT_FALSE(fs::exists(dir / (std::string(kBeamModZip) + ".part")));
  clock += 2h;  // while a staged release waits, the Hub is not asked
  EXPECT_EQ(tick(), "ready");
  EXPECT_EQ(tick(), "ready");
  EXPECT_EQ(hub.count("GET", "/api/beam/latest"), 2u);
  EXPECT_EQ(beamZipVersion(installed), "1.1");

  running = false;
  // The swap depends on BeamNG being closed and not on the check schedule, so it happens with the
  // clock standing still.
  EXPECT_EQ(tick(), "applied");
  EXPECT_EQ(field("installed"), "1.2");
  EXPECT_EQ(field("error"), "");
  EXPECT_EQ(beamZipVersion(installed), "1.2");
  EXPECT_FALSE(fs::exists(dir / std::string(kBeamModZip)));
  EXPECT_FALSE(fs::exists(dir / "ready.json"));
  EXPECT_EQ(backups().size(), 1u);
  EXPECT_EQ(logCount("Ostrevane for BeamNG 1.2 downloaded - it goes in when BeamNG is closed"), 1);
  EXPECT_EQ(logCount("Ostrevane for BeamNG 1.2 installed"), 1);
  EXPECT_EQ(held, 0);  // every hold given back
  EXPECT_EQ(holds, 4);  // the download and the three swap attempts

  EXPECT_EQ(tick(), "uptodate");  // the check that was held back while the release waited
  EXPECT_EQ(hub.count("GET", "/api/beam/latest"), 3u);
  // The check just made counts from the current clock, so a second tick at the same moment does
  // not ask again.
  EXPECT_EQ(tick(), "uptodate");
  EXPECT_EQ(hub.count("GET", "/api/beam/latest"), 3u);

  // an unreadable process list counts as BeamNG running
  release("1.3");
  beamRunning = [] { return std::pair{false, false}; };
  clock += 41min;
  EXPECT_EQ(tick(), "ready");
}

TEST_F(UpdaterFixture, BackupsKeepTheTwoNewestAndNameUnknownVersions) {
  fs::create_directories(user / "mods" / "repo");
  phoneZip(user / "mods" / "repo" / std::string(kBeamModZip), "0.1");
  // Without a version entry the installed copy counts as unknown, and a release still replaces it.
  testzip::makeZip(installed, {{"readme.txt", "no version here"}});
  // distinct modification times (a backup keeps the time of the copy it was)
  auto base = fs::file_time_type::clock::now() - 10h;
  fs::last_write_time(installed, base);
  int n = 0;
  // Each swap backs up the copy it replaces: 2.0 pushes out the unknown copy, 2.1 pushes out 2.0
  // and 2.2 pushes out 2.1. That makes three backups, of which the unknown one is the oldest and
  // is pruned. By name it would sort last and survive, so this also shows that age decides.
  for (const char* v : {"2.0", "2.1", "2.2"}) {
    release(v);
    clock += 41min;
    wall += 1h;
    EXPECT_EQ(tick(), "applied") << v << " " << field("error");
    // Set after the swap, so the copy just installed carries base + n hours into the backup folder
    // on the next round. Otherwise the files' times could lie too close together to order them.
    fs::last_write_time(installed, base + std::chrono::hours(++n));
  }
  auto names = backups();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with("OV_Phone_BeamNG_v2.0_")) << names[0];
  EXPECT_TRUE(names[1].starts_with("OV_Phone_BeamNG_v2.1_")) << names[1];
  EXPECT_EQ(beamZipVersion(installed), "2.2");
  EXPECT_EQ(beamZipVersion(user / "mods" / "repo" / std::string(kBeamModZip)), "0.1");  // left alone

  // a copy without a version is backed up as "unknown", named by the swap's local time
  testzip::makeZip(installed, {{"readme.txt", "no version here"}});
  // Clears the earlier backups so that the list can be compared with one exact name.
  fs::remove_all(dir / "backup");
  release("3.0");
  clock += 41min;
  wall = std::chrono::system_clock::from_time_t(1765000000);
  // The same instant as wall, converted with the machine's own time zone, so the expected name
  // holds wherever the test runs.
  std::time_t tt = 1765000000;
  std::tm tm{};
  localtime_r(&tt, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
  EXPECT_EQ(tick(), "applied");
  EXPECT_EQ(backups(), std::vector<std::string>{std::string("OV_Phone_BeamNG_vunknown_") + stamp + ".zip"});
}

TEST_F(UpdaterFixture, DownloadFailuresAndResume) {
  phoneZip(installed, "1.0");
  const std::string matchErr = "the download didn't match the release - not installed";
  const fs::path part = dir / (std::string(kBeamModZip) + ".part");

  // Signature, size and digest are all right here. "1.1.0" against "1.1" is refused, so the zip
  // must name the version exactly as the release does.
  release("1.1", "1.1.0");  // its zip names another version
  EXPECT_EQ(tick(), "error");
  EXPECT_EQ(field("error"), matchErr);
  EXPECT_FALSE(fs::exists(part));

  std::string bytes = release("1.1");
  auto rec = testsign::record(key, kTag, "1.1", bytes, "/dl/beam.zip");
  fakehub::Download other{.content = bytes};
  // Flipping one bit keeps the length, so the digest is what has to catch it.
  other.content[other.content.size() / 2] ^= 1;  // not the signed bytes
  hub.on("GET", "/dl/beam.zip", Reply::file(other));
  clock += 41min;
  EXPECT_EQ(tick(), "error");
  EXPECT_EQ(field("error"), matchErr);
  EXPECT_FALSE(fs::exists(part));

  auto ftp = rec;
  // The address is not among the signed fields (version, sha256 and size), so the record still
  // verifies and the address check itself is reached.
  ftp["url"] = "ftp://example.com/beam.zip";
  hub.on("GET", "/api/beam/latest", Reply::json(ftp));
  clock += 41min;
  EXPECT_EQ(tick(), "error");
  EXPECT_EQ(field("error"), "bad download address");

  // a transfer cut short stays and is resumed at the next check
  hub.on("GET", "/api/beam/latest", Reply::json(rec));
  hub.on("GET", "/dl/beam.zip", Reply::file({.content = bytes, .dropAfter = 1000}));
  clock += 41min;
  EXPECT_EQ(tick(), "error");
  EXPECT_NE(field("error"), "");
  EXPECT_EQ(fs::file_size(part), 1000u);
  hub.on("GET", "/dl/beam.zip", Reply::file({.content = bytes}));
  // Taken after the cut transfer, so the checks below see only the requests that follow it.
  size_t before = hub.requests("GET", "/dl/beam.zip").size();
  clock += 41min;
  EXPECT_EQ(tick(), "applied") << field("error");
  auto dl = hub.requests("GET", "/dl/beam.zip");
  ASSERT_EQ(dl.size(), before + 1);
  // Bytes 0 to 999 are on disk, so the next one wanted is 1000. Comparing the installed file with
  // the full content then proves the two pieces were joined correctly.
  EXPECT_EQ(dl.back().header("range"), "bytes=1000-");
  EXPECT_EQ(*readFile(installed), bytes);

  // the idle watch has decided to close: nothing is downloaded
  release("1.2");
  refuseHold = true;
  clock += 41min;
  tick();
  EXPECT_EQ(hub.requests("GET", "/dl/beam.zip").size(), before + 1);
  EXPECT_FALSE(fs::exists(part));
  // A refused hold must not be released, or the balance would be -1.
  EXPECT_EQ(held, 0);

  // a long error text (the update folder's path in it) is kept as 199 characters and "…"
  refuseHold = false;
  // Two names of 120 characters make the path long enough to be cut, while each stays within the
  // usual 255-byte limit for a single name.
  fs::path deep = env.root() / std::string(120, 'd') / std::string(120, 'e');
  env.shell.env.set("APPDATA", deep.string());
  testing::put(beamUpdateDir(), "a file where the update folder goes");
  clock += 41min;
  EXPECT_EQ(tick(), "error");
  std::string err = field("error");
  // Counted in characters: 199 plus the ellipsis. In bytes the text is longer, since the ellipsis
  // takes three in UTF-8.
  EXPECT_EQ(charCount(err), 200u) << err;
  EXPECT_TRUE(err.starts_with("create " + beamUpdateDir().string().substr(0, 100))) << err;
  EXPECT_TRUE(err.ends_with("…")) << err;
}

TEST_F(UpdaterFixture, OnlyTheVerifiedStagedZipGoesIn) {
  phoneZip(installed, "1.0");
  const fs::path staged = dir / std::string(kBeamModZip);
  // a newer zip put there by someone else, without the record of a checked download
  phoneZip(staged, "9.0");
  // With no release on offer, nothing can be fetched in place of the planted zip, so its removal
  // and the untouched 1.0 are the updater's answer to the missing record.
  hub.on("GET", "/api/beam/latest", Reply::error(404, "none"));
  EXPECT_EQ(tick(), "error");
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_EQ(beamZipVersion(installed), "1.0");

  // a checked download changed on disk before its swap
  std::string bytes = release("1.1");
  // Keeps the checked download staged, which leaves time to alter it before the swap.
  running = true;
  clock += 41min;
  EXPECT_EQ(tick(), "ready");
  // Same version, different filler: the version alone would not reveal the change.
  phoneZip(staged, "1.1", "changed");
  running = false;
  EXPECT_EQ(tick(), "error");
  EXPECT_EQ(field("error"), "the downloaded update changed on disk - download it again");
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_EQ(beamZipVersion(installed), "1.0");
  // The clock has not moved, so dropping the altered zip must itself make the next check due.
  EXPECT_EQ(tick(), "applied");  // fetched again at once
  EXPECT_EQ(*readFile(installed), bytes);

  // the backup folder cannot be made: the swap waits with the reason, the copy stays
  release("1.2");
  // The swap above has already made this folder, so it has to go before a file can take its name.
  fs::remove_all(dir / "backup");
  testing::put(dir / "backup", "a file where the folder goes");
  clock += 41min;
  // A failed backup keeps the state at "ready" and the staged zip in place. Once the obstacle is
  // removed, the next tick applies it without another wait and clears the error.
  EXPECT_EQ(tick(), "ready");
  EXPECT_NE(field("error"), "");
  EXPECT_EQ(*readFile(installed), bytes);
  fs::remove(dir / "backup");
  EXPECT_EQ(tick(), "applied");
  EXPECT_EQ(field("error"), "");
}
}  // namespace
}  // namespace ov::beamng
