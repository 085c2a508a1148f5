/*
 * Runs the three add-on handlers against a fake Hub and a temporary game folder, checking replies,
 * files on disk and the requests the Hub received. The add-on tests serve a real zip whose record
 * is signed with the fixture's own key. The voice tests change the Hub's list between requests and
 * read the saved document back with svReadList. State on disk carries over within a test, so the
 * order of its steps matters.
 */
#include "phone/commerce/skin_addon.h"
#include <gtest/gtest.h>
#include "base/files.h"
#include "mod_builder.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
#include "phone/commerce/mod_store.h"
#include "release_signer.h"
namespace ov::phone::commerce {
namespace {
using namespace testing;
using fakehub::Download;

struct SkinAddon : CommerceTest {
  testsign::KeyPair key;
  std::string zipBytes;
  fs::path mods, V;
  std::function<void(std::chrono::seconds)> oldPause;
  void SetUp() override {
    CommerceTest::SetUp();
    c.AllowServerSigned = true;
    // Publishes the public half of the key that serveAddon signs with, so the served record
    // verifies.
    hub.on("GET", "/api/mod/pubkey", Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
    mods = G / "mods";
    V = hostDir();
    testmod::Mod m;
    fs::path p = env.dir.path() / "skins.zip";
    testmod::buildZip(p, m);
    zipBytes = *readFile(p);
    // msPause hands out a reference to a shared function. It is replaced by one that returns at
    // once, so pauses cost no time, and TearDown puts the saved one back for later tests.
    oldPause = msPause();
    msPause() = [](std::chrono::seconds) {};
  }
  void TearDown() override { msPause() = oldPause; }
  // The name goes into both the record and the signed message, so a test with a wrong name fails
  // on the name check and not on the signature.
  void serveAddon(const std::string& name) {
    std::string sha = testsign::sha256Hex(zipBytes);
    int64_t size = int64_t(zipBytes.size());
    hub.on("GET", "/api/glintora/addon",
           Reply::json({{"available", true}, {"name", name}, {"version", "2.0"}, {"size", size}, {"sha256", sha},
                        {"url", "/dl/skins.zip"}, {"sig", key.signB64(modStoreMessage(name, "2.0", sha, size))}}));
    hub.on("GET", "/dl/skins.zip", Reply::file(Download{zipBytes}));
  }
  Outcome addon(std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleSkinAddonGet(G, r, c, q); }, "skinAddonGet", std::move(f));
  }
  Outcome voices(std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleSkinVoices(V, r, c, q); }, "skinVoices", std::move(f));
  }
  // n is the full length including the OggS prefix, so ogg(10) is OggS and six more bytes; n
  // should be at least 4.
  static std::string ogg(size_t n) {
    std::string s = "OggS";
    s.resize(n, 'o');
    return s;
  }
};

TEST_F(SkinAddon, InstallsTheSkinsThenAnswersSame) {
  serveAddon("FS25_Glintora_PhoneSkins.zip");
  auto o = addon();
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "FS25_Glintora_PhoneSkins.zip");
  EXPECT_EQ(o.field("version"), "2.0");
  EXPECT_EQ(o.field("restart"), "true");
  // The first request named no add-on, so this shows that "skins" is the default.
  EXPECT_EQ(hub.requests("GET", "/api/glintora/addon")[0].query("which"), "skins");
  EXPECT_EQ(msManifest(mods)["fs25_glintora_phoneskins.zip"].id, "glintora-phoneskins");
  o = addon({{"which", "skins"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("same"), "true");
  // The second request was settled from the manifest and the file on disk, without another
  // download.
  EXPECT_EQ(hub.count("GET", "/dl/skins.zip"), 1u);
}

TEST_F(SkinAddon, RefusalsAndOtherCopies) {
  // Differs from the expected name only in case, which is enough for a refusal.
  serveAddon("fs25_glintora_phoneskins.zip");
  EXPECT_EQ(addon().error, "the server sent a bad download");
  EXPECT_EQ(addon({{"which", "SKINS"}}).error, "unknown mod");
  EXPECT_EQ(addon({{"as", "anna_2"}}).error, "mods are downloaded by your own Ostrevane Vorn");
  hub.on("GET", "/api/glintora/addon", Reply::json({{"available", false}}));
  EXPECT_EQ(addon({{"which", "economy"}}).field("soon"), "true");

  serveAddon("FS25_Glintora_PhoneSkins.zip");
  // An unpacked folder whose name starts with the stem counts as another copy, so no zip is placed
  // next to it.
  fs::create_directories(mods / "FS25_Glintora_PhoneSkins");
  auto o = addon();
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("already"), "true");
  EXPECT_EQ(o.field("file"), "FS25_Glintora_PhoneSkins");
  EXPECT_FALSE(fs::exists(mods / "FS25_Glintora_PhoneSkins.zip"));
  EXPECT_EQ(hub.count("GET", "/dl/skins.zip"), 0u);

  // Works as the folder is empty. The zip put there next is in no manifest entry, so it counts as
  // the user's own and its contents must survive.
  fs::remove(mods / "FS25_Glintora_PhoneSkins");
  touch(mods / "FS25_Glintora_PhoneSkins.zip", "mine");
  o = addon();
  EXPECT_EQ(o.field("already"), "true");
  EXPECT_EQ(readDoc(mods / "FS25_Glintora_PhoneSkins.zip"), "mine");
}

