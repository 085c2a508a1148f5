/*
 * Drives the store through handleStore against a fake hub and a game folder on disk, then checks
 * the error text, the files left behind and the requests the hub saw. The fixture builds a zip and
 * signs its record with a test key that the fake hub hands out as its own. Install tests set the
 * record and bytes with serve and then call download; setting a hub route again replaces its
 * earlier answer.
 */
#include "phone/commerce/mod_store.h"
#include <gtest/gtest.h>
#include "base/files.h"
#include "mod_builder.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
#include "release_signer.h"
#include "updates/release.h"
namespace ov::phone::commerce {
namespace {
using namespace testing;
using fakehub::Download;

// The tests change zipBytes, the settings and the hub routes freely. record reads zipBytes when
// called, so new bytes have to be stored before a record is made for them.
struct ModStore : CommerceTest {
  testsign::KeyPair key;
  std::string zipBytes;
  fs::path mods, work;
  std::function<void(std::chrono::seconds)> oldPause;
  void SetUp() override {
    CommerceTest::SetUp();
    // The test key is the hub's and not a built-in one, so verifyModStore gets past it only when
    // hub signatures are allowed.
    c.AllowServerSigned = true;
    hub.on("GET", "/api/mod/pubkey", Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
    // Enabled with no listings: the gate is open for any id unless a test sets another catalog.
    hub.on("GET", "/api/modstore/catalog", Reply::json({{"enabled", true}}));
    mods = G / "mods";
    work = G / "OVOstrevaneUpdate";
    zipBytes = makeZip(true);
    oldPause = msPause();
    // Without this, a test whose fetch fails would sit through the real pauses.
    msPause() = [](std::chrono::seconds) {};
  }
  // The pause and the official-hub check live for the whole process, so they are put back or they
  // would leak into later tests.
  void TearDown() override {
    msPause() = oldPause;
    updates::setOfficialHubTest({});
  }
  // Passing false leaves modDesc.xml out, which gives a readable zip that the install still
  // refuses.
  std::string makeZip(bool withModDesc) {
    testmod::Mod m;
    m.withModDesc = withModDesc;
    m.files.push_back({"x.lua", "print(1)"});
    fs::path p = env.dir.path() / "made.zip";
    testmod::buildZip(p, m);
    return *readFile(p);
  }
  // The signature is made over the values given here, so the record is valid as returned. Changing
  // a signed field afterwards makes the signature stale, which the refusal tests use.
  json record(const std::string& name = "FS25_Tractor.zip", std::string sha = "") {
    if (sha.empty()) sha = testsign::sha256Hex(zipBytes);
    int64_t size = int64_t(zipBytes.size());
    return {{"name", name}, {"version", "1.0"}, {"size", size}, {"sha256", sha}, {"url", "/dl/" + name},
            {"sig", key.signB64(modStoreMessage(name, "1.0", sha, size))}};
  }
  void serve(const json& rec, const std::string& bytes) {
    hub.on("GET", "/api/modstore/download", Reply::json(rec));
    hub.on("GET", "/dl/" + rec.value("name", std::string()), Reply::file(Download{bytes}));
  }
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleStore(G, r, c, q); }, kind, std::move(f));
  }
  Outcome download() { return ask("modStoreDownload", {{"id", "abcdefghij"}}); }
};

TEST_F(ModStore, CatalogListsCapsAndPictures) {
  // Two bad ids come first, one in upper case and one too short. They must take no index, so m0 is
  // the first good listing.
  json listings = json::array({json{{"id", "ABCDEFGHIJ"}}, json{{"id", "abc"}}});
  for (int i = 0; i < 60; ++i) {
    char id[16];
    // Three letters and seven padded digits make exactly the ten characters an id needs.
    std::snprintf(id, sizeof id, "mod%07d", i);
    // Each value goes just past a limit or a switch: 61 characters against 60, 12 shots against 8,
    // and an icon on the second listing only.
    listings.push_back({{"id", id}, {"title", std::string(61, 't')}, {"roles", {"a", "b"}}, {"shots", i == 0 ? 12 : 0},
                        {"icon", i == 1}});
  }
  hub.on("GET", "/api/modstore/catalog", Reply::json({{"enabled", true}, {"allowMoney", false}, {"listings", listings}}));
  // The content isn't a real picture. That is enough, since a file found on disk is served by its
  // name and never decoded.
  touch(hostDir() / "modstore" / "mod0000001_icon_64x64.png", "png");
  auto o = ask("modStoreCatalog");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("enabled"), "true");
  EXPECT_EQ(o.field("m0_id"), "mod0000000");
  // The ellipsis counts towards the 60 characters, so 59 letters remain.
  EXPECT_EQ(o.field("m0_title"), std::string(59, 't') + "…");
  EXPECT_EQ(o.field("m0_roles"), "a, b");
  EXPECT_EQ(o.field("m0_shots"), "8");
  EXPECT_TRUE(has(o, "m0_shot8"));
  EXPECT_FALSE(has(o, "m0_shot9"));
  EXPECT_FALSE(has(o, "m0_icon"));
  EXPECT_EQ(o.field("m1_icon"), "modstore/mod0000001_icon_64x64.png");
  EXPECT_EQ(hub.count("GET", "/api/modstore/pic"), 8u);  // the shots only: the icon is on disk
  EXPECT_TRUE(has(o, "m49_id"));
  EXPECT_FALSE(has(o, "m50_id"));
  EXPECT_EQ(o.field("n"), "50");

  auto guest = ask("modStoreCatalog", asGuest({}));
  ASSERT_EQ(guest.error, "");
  EXPECT_FALSE(has(guest, "m0_shot1"));
  EXPECT_FALSE(has(guest, "m1_icon"));
}

