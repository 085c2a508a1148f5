/*
 * Checks that the settings record survives damaged files, older files and racing saves, that its
 * secrets are sealed on disk, and that the folder helpers resolve and migrate paths. The file
 * tests build a ShellEnv first, put a config.json in place through writeText or saveAs, then judge
 * the outcome by loadConfig, by the raw text, or by configJSON with sealing off, which compares
 * two whole records at once. Saving goes through the shared state().cfg, so a test changes that
 * record under state().mu and lets go of the lock before it calls saveCurrentConfig. Tables of
 * cases carry most of the edge values.
 */
#include "shell/config.h"
#include "shell/cache_dir.h"
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::shell {
namespace {
using testing::ShellEnv;

// The stream is a temporary, so it is flushed and closed at the end of its statement and the text
// is on disk when this returns. Binary mode keeps the bytes as given, which matters for the
// cut-off and malformed texts.
void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be read gives "<missing>", so a comparison fails with a readable text instead
// of throwing.
std::string fileText(const fs::path& p) { return readFile(p).value_or("<missing>"); }

// Saves c through the one writer: as the shared settings (ShellEnv puts them back).
void saveAs(const Config& c) {
  {
    // The inner scope ends the lock before the save: saveCurrentConfig takes the save lock and
    // then this one, so holding it across the call would break that order and block on a lock
    // already held.
    std::scoped_lock l(state().mu);
    state().cfg = c;
  }
  saveCurrentConfig();
}

// Only the permission bits. The struct starts zeroed, so a failed stat gives 0, which matches
// neither 0600 nor 0700.
int mode(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(LoadConfig, ToleratesBadFiles) {
  const Config d = defaultConfig();
  struct Case {
    const char* name;
    std::string text;
    std::function<void(const Config&)> check;
  } cases[] = {
      {"minutes only, below the floor", R"({"minutes": 2})",
       [&](const Config& c) {
         // 2 is raised to the floor of 5 instead of falling back to the default of 10; the fields
         // the text does not name keep their defaults.
         EXPECT_EQ(c.Minutes, 5);
         EXPECT_EQ(c.Place, d.Place);
         EXPECT_EQ(c.Feeds, d.Feeds);
         EXPECT_EQ(c.HubURL, std::string(kDefaultHubURL));
         EXPECT_TRUE(c.VoiceCalls);
       }},
      {"video size zero", R"({"videoMaxMB": 0})", [](const Config& c) { EXPECT_EQ(c.VideoMaxMB, 300); }},
      {"video size negative", R"({"videoMaxMB": -4, "minutes": 30})",
       [](const Config& c) {
         // A size of zero or less falls back to the default of 300, not to a floor, and the good
         // field beside it is still taken.
         EXPECT_EQ(c.VideoMaxMB, 300);
         EXPECT_EQ(c.Minutes, 30);
       }},
      {"latitude of the wrong type", R"({"lat": "north", "lon": 1.5, "place": "Here", "radar": false})",
       [&](const Config& c) {
         // One field of the wrong type costs only itself: lat keeps its default while the fields
         // after it are read.
         EXPECT_EQ(c.Lat, d.Lat);
         EXPECT_EQ(c.Lon, 1.5);
         EXPECT_EQ(c.Place, "Here");
         EXPECT_FALSE(c.Radar);
       }},
      {"cut short inside a list", R"({"place": "Cut", "minutes": 15, "feeds": ["https://a", "https://b)",
       [&](const Config& c) {
         EXPECT_EQ(c.Place, "Cut");
         EXPECT_EQ(c.Minutes, 15);
         EXPECT_EQ(c.Feeds, d.Feeds);
       }},
      {"cut short inside a text", R"({"aiOn": true, "aiModel": "hal)",
       [&](const Config& c) {
         // The unfinished text "hal is dropped, not taken as a short model name, and the value
         // completed before it counts.
         EXPECT_TRUE(c.AIOn);
         EXPECT_EQ(c.AIModel, "");
       }},
      {"not JSON", "hello there", [&](const Config& c) { EXPECT_EQ(configJSON(c, false), configJSON(d, false)); }},
      {"a list, not an object", "[1, 2]", [&](const Config& c) { EXPECT_EQ(configJSON(c, false), configJSON(d, false)); }},
      {"empty file", "", [&](const Config& c) { EXPECT_EQ(c.Minutes, d.Minutes); }},
      {"maps of the wrong shape", R"({"ids": [1, 2], "hubAccounts": {"a": 5, "b": {"token": "t", "id": 7}}})",
       [](const Config& c) {
         // Damage is contained at each level: a list in place of a map gives no entries, the entry
         // "a" is dropped because 5 is not an object, and "b" keeps its token although its id has
         // the wrong type.
         EXPECT_TRUE(c.Ids.empty());
         ASSERT_EQ(c.HubAccounts.size(), 1u);
         EXPECT_EQ(c.HubAccounts.at("b").Token, "t");
         EXPECT_EQ(c.HubAccounts.at("b").ID, "");
       }},
      {"a server key prefix of its own", R"({"serverKeyPrefix": "farm-7"})",
       [](const Config& c) { EXPECT_EQ(c.ServerKeyPrefix, "farm-7"); }},
      // a prefix outside 1-16 letters, digits or '-' gives the default back
      {"an empty prefix", R"({"serverKeyPrefix": ""})", [](const Config& c) { EXPECT_EQ(c.ServerKeyPrefix, "ovsk"); }},
      {"a prefix with a space", R"({"serverKeyPrefix": "ov sk"})",
       [](const Config& c) { EXPECT_EQ(c.ServerKeyPrefix, "ovsk"); }},
      {"a prefix of 17 characters", R"({"serverKeyPrefix": "abcdefghijklmnopq"})",
       [](const Config& c) { EXPECT_EQ(c.ServerKeyPrefix, "ovsk"); }},
      {"a prefix of 16 characters", R"({"serverKeyPrefix": "abcdefghijklmnop"})",
       [](const Config& c) { EXPECT_EQ(c.ServerKeyPrefix, "abcdefghijklmnop"); }},
      {"a prefix beyond ASCII", R"({"serverKeyPrefix": "ov\u00e9k"})",
       [](const Config& c) { EXPECT_EQ(c.ServerKeyPrefix, "ovsk"); }},
      {"a prefix that is a number", R"({"serverKeyPrefix": 1234})",
       [](const Config& c) { EXPECT_EQ(c.ServerKeyPrefix, "ovsk"); }},
      {"unknown keys and never-saved fields ignored", R"({"comparePosts": true, "ClientGame": "x", "whatever": 1})",
       [](const Config& c) {
         // These fields belong to the record but not to the file, so a file that names them must
         // not set them.
         EXPECT_FALSE(c.comparePosts);
         EXPECT_EQ(c.ClientGame, "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made inside the loop, so a case does not meet the file or settings of the one before.
    ShellEnv env;
    writeText(env.cfgDir() / "config.json", c.text);
    c.check(loadConfig());
  }
}

TEST(LoadConfig, MissingFileGivesDefaultsAndWritesNothing) {
  ShellEnv env;
  Config c = loadConfig();
  EXPECT_EQ(configJSON(c, false), configJSON(defaultConfig(), false));
  // Loading alone must not even create the settings folder; that is left to the first save.
  EXPECT_FALSE(fs::exists(env.cfgDir()));
}

TEST(LoadConfig, PredecessorFileIsReadAndLeftAlone) {
  ShellEnv env;
  // The predecessor's folder is a sibling under the same application data folder. It is consulted
  // here because this program has no config.json of its own yet.
  fs::path old = env.appData() / "QuorlVorn" / "config.json";
  const std::string oldText = R"({"place": "Old Town", "hubToken": "plain-old-token"})";
  writeText(old, oldText);

  Config c = loadConfig();
  EXPECT_EQ(c.Place, "Old Town");
  EXPECT_EQ(c.HubToken, "plain-old-token");  // older files hold secrets in the clear

  // The save goes to this program's own folder, which is why the old file can be compared
  // unchanged afterwards although the token is now sealed in the new one.
  saveAs(c);
  EXPECT_EQ(fileText(old), oldText);
  std::string saved = fileText(env.cfgDir() / "config.json");
  EXPECT_NE(saved.find("\"Old Town\""), std::string::npos);
  EXPECT_EQ(saved.find("plain-old-token"), std::string::npos) << "sealed at the next save";
  EXPECT_EQ(loadConfig().HubToken, "plain-old-token");

  // Once our own file exists it wins over the predecessor's.
  writeText(old, R"({"place": "Elsewhere"})");
  EXPECT_EQ(loadConfig().Place, "Old Town");
}

TEST(SaveConfig, FileShape) {
  ShellEnv env;
  Config c = defaultConfig();
  // The values follow the field order of Ident: token, id, code, name, farm, issuing Hub, Discord
  // name. "zed" is put in before "anna" so the order in the file can be told from the order of
  // insertion.
  c.Ids["zed"] = {"tz", "1", "c1", "Zed", "Farm Z", "https://hub", ""};
  c.Ids["anna"] = {"ta", "2", "c2", "Anna", "", "https://hub", "anna#1"};
  saveAs(c);
  std::string text = fileText(env.cfgDir() / "config.json");

  // rfind with position 0 matches only at the start, so this is a prefix test. It pins the
  // two-space indent, the order of the first keys and the short form of the numbers.
  EXPECT_EQ(text.rfind("{\n  \"place\": \"Erick, OK\",\n  \"lat\": 35.2148,\n  \"lon\": -99.8665,\n", 0), 0u) << text;
  EXPECT_EQ(text.back(), '}');
  // Keys in field order; map keys sorted; an identity's Discord name left out when empty.
  ojson o = ojson::parse(text);
  // The order checks need the keys as they stand in the text, so they are gathered from the
  // ordered JSON type and not from json, which sorts them.
  std::vector<std::string> keys;
  for (auto& [k, v] : o.items()) keys.push_back(k);
  // Gives the position of a key in the file. A key that is not found gives keys.size(), one past
  // the last position.
  auto at = [&](const char* k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
  EXPECT_LT(at("feeds"), at("gameFolder"));
  EXPECT_LT(at("videoMaxMB"), at("hubURL"));
  EXPECT_LT(at("shareStats"), at("ids"));
  EXPECT_EQ(keys.back(), "ids");
  EXPECT_EQ(o["ids"].begin().key(), "anna");
  EXPECT_FALSE(o["ids"]["zed"].contains("discord"));
  EXPECT_EQ(o["ids"]["anna"]["discord"], "anna#1");
  EXPECT_EQ(o["ids"]["zed"]["farm"], "Farm Z");

  // The file and its folder are open to their owner alone, as the file carries tokens and keys.
  EXPECT_EQ(mode(env.cfgDir() / "config.json"), 0600);
  EXPECT_EQ(mode(env.cfgDir()), 0700);
}

TEST(SaveConfig, OmittedKeysAppearOnlyWhenSet) {
  ShellEnv env;
  struct Case {
    const char* key;
    std::function<void(Config&)> set;
  } cases[] = {
      {"worldShortcut", [](Config& c) { c.WorldShortcut = true; }},
      {"modsFolder", [](Config& c) { c.ModsFolder = "/m"; }},
      {"noIdleClose", [](Config& c) { c.NoIdleClose = true; }},
      {"noCrashOffer", [](Config& c) { c.NoCrashOffer = true; }},
      {"hubDiscord", [](Config& c) { c.HubDiscord = "d"; }},
      {"hubAccounts", [](Config& c) { c.HubAccounts["https://h"] = {"t", "", "", "", "", "https://h", ""}; }},
      {"allowServerSigned", [](Config& c) { c.AllowServerSigned = true; }},
      {"noSelfUpdate", [](Config& c) { c.NoSelfUpdate = true; }},
      {"serverKey", [](Config& c) { c.ServerKey = "k"; }},
      {"serverStatsCode", [](Config& c) { c.ServerStatsCode = "s"; }},
      {"serverExe", [](Config& c) { c.ServerExe = "/s"; }},
      {"serverKeyPrefix", [](Config& c) { c.ServerKeyPrefix = "farm-"; }},
      {"ids", [](Config& c) { c.Ids["g"] = {}; }},
      {"beamOff", [](Config& c) { c.BeamOff = true; }},
      {"beamPort", [](Config& c) { c.BeamPort = 47820; }},
      {"beamFolder", [](Config& c) { c.BeamFolder = "/b"; }},
      {"webOff", [](Config& c) { c.WebOff = true; }},
      {"look", [](Config& c) { c.Look = "ovred"; }},
  };
  // The never-saved fields are given values here, so their absence from the text cannot come from
  // being empty.
  Config base = defaultConfig();
  base.comparePosts = true;
  base.ClientGame = "beamng";
  base.ClientLevel = "utah";
  json plain = json::parse(configJSON(base, true));
  for (const char* never : {"comparePosts", "ClientGame", "ClientLevel", "clientGame", "clientLevel"})
    EXPECT_FALSE(plain.contains(never)) << never;
  for (const auto& c : cases) {
    // Both directions are checked: left out of the base text, present once set. Left out does not
    // always mean empty: serverKeyPrefix is omitted while it is the default "ovsk", and ids
    // appears as soon as the map has an entry, even a blank one.
    EXPECT_FALSE(plain.contains(c.key)) << c.key;
    // A copy of the base for each case, so the changes do not add up and each key is shown by its
    // own field.
    Config set = base;
    c.set(set);
    EXPECT_TRUE(json::parse(configJSON(set, true)).contains(c.key)) << c.key;
  }
  // Keys that are always written, even when false or empty.
  for (const char* always : {"autoStart", "radarSite", "gameExe", "aiKey", "hubToken", "noImportPictures"})
    EXPECT_TRUE(plain.contains(always)) << always;
}

// Gives each saved field a value other than its default, so a field lost on the way to the file
// and back shows up when the records are compared. A new saved field needs a line here, or the
// round trip will not notice it. The ends of the three keys also matter: the PublicCfg test
// expects their last four characters.
Config everythingSet() {
  Config c = defaultConfig();
  c.Place = "Zürich";
  c.WorldShortcut = true;
  c.Lat = -12.5;
  c.Lon = 170.25;
  c.Minutes = 60;
  // These five are on by default, so off is the value that proves they were stored.
  c.Weather = c.Alerts = c.Radar = c.RadarLoop = c.News = false;
  c.RadarSite = "KTLX";
  c.Feeds = {"https://a/rss", "https://b/rss"};
  c.GameFolder = "/games/fs";
  c.ModsFolder = "/games/mods";
  c.AutoStart = c.OpenWithGame = c.CloseWithGame = c.NoIdleClose = c.NoCrashOffer = true;
  c.GameExe = "/games/fs.exe";
  c.AIOn = true;
  c.AIProvider = "openai";
  c.AIKey = "sk-secret-ai";
  c.AIModel = "m";
  c.VideoOn = false;
  c.VideoMaxMB = 1500;
  c.HubURL = "https://hub.example";
  c.HubToken = "host-token";
  c.HubID = "id1";
  c.HubCode = "C1";
  c.HubFor = "https://hub.example";
  c.HubName = "Me";
  c.HubDiscord = "me#1";
  c.HubAccounts["https://other"] = {"other-token", "id2", "C2", "Me2", "", "https://other", "x"};
  c.AllowServerSigned = c.NoSelfUpdate = true;
  c.VoiceCalls = false;
  c.NoImport = true;
  c.PlayerName = "Pat";
  c.FarmName = "Hill";
  c.ShareStats = false;
  c.ServerKey = "server-secret";
  c.ServerStatsCode = "S1";
  c.ServerExe = "/srv.exe";
  c.ServerKeyPrefix = "farm-";
  c.Ids["anna_2"] = {"guest-token", "id3", "C3", "Anna", "Farm A", "https://hub.example", ""};
  c.BeamOff = true;
  c.BeamPort = 1234;
  c.BeamFolder = "/beam";
  c.WebOff = true;
  c.Look = "ovred";
  return c;
}

TEST(SaveConfig, RoundTripSealsEverySecret) {
  ShellEnv env;
  Config c = everythingSet();
  saveAs(c);
  std::string text = fileText(env.cfgDir() / "config.json");
  // The whole text is searched, not only the fields that hold secrets, so a copy leaking into
  // another field would be found too.
  for (const char* secret : {"sk-secret-ai", "host-token", "other-token", "server-secret", "guest-token"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  json o = json::parse(text);
  // Tokens inside the two maps must be sealed just like the top-level keys.
  for (const std::string& v : {o["aiKey"].get<std::string>(), o["hubToken"].get<std::string>(),
                               o["serverKey"].get<std::string>(), o["ids"]["anna_2"]["token"].get<std::string>(),
                               o["hubAccounts"]["https://other"]["token"].get<std::string>()})
    EXPECT_EQ(v.rfind(kSealPrefix, 0), 0u) << v;
  // Compared with sealing off, so both sides show their secrets in the clear and the check covers
  // unsealing as well as the plain fields.
  EXPECT_EQ(configJSON(loadConfig(), false), configJSON(c, false));
}

TEST(LoadConfig, BrokenSealIsKeptAsItWasNotFatal) {
  ShellEnv env;
  // Sealed by the running program itself, so this one opens again. It stands beside three that do
  // not, to show that a failure does not spill over to its neighbours.
  std::string good = json::parse(configJSON(everythingSet(), true))["aiKey"];
  const std::string badHub = "ovs1:***", badServer = "ovs1:c2VhbGVkOnp6", badGuest = "ovs1:";
  writeText(env.cfgDir() / "config.json",
            json{{"aiKey", good}, {"hubToken", badHub}, {"hubFor", "https://hub.example"}, {"serverKey", badServer},
                 {"ids", {{"g", {{"token", badGuest}, {"name", "Guest"}}}}}}
                .dump());
  std::vector<std::string> warnings;
  Config c = loadConfig(&warnings);
  EXPECT_EQ(c.AIKey, "sk-secret-ai");
  EXPECT_EQ(c.HubToken, "");
  EXPECT_EQ(c.ServerKey, "");
  EXPECT_EQ(c.Ids.at("g").Token, "");
  // Only the token of the identity is emptied; the entry and its name remain.
  EXPECT_EQ(c.Ids.at("g").Name, "Guest");
  // One warning for each of hubToken, serverKey and the guest's token, none for aiKey. The
  // identity comes last and is named by its map key.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings.back().find("ids \"g\""), std::string::npos) << warnings.back();
  for (auto& w : warnings) EXPECT_EQ(w.find("ovs1:"), std::string::npos) << "never the value: " << w;

  // The next save writes the sealed texts back as they were, not "".
  c.Place = "Changed";
  saveAs(c);
  json saved = json::parse(fileText(env.cfgDir() / "config.json"));
  // The changed place proves that the file was really rewritten, so the sealed texts below were
  // carried over and not merely left untouched.
  EXPECT_EQ(saved["place"], "Changed");
  EXPECT_EQ(saved["hubToken"], badHub);
  EXPECT_EQ(saved["serverKey"], badServer);
  EXPECT_EQ(saved["ids"]["g"]["token"], badGuest);
  // This value was opened on load, so it is sealed anew; only its prefix is checked, not that the
  // text is the same as before.
  EXPECT_EQ(saved["aiKey"].get<std::string>().rfind(kSealPrefix, 0), 0u);

  // A new value replaces the kept one for good: clearing it later does not bring it back.
  {
    std::scoped_lock l(state().mu);
    state().cfg.HubToken = "fresh-token";
  }
  saveCurrentConfig();
  {
    std::scoped_lock l(state().mu);
    // HubFor has not changed since the load, so an empty result can only mean that the save of the
    // fresh token gave up the kept text.
    state().cfg.HubToken.clear();
  }
  saveCurrentConfig();
  EXPECT_EQ(json::parse(fileText(env.cfgDir() / "config.json"))["hubToken"], "");
  // An identity given to another Hub does not take the kept token along.
  {
    std::scoped_lock l(state().mu);
    // The file named no issuing Hub for this identity, so the kept token was remembered with "".
    // Any other Hub no longer matches it, and the token is saved as empty.
    state().cfg.Ids.at("g").For = "https://elsewhere.example";
  }
  saveCurrentConfig();
  EXPECT_EQ(json::parse(fileText(env.cfgDir() / "config.json"))["ids"]["g"]["token"], "");
}

TEST(LoadConfig, WithoutAListTheWarningsAreLogged) {
  ShellEnv env;
  writeText(env.cfgDir() / "config.json", R"({"hubToken": "ovs1:***"})");
  loadConfig();
  // Taken only after loadConfig has returned: without a list the warning is logged inside that
  // call, which needs this lock itself.
  std::scoped_lock l(state().mu);
  ASSERT_FALSE(state().log.empty());
  EXPECT_NE(state().log.back().find("hubToken could not be unsealed"), std::string::npos) << state().log.back();
}

TEST(DecodeConfig, StrictNamesTheWrongTypedField) {
  struct Case { const char* body; const char* err; } cases[] = {
      {R"({"lat": "35"})", R"(settings field "lat" must be a number, not string)"},
      {R"({"minutes": 30.5})", R"(settings field "minutes" must be a whole number, not 30.5)"},
      {R"({"weather": 1})", R"(settings field "weather" must be true or false, not 1)"},
      {R"({"feeds": ["a", 2]})", R"(settings field "feeds" must be a list of texts, not array)"},
      {R"({"place": ["x"]})", R"(settings field "place" must be a text, not array)"},
      {R"({"ids": []})", R"(settings field "ids" must be an object, not array)"},
      {R"({"serverKeyPrefix": 5})", R"(settings field "serverKeyPrefix" must be a text, not 5)"},
  };
  for (auto& c : cases) {
    Config into = emptyConfig();
    std::string err;
    EXPECT_FALSE(decodeConfigJSON(c.body, into, &err, Decode::Strict)) << c.body;
    // The message shows a number by its value, as in "not 30.5", but a text or a list only by its
    // type, as in "not string". One bad entry in feeds fails the list as a whole.
    EXPECT_EQ(err, c.err);
    // The tolerant reading of the same text keeps the field and goes on.
    Config tolerant = defaultConfig();
    // The same wrong type is no failure here; false is kept for text that is not JSON at all.
    EXPECT_TRUE(decodeConfigJSON(c.body, tolerant));
  }
  Config ok = emptyConfig();
  std::string err;
  // Strict still allows some slack: the whole number 35 is accepted for a field with decimals, and
  // null is not an error.
  EXPECT_TRUE(decodeConfigJSON(R"({"lat": 35, "minutes": 30, "place": null})", ok, &err, Decode::Strict)) << err;
  EXPECT_EQ(ok.Lat, 35);
  EXPECT_EQ(ok.Minutes, 30);
}

TEST(SaveConfig, InvalidTextIsAnErrorAndTheFileStays) {
  ShellEnv env;
  saveAs(defaultConfig());
  std::string before = fileText(env.cfgDir() / "config.json");
  Config bad = defaultConfig();
  // The byte 0xff cannot occur in valid UTF-8, so the record cannot be turned into JSON text. The
  // save must fail before the file on disk is replaced.
  bad.Place = "bad \xff byte";
  EXPECT_THROW(saveAs(bad), Error);
  EXPECT_EQ(fileText(env.cfgDir() / "config.json"), before);
}

TEST(SaveCurrentConfig, RacingSaversLeaveTheNewestSettings) {
  ShellEnv env;
  {
    std::scoped_lock l(state().mu);
    state().cfg = defaultConfig();
    // The default feed is removed so that the final count is exactly what the threads add.
    state().cfg.Feeds.clear();
  }
  std::vector<std::thread> savers;
  for (int t = 0; t < 8; ++t) {
    savers.emplace_back([t] {
      for (int i = 0; i < 10; ++i) {
        {
          // Adding and saving are separate steps, so a save may also write entries other threads
          // have just added. What must hold is that each entry is in the record before its own
          // thread saves; a writer that took its copy before waiting for the save lock could
          // overwrite a newer file with an older list.
          std::scoped_lock l(state().mu);
          state().cfg.Feeds.push_back("https://feed/" + std::to_string(t) + "/" + std::to_string(i));
        }
        saveCurrentConfig();
      }
    });
  }
  for (auto& s : savers) s.join();
  Config loaded = loadConfig();
  // 8 threads with 10 entries each make 80; a smaller count would mean that a stale record was
  // written last.
  EXPECT_EQ(loaded.Feeds.size(), 80u);
  EXPECT_EQ(configJSON(loaded, false), configJSON(c0(), false));
}

// A change is in force only once the file holds it, and the file holds nothing that is
// not in force: when the change is refused the second time it is made (what changed
// meanwhile conflicts), the record in force is what the file holds afterwards.
TEST(SaveConfigChange, TheFileHoldsOnlyWhatIsInForce) {
  ShellEnv env;
  Config start = defaultConfig();
  start.Place = "Before";
  saveAs(start);
  const fs::path file = env.cfgDir() / "config.json";
  struct Case {
    const char* what;
    bool firstMakes, secondMakes;
    const char* place;  // in force, and in the file, afterwards
    bool changed;
  } cases[] = {
      {"made both times", true, true, "After", true},
      {"refused at once", false, false, "Before", false},
      {"refused the second time", true, false, "Before", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts "Before" back in force and in the file, since the first case leaves "After" behind.
    saveAs(start);
    int calls = 0;
    Config was;
    const auto got = saveConfigChange(
        [&](const Config& cur) -> std::optional<Config> {
          // The first call follows firstMakes and later ones secondMakes. In the third case call 1
          // gives "After", which is written, and call 2 gives nothing, so the file must be brought
          // back to "Before" although it held the new record for a moment.
          if (!(++calls == 1 ? c.firstMakes : c.secondMakes)) return std::nullopt;
          Config n = cur;
          n.Place = "After";
          return n;
        },
        &was);
    EXPECT_EQ(got.has_value(), c.changed);
    EXPECT_EQ(c0().Place, c.place);
    EXPECT_EQ(loadConfig().Place, c.place);
    // Compares the complete records, so a difference in a field other than the place is caught as
    // well.
    EXPECT_EQ(configJSON(loadConfig(), false), configJSON(c0(), false));
    if (c.changed) EXPECT_EQ(was.Place, "Before");
    EXPECT_TRUE(fs::exists(file));
  }
}

TEST(MaskKey, Table) {
  const std::string b = "\u2022\u2022\u2022\u2022";
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"  abcdefgh  ", b + "efgh"}, {"abcd", b},        {"abcde", b + "bcde"}, {"   ", ""},
      {"", ""},                     {"a", b},           {"\tkey-12345\n", b + "2345"},
      {"xxxx€xx", b + "xx"},  // never cuts a character in half
  };
  // Blanks around the key are trimmed, and a key of four characters or fewer shows only the
  // bullets, so "abcd" gives no letter away while "abcde" ends in "bcde". The tail is counted in
  // bytes: the euro sign takes three, so the last four bytes of "xxxx€xx" would start inside it,
  // and only "xx" is shown.
  for (const auto& c : cases) EXPECT_EQ(maskKey(c.in), c.want) << c.in;
}

TEST(PublicCfg, MasksKeysAndDropsIdentities) {
  Config p = publicCfg(everythingSet());
  // The mask keeps the last four characters, here of "sk-secret-ai".
  EXPECT_EQ(p.AIKey, "\u2022\u2022\u2022\u2022t-ai");
  EXPECT_EQ(p.HubToken, "\u2022\u2022\u2022\u2022oken");
  EXPECT_EQ(p.ServerKey, "\u2022\u2022\u2022\u2022cret");
  // The stored identities are removed whole and not masked, while plain fields such as HubID pass
  // through.
  EXPECT_TRUE(p.HubAccounts.empty());
  EXPECT_TRUE(p.Ids.empty());
  EXPECT_EQ(p.HubID, "id1");
}

TEST(ConfigDir, FromAppDataElseTheDesktopConfigFolder) {
  ShellEnv env;
  EXPECT_EQ(configDir(), env.cfgDir());
  // An APPDATA that is set but empty counts as not set; taken literally, it would give a path
  // relative to the working folder.
  env.env.set("APPDATA", "");
  EXPECT_EQ(configDir(), env.dir.path() / "home" / ".config" / "DaderururAriz");
  env.env.unset("APPDATA");
  EXPECT_EQ(configDir(), env.dir.path() / "home" / ".config" / "DaderururAriz");
}

TEST(CacheDir, TheProgramsFolderInThePlatformsCacheFolder) {
  ShellEnv env;
  // Set to a folder of the test's own, so the expected path does not depend on the machine's cache
  // folder.
  env.env.set("XDG_CACHE_HOME", (env.dir.path() / "c").string());
  EXPECT_EQ(cacheDir(), env.dir.path() / "c" / "DaderururAriz");
}

TEST(EnvOr, Table) {
  platform::testing::EnvGuard g;
  g.set("OV_TEST_SET", "value");
  g.set("OV_TEST_EMPTY", "");
  g.unset("OV_TEST_UNSET");
  EXPECT_EQ(envOr("OV_TEST_SET", "d"), "value");
  // Set but empty is treated like unset, so a caller cannot tell the two apart through envOr.
  EXPECT_EQ(envOr("OV_TEST_EMPTY", "d"), "d");
  EXPECT_EQ(envOr("OV_TEST_UNSET", "d"), "d");
}

TEST(MigrateModFolder, MovesTheOldFolder) {
  ShellEnv env;
  fs::path game = env.dir.path() / "game";
  writeText(game / "modSettings" / "FS25_Wendlefold" / "vorn" / "a.txt", "a");
  fs::path log = env.dir.path() / "log.txt";
  // The log is sent to a file of its own because the line written by the move is part of what is
  // checked.
  ASSERT_TRUE(openLogFile(log));
  migrateModFolder(game);
  // Turns the log away from the file before it is read, so later lines do not land in it.
  openLogFile("/dev/null");
  EXPECT_FALSE(fs::exists(game / "modSettings" / "FS25_Wendlefold"));
  // The folder is moved with its contents, so the nested file keeps its place below the new name.
  EXPECT_EQ(fileText(game / "modSettings" / "QM25_Ostrevane_Mod" / "vorn" / "a.txt"), "a");
  std::string line = fileText(log);
  EXPECT_EQ(line.rfind("moved ", 0), 0u) << line;
  EXPECT_NE(line.find(" -> "), std::string::npos);
}

TEST(MigrateModFolder, BothExistMovesOnlyWhatIsMissing) {
  ShellEnv env;
  fs::path game = env.dir.path() / "game";
  fs::path oldDir = game / "modSettings" / "FS25_Wendlefold", newDir = game / "modSettings" / "QM25_Ostrevane_Mod";
  writeText(oldDir / "only-old.txt", "old");
  // Present on both sides with different contents, to show which copy wins.
  writeText(oldDir / "both.txt", "old copy");
  writeText(oldDir / "music" / "song.ogg", "s");
  writeText(newDir / "both.txt", "new copy");
  migrateModFolder(game);
  EXPECT_EQ(fileText(newDir / "only-old.txt"), "old");
  EXPECT_EQ(fileText(newDir / "music" / "song.ogg"), "s");
  // A file already in the new folder is never overwritten, and its old counterpart stays where it
  // was, so neither copy is lost. Because of such leftovers the old folder can outlive the
  // migration.
  EXPECT_EQ(fileText(newDir / "both.txt"), "new copy");
  EXPECT_EQ(fileText(oldDir / "both.txt"), "old copy");
  EXPECT_FALSE(fs::exists(oldDir / "only-old.txt"));
}

TEST(MigrateModFolder, NoOldFolderDoesNothing) {
  ShellEnv env;
  fs::path game = env.dir.path() / "game";
  fs::create_directories(game);
  migrateModFolder(game);
  // With nothing to move, not even the parent folder is created.
  EXPECT_FALSE(fs::exists(game / "modSettings"));
}

// The move runs once per process, so this runs in a fresh copy of the test program.
TEST(ModDataFolderDeathTest, MigratesOnceAndNeverTheBeamFallback) {
  // In this style the child runs the test program again from its start instead of continuing from
  // a fork, so a move already made by another test in this process does not count there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ShellEnv env;
  auto oldOf = [](const fs::path& g) { return g / "modSettings" / "FS25_Wendlefold"; };
  fs::path fallback = env.cfgDir() / "beamng-data", first = env.dir.path() / "g1", second = env.dir.path() / "g2";
  // All three folders get something to move, so one that stays unmoved was passed over and not
  // simply empty.
  for (const auto& g : {fallback, first, second}) writeText(oldOf(g) / "x.txt", "x");
  // The order of the calls is the point. The empty path and the fallback come first and must not
  // use up the single move; the first real folder then takes it, and the second is left as it was.
  // Exit code 0 needs all three results at once.
  EXPECT_EXIT(
      {
        modDataFolder("");
        modDataFolder(fallback);
        modDataFolder(first);
        modDataFolder(second);
        bool ok = fs::exists(oldOf(fallback)) && !fs::exists(oldOf(first)) && fs::exists(oldOf(second));
        fs::remove_all(env.dir.path());  // _Exit skips the clean-up of this copy
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Folders, ExchangeFolderInsideTheModFolder) {
  // Nothing exists at this path, so the checks cover only how the names are joined, and there is
  // no old folder that could be moved.
  fs::path game = "/nonexistent/game";
  EXPECT_EQ(modDataFolder(game), game / "modSettings" / "QM25_Ostrevane_Mod");
  EXPECT_EQ(vornFolder(game), game / "modSettings" / "QM25_Ostrevane_Mod" / "vorn");
}
}  // namespace
}  // namespace ov::shell