TEST_F(SkinAddon, PageOpensTheGlintoraAddress) {
  std::string opened;
  auto old = skinPageOpener;
  skinPageOpener = [&](const std::string& u) { opened = u; };
  auto o = call([&](bridge::Response& r, const bridge::Request& q) { handleSkinAddonPage(r, c, q); }, "skinAddonPage");
  // The replacement refers to a local string, so it is taken out before the test can end. The
  // guest call below runs with the real opener in place, but is refused before reaching it.
  skinPageOpener = old;
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(opened, hub.url() + "/glintora");
  EXPECT_EQ(o.field("url"), opened);
  auto guest = call([&](bridge::Response& r, const bridge::Request& q) { handleSkinAddonPage(r, c, q); }, "skinAddonPage",
                    {{"as", "anna_2"}});
  EXPECT_EQ(guest.error, "pages open on the PC running Ostrevane Vorn");
}

TEST_F(SkinAddon, VoicesFollowTheHubList) {
  json lines = json::array();
  // 250 lines go past the limit of 200 and share one url, so one Hub answer serves nearly all of
  // them.
  for (int i = 0; i < 250; ++i)
    lines.push_back({{"id", "l" + std::to_string(i)}, {"who", "W"}, {"text", "T"}, {"url", "/v/a.ogg"}, {"h", "abcd"}});
  // Neither hex nor long enough, so this line must lose the stale l1.ogg created below and stay in
  // the document without a file.
  lines[1]["h"] = "xyz";
  // The big file is one byte over the limit and must fail; the max file is exactly at it and must
  // pass.
  lines[2]["url"] = "/v/big.ogg";
  lines[3]["url"] = "/v/max.ogg";
  lines[4]["id"] = "Bad";
  hub.on("GET", "/api/skinvoices", Reply::json({{"v", 3}, {"lines", lines}}));
  hub.on("GET", "/v/a.ogg", Reply::make(200, ogg(10), "audio/ogg"));
  hub.on("GET", "/v/big.ogg", Reply::make(200, ogg(3145729), "audio/ogg"));
  hub.on("GET", "/v/max.ogg", Reply::make(200, ogg(3145728), "audio/ogg"));
  touch(V / "skinvoices" / "l1.ogg", "old");
  auto o = voices();
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("v"), "3");
  EXPECT_EQ(o.field("n"), "199");  // places 0 to 199, one id refused
  // Of the 199 lines, l1 has no usable hash and l2 is too large, which leaves 197. The request
  // succeeds although l2 failed, because other files are there.
  EXPECT_EQ(o.field("got"), "197");
  EXPECT_EQ(o.field("have"), "197");
  EXPECT_FALSE(fs::exists(V / "skinvoices" / "l1.ogg"));
  EXPECT_FALSE(fs::exists(V / "skinvoices" / "l2.ogg"));
  EXPECT_EQ(fs::file_size(V / "skinvoices" / "l3.ogg"), 3145728u);
  EXPECT_FALSE(hub.requests("GET", "/v/a.ogg")[0].hasHeader("authorization"));
  auto doc = svReadList(V);
  EXPECT_EQ(doc.v, 3);
  ASSERT_EQ(doc.lines.size(), 199u);
  EXPECT_EQ(doc.lines[1].file, "");
  EXPECT_EQ(doc.lines[1].h, "");
  EXPECT_EQ(doc.lines[0].file, "skinvoices/l0.ogg");
  EXPECT_EQ(doc.lines[0].h, "abcd");

  // Drops the earlier answers and counts. /v/a.ogg is not served again, since lines with unchanged
  // hashes must not ask for it; only l2 is tried once more.
  hub.clear();
  hub.on("GET", "/api/skinvoices", Reply::json({{"v", 3}, {"lines", lines}}));
  hub.on("GET", "/v/big.ogg", Reply::make(200, ogg(3145729), "audio/ogg"));
  o = voices();
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("got"), "0");  // unchanged hashes with their files are kept
  EXPECT_EQ(hub.count("GET", "/v/a.ogg"), 0u);
}