TEST_F(ModStore, InstallsAfterTheChecksAndRemembersIt) {
  serve(record(), zipBytes);
  auto o = download();
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "FS25_Tractor.zip");
  EXPECT_EQ(readDoc(mods / "FS25_Tractor.zip"), zipBytes);
  auto m = msManifest(mods);
  ASSERT_EQ(m.count("fs25_tractor.zip"), 1u);
  EXPECT_EQ(m["fs25_tractor.zip"].id, "abcdefghij");
  EXPECT_FALSE(fs::exists(work / "modstore" / "FS25_Tractor.zip.part"));

  // a second install keeps the old zip in the backups
  o = download();
  // The store may replace this zip because the first install left a manifest entry with the same
  // id.
  ASSERT_EQ(o.error, "");
  std::vector<std::string> backups;
  for (auto& e : fs::directory_iterator(work / "backup" / "modstore")) backups.push_back(e.path().filename().string());
  ASSERT_EQ(backups.size(), 1u);
  // The stamp depends on the clock, so only the start and the length are compared. The date here
  // is just a sample of the right length.
  EXPECT_TRUE(backups[0].rfind("FS25_Tractor_", 0) == 0 && backups[0].size() == std::string("FS25_Tractor_20250101-120000.zip").size())
      << backups[0];
  // and a third in the same second takes a numbered name
  ASSERT_EQ(download().error, "");
  // Only the count is checked: if the clock moves on between the installs, the second backup gets
  // a new stamp instead of a "_2".
  EXPECT_GE(std::distance(fs::directory_iterator(work / "backup" / "modstore"), fs::directory_iterator()), 2);
}

TEST_F(ModStore, RecordsThatAreRefused) {
  const std::string bad = "the server sent a bad download";
  // Changes one field after signing. A broken form is caught by msRecordOK first, while a changed
  // version reaches the signature check and fails there. A changed url passes both, because the
  // signed text doesn't contain it, and fails when the address is resolved.
  auto with = [&](const char* k, json v) {
    json r = record();
    r[k] = std::move(v);
    return r;
  };
  struct Case {
    json rec;
    std::string error;
  } cases[] = {
      {record("qm25_OSTREVANE_mod.zip"), bad},
      {record("a..b.zip"), bad},
      {with("size", 0), bad},
      {with("size", -1), bad},
      {with("size", 2147483649LL), bad},
      {with("size", "12"), bad},
      {with("sha256", std::string(63, 'a')), bad},
      {with("sig", ""), "the server sent an unsigned mod - not installed"},
      {with("sig", "not base64!"), "the mod's signature does not match - not installed"},
      {with("sig", std::string(1 << 20, 'A')), "the mod's signature does not match - not installed"},
      {with("version", "2.0"), "the mod's signature does not match - not installed"},
      {with("url", "file:///etc/passwd"), "bad download address"},
  };
  for (auto& k : cases) {
    serve(k.rec, zipBytes);
    // The printed record is cut to 200 characters, since one case holds a signature of a million.
    EXPECT_EQ(download().error, k.error) << k.rec.dump().substr(0, 200);
  }
  EXPECT_FALSE(fs::exists(mods / "FS25_Tractor.zip"));
  // Refused before any request is made to the hub.
  EXPECT_EQ(ask("modStoreDownload", {{"id", "ABCDEFGHIJ"}}).error, "bad mod id");
  EXPECT_EQ(ask("modStoreDownload", asGuest({{"id", "abcdefghij"}})).error, "mods are downloaded by your own Ostrevane Vorn");
}

TEST_F(ModStore, SizeLimitAndUpperCaseHashPassTheRules) {
  // Exactly the largest size allowed, with an upper-case hash.
  MsRecord r{"FS25_A.zip", "1", std::string(64, 'A'), "/x", "s", 2147483648LL};
  EXPECT_TRUE(msRecordOK(r));
  EXPECT_EQ(modStoreMessage("FS25_A.zip", "1", std::string(64, 'A'), 5),
            "OV-OSTREVANE-MODSTORE v1\nname=FS25_A.zip\nversion=1\nsha256=" + std::string(64, 'a') + "\nsize=5\n");
  // Both the signed text and the later digest comparison lower-case the hash, so this one must
  // install.
  std::string up = testsign::sha256Hex(zipBytes);
  for (auto& ch : up) ch = char(std::toupper(ch));
  serve(record("FS25_Tractor.zip", up), zipBytes);
  EXPECT_EQ(download().error, "");
}