// A line keeps its previous file and hash until a new download of it succeeds; the
// document never names a file that is gone or a file under a hash it was not fetched by.
TEST_F(SkinAddon, VoicesKeepTheirFileAndHashUntilANewDownloadSucceeds) {
  // The version stays 1 throughout, so the handler has to notice changes from the lines
  // themselves.
  auto list = [&](const std::string& ha, const std::string& hb) {
    hub.on("GET", "/api/skinvoices", Reply::json({{"v", 1},
                                                  {"lines",
                                                   {{{"id", "aa"}, {"url", "/v/a.ogg"}, {"h", ha}},
                                                    {{"id", "bb"}, {"url", "/v/b.ogg"}, {"h", hb}}}}}));
  };
  struct Step {
    std::string ha, hb;
    int statusA, statusB;
    std::string fileA, hashA, fileB, hashB;  // the document's lines afterwards
    bool onDiskA, onDiskB;
  } steps[] = {
      // both fetched
      {"aaaa", "bbbb", 200, 200, "skinvoices/aa.ogg", "aaaa", "skinvoices/bb.ogg", "bbbb", true, true},
      // a's new version fails, b's new one comes: a keeps its old file under its old hash
      {"aaa2", "bbb2", 500, 200, "skinvoices/aa.ogg", "aaaa", "skinvoices/bb.ogg", "bbb2", true, true},
      // so a is asked again, and now it comes
      {"aaa2", "bbb2", 200, 200, "skinvoices/aa.ogg", "aaa2", "skinvoices/bb.ogg", "bbb2", true, true},
      // b's hash turns unusable while a's new version fails: b loses file and record,
      // and the document says so though a download failed
      {"aaa3", "xyz", 500, 200, "skinvoices/aa.ogg", "aaa2", "", "", true, false},
  };
  // Each step starts from the files and document the previous one left. In the third step b's hash
  // is unchanged, so only a is downloaded.
  for (const auto& st : steps) {
    list(st.ha, st.hb);
    hub.on("GET", "/v/a.ogg", Reply::make(st.statusA, ogg(10 + st.ha.size()), "audio/ogg"));
    hub.on("GET", "/v/b.ogg", Reply::make(st.statusB, ogg(20), "audio/ogg"));
    // The reply is ignored here; the document and the files are what count.
    voices();
    auto doc = svReadList(V);
    ASSERT_EQ(doc.lines.size(), 2u) << st.ha << st.hb;
    EXPECT_EQ(doc.lines[0].file, st.fileA) << st.ha;
    EXPECT_EQ(doc.lines[0].h, st.hashA) << st.ha;
    EXPECT_EQ(doc.lines[1].file, st.fileB) << st.hb;
    EXPECT_EQ(doc.lines[1].h, st.hashB) << st.hb;
    EXPECT_EQ(fs::exists(V / "skinvoices" / "aa.ogg"), st.onDiskA) << st.ha;
    EXPECT_EQ(fs::exists(V / "skinvoices" / "bb.ogg"), st.onDiskB) << st.hb;
  }
  // A file on disk that no record names (the document was lost) is not claimed when its
  // download fails.
  fs::remove(V / "skinvoices.xml");
  list("aaa4", "bbbb");
  hub.on("GET", "/v/a.ogg", Reply::make(500, "", "text/plain"));
  hub.on("GET", "/v/b.ogg", Reply::make(500, "", "text/plain"));
  voices();
  auto doc = svReadList(V);
  ASSERT_EQ(doc.lines.size(), 2u);
  EXPECT_EQ(doc.lines[0].file, "");
  EXPECT_EQ(doc.lines[0].h, "");
}

TEST_F(SkinAddon, VoicesFailOnlyWhenNothingIsHad) {
  hub.on("GET", "/api/skinvoices",
         Reply::json({{"v", 1}, {"lines", {{{"id", "aa"}, {"url", "/v/x.ogg"}, {"h", "abcd"}}}}}));
  hub.on("GET", "/v/x.ogg", Reply::make(404, "no", "text/plain"));
  auto o = voices();
  EXPECT_EQ(o.error, "the server said 404");
  // The counts are put in the reply before the error is thrown, so both can be read.
  EXPECT_EQ(o.field("have"), "0");
  // The line was saved without a file, so it is asked for again. The type says Ogg, but the first
  // four bytes decide.
  hub.on("GET", "/v/x.ogg", Reply::make(200, "RIFF....", "audio/ogg"));
  EXPECT_EQ(voices().error, "not an Ogg file");
  EXPECT_EQ(voices({{"as", "anna_2"}}).error, "voices download on your own Ostrevane Vorn");
}
}  // namespace
}  // namespace ov::phone::commerce