TEST_F(ModStore, StoreOpenOnlyForAvailableCommunityListings) {
  serve(record(), zipBytes);
  // With the store as a whole disabled, the listing's own two flags decide. Only the first row has
  // both.
  struct Case {
    bool community, avail;
    std::string error;
  } cases[] = {{true, true, ""}, {true, false, "the mod store is coming soon"}, {false, true, "the mod store is coming soon"}};
  for (auto& k : cases) {
    hub.on("GET", "/api/modstore/catalog",
           Reply::json({{"enabled", false}, {"listings", {{{"id", "abcdefghij"}, {"community", k.community}, {"avail", k.avail}}}}}));
    EXPECT_EQ(download().error, k.error) << k.community << k.avail;
  }
}

TEST_F(ModStore, HubSignatureNeedsTheSettingOffTheOfficialHub) {
  c.AllowServerSigned = false;
  updates::setOfficialHubTest([](std::string_view) { return false; });
  serve(record(), zipBytes);
  EXPECT_EQ(download().error, updates::ServerSignedError().what());
  // The setting is still off. The same record now installs because the hub counts as the official
  // one.
  updates::setOfficialHubTest([](std::string_view) { return true; });
  EXPECT_EQ(download().error, "");
}

TEST_F(ModStore, DamagedOrNotAModAndTheUsersOwnCopy) {
  std::string wrong = zipBytes;
  // Flipping one bit keeps the size the same, so only the hash can catch it.
  wrong[wrong.size() / 2] ^= 1;
  serve(record(), wrong);
  EXPECT_EQ(download().error, "the downloaded file is damaged (checksum mismatch) - try again");
  // The staging file must be gone, or the next download would start from the damaged bytes.
  EXPECT_FALSE(fs::exists(work / "modstore" / "FS25_Tractor.zip.part"));

  zipBytes = makeZip(false);
  serve(record(), zipBytes);
  EXPECT_EQ(download().error, "not a valid mod zip: no modDesc.xml at the top of the zip");
  EXPECT_FALSE(fs::exists(mods / "FS25_Tractor.zip"));

  // No download has succeeded so far in this test, so the manifest has no entry and the file
  // counts as the user's own.
  touch(mods / "FS25_Tractor.zip", "mine");
  std::string e = download().error;
  EXPECT_EQ(e.rfind("You already have FS25_Tractor.zip in your mods folder (not from the store).", 0), 0u) << e;
  EXPECT_EQ(readDoc(mods / "FS25_Tractor.zip"), "mine");
}

TEST_F(ModStore, ResumesAStagingFileWithRange) {
  serve(record(), zipBytes);
  // The first 100 bytes are already staged, so the single request has to ask for the rest from
  // byte 100 on.
  touch(work / "modstore" / "FS25_Tractor.zip.part", zipBytes.substr(0, 100));
  ASSERT_EQ(download().error, "");
  auto seen = hub.requests("GET", "/dl/FS25_Tractor.zip");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("range"), "bytes=100-");
  // The player's credentials are not sent with the file request.
  EXPECT_FALSE(seen[0].hasHeader("authorization"));
}

TEST_F(ModStore, OneDownloadPerZipName) {
  // Held by the test itself, as a second download under way would hold it.
  MsZipClaim held("FS25_Tractor.zip");
  serve(record(), zipBytes);
  EXPECT_EQ(download().error, "that mod is already downloading");
  EXPECT_THROW(MsZipClaim("fs25_TRACTOR.zip"), Error);
}
TEST_F(ModStore, BrokenZipsLeaveTheModsFolderAlone) {
  fs::path made = env.dir.path() / "bad.zip";
  // Each record is signed and hashed for the broken bytes, so the earlier checks pass and only the
  // zip check is left to refuse them.
  struct Case {
    std::string what;
    std::function<void()> make;
  } cases[] = {
      {"truncated", [&] { touch(made, makeZip(true).substr(0, 40)); }},
      {"encrypted", [&] { testmod::writeRawZip(made, {{"modDesc.xml", testmod::modDescXML({}), false, {}, {}, 0x0801}}); }},
      {"bomb", [&] { testmod::bombZip(made, "modDesc.xml", 64ull << 20); }},
  };
  for (auto& k : cases) {
    k.make();
    zipBytes = *readFile(made);
    serve(record(), zipBytes);
    std::string e = download().error;
    EXPECT_EQ(e.rfind("not a valid mod zip: ", 0), 0u) << k.what << ": " << e;
    EXPECT_FALSE(fs::exists(mods / "FS25_Tractor.zip")) << k.what;
    EXPECT_FALSE(fs::exists(work / "modstore" / "FS25_Tractor.zip.part")) << k.what;
  }
}

}  // namespace
}  // namespace ov::phone::commerce
