#include "games/ats/plugin_release.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "free_port.h"
#include "games/ats/plugin_test_env.h"
#include "updates/download.h"

namespace ov::ats {
namespace {
using fakehub::Reply;
using testing::errorOf;
using testing::PluginFixture;
const std::string kComingSoon = "Ostrevane for ATS is coming soon - it's only open to testers right now";

using AtsRelease = PluginFixture;

TEST_F(AtsRelease, CheckAnswersAndState) {
  shell::Config none = cfg;
  none.HubURL = "";
  EXPECT_EQ(errorOf([&] { atsFetchRelease(none); }), "no server set");
  EXPECT_EQ(atsUpdState(), (nlohmann::json{{"state", "idle"}, {"latest", ""}, {"error", ""}, {"checked", 0}}));

  struct Case {
    int status;
    std::string error;
  } cases[] = {{401, kComingSoon}, {403, kComingSoon}, {404, "the server has no ATS plugin yet"},
               {500, "the server said 500"}};
  for (auto& c : cases) {
    atsResetUpd();
    hub.on("GET", "/api/ats/latest", Reply::error(c.status, "nope"));
    EXPECT_EQ(errorOf([&] { atsFetchRelease(cfg); }), c.error) << c.status;
    EXPECT_EQ(state(), "error");
    EXPECT_EQ(state("error"), c.error);
    EXPECT_GT(atsUpdState()["checked"].get<int64_t>(), 0) << c.status;
  }

  atsResetUpd();
  serve("1.2.3", testpe::dll64());
  atsRelease r = atsFetchRelease(cfg);
  EXPECT_EQ(r.version, "1.2.3");
  EXPECT_EQ(state(), "idle");
  EXPECT_EQ(state("latest"), "1.2.3");
  EXPECT_EQ(state("error"), "");
  auto seen = hub.requests("GET", "/api/ats/latest").back();
  EXPECT_EQ(seen.header("authorization"), "Bearer tok-123");
  EXPECT_EQ(seen.header("accept"), "application/json");
  EXPECT_EQ(seen.header("user-agent"), "DaderururAriz/3.0 (FS25 OV Ostrevane mod companion)");

  // A failed check keeps the latest version; a Hub that does not answer leaves the check time.
  hub.on("GET", "/api/ats/latest", Reply::error(404, "gone"));
  EXPECT_NE(errorOf([&] { atsFetchRelease(cfg); }), "");
  EXPECT_EQ(state("latest"), "1.2.3");
  atsResetUpd();
  shell::Config down = cfg;
  down.HubURL = "http://127.0.0.1:" + std::to_string(::testtools::freePort());
  EXPECT_NE(errorOf([&] { atsFetchRelease(down); }), "");
  EXPECT_EQ(state(), "error");
  EXPECT_EQ(atsUpdState()["checked"], 0);
}

TEST_F(AtsRelease, RecordChecks) {
  const std::string sha = std::string(64, 'a');
  auto signedRec = [&](std::string version, std::string digest, int64_t size) {
    atsRelease r{version, size, digest};
    r.sig = key.signB64(atsReleaseMessage(version, digest, size));
    return r;
  };
  struct Case {
    std::string version, sha;
    int64_t size;
    std::string error;
  } cases[] = {
      {"1", sha, 10, "the server's plugin info is incomplete"},
      {"1.a", sha, 10, "the server's plugin info is incomplete"},
      {"1.2.3.4.5", sha, 10, "the server's plugin info is incomplete"},
      {"12345.1", sha, 10, "the server's plugin info is incomplete"},
      {"1.0", sha, 10, ""},
      {"9999.9999.9999.9999", sha, 10, ""},
      {"1.0", std::string(63, 'a'), 10, "the server's plugin info is incomplete"},
      {"1.0", std::string(63, 'a') + "g", 10, "the server's plugin info is incomplete"},
      {"1.0", std::string(64, 'A'), 10, ""},  // signed over the lower-case form
      {"1.0", sha, 0, "the server's plugin info is incomplete"},
      {"1.0", sha, 67108865, "the server's plugin info is incomplete"},
      {"1.0", sha, 67108864, ""},
  };
  for (auto& c : cases)
    EXPECT_EQ(errorOf([&] { atsCheckRelease(signedRec(c.version, c.sha, c.size), std::nullopt); }), c.error)
        << c.version << " " << c.size;

  atsRelease r = signedRec("1.0", sha, 10);
  r.size = 11;  // no longer what was signed
  EXPECT_EQ(errorOf([&] { atsCheckRelease(r, std::nullopt); }), "the plugin's signature does not match - not installed");
  // Without a pinned key the given Hub key decides.
  updates::setPinnedKeyTexts(std::vector<std::string>{});
  r = signedRec("1.0", sha, 10);
  EXPECT_EQ(errorOf([&] { atsCheckRelease(r, key.publicRaw()); }), "");
  testsign::KeyPair other;
  EXPECT_EQ(errorOf([&] { atsCheckRelease(r, other.publicRaw()); }),
            "the plugin's signature does not match - not installed");
  EXPECT_EQ(errorOf([&] { atsCheckRelease(r, std::nullopt); }),
            "the plugin's signature does not match - not installed");
}

TEST_F(AtsRelease, RecordsOfWrongShapeOrKey) {
  auto rec = testsign::record(key, testsign::kAtsTag, "1.2.3", testpe::dll64(), "/dl/ats.dll");
  // Names without regard to case, a record of the wrong types, and text that is no record.
  nlohmann::json upper = rec;
  upper["VERSION"] = upper["version"];
  upper.erase("version");
  EXPECT_EQ(atsDecodeRelease(upper).version, "1.2.3");
  struct Case {
    std::string body, error;
  } cases[] = {
      {nlohmann::json{{"version", 1}}.dump(), "release info: \"version\" is not a text"},
      {nlohmann::json{{"size", "12"}}.dump(), "release info: \"size\" is not a whole number"},
      {nlohmann::json{{"size", 1.5}}.dump(), "release info: \"size\" is not a whole number"},
      {"[1,2]", "release info: not a JSON object"},
      {nlohmann::json{{"version", "1.2.3"}, {"sig", rec["sig"]}}.dump(), "the server's plugin info is incomplete"},
  };
  for (auto& c : cases) {
    hub.on("GET", "/api/ats/latest", Reply::make(200, c.body, "application/json"));
    EXPECT_EQ(errorOf([&] { atsFetchRelease(cfg); }), c.error) << c.body;
    EXPECT_EQ(state("error"), c.error);
  }
  hub.on("GET", "/api/ats/latest", Reply::make(200, "{\"version\":", "application/json"));
  EXPECT_NE(errorOf([&] { atsFetchRelease(cfg); }).find("not JSON"), std::string::npos);

  // Not pinned: the Hub's own key only when the settings accept it.
  updates::setPinnedKeyTexts(std::vector<std::string>{});
  hub.on("GET", "/api/ats/latest", Reply::json(rec));
  EXPECT_EQ(errorOf([&] { atsFetchRelease(cfg); }), updates::ServerSignedError().what());
  EXPECT_EQ(state(), "error");
  cfg.AllowServerSigned = true;
  hub.on("GET", "/api/mod/pubkey", Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
  EXPECT_EQ(atsFetchRelease(cfg).version, "1.2.3");
  testsign::KeyPair other;
  hub.on("GET", "/api/ats/latest",
         Reply::json(testsign::record(other, testsign::kAtsTag, "1.2.4", testpe::dll64(), "/dl/ats.dll")));
  EXPECT_EQ(errorOf([&] { atsFetchRelease(cfg); }), "the plugin's signature does not match - not installed");
}

TEST(AtsDLLCheck, HeaderTable) {
  struct Case {
    std::string name, bytes, error;
  } cases[] = {
      {"64-bit DLL", testpe::dll64("OVATSVERSION=1.2.3;"), ""},
      {"32-bit DLL", testpe::dll32(), "not a 64-bit plugin"},
      {"64-bit program", testpe::exe64(), "not a DLL"},
      {"text", std::string(200, 'x'), "not a Windows DLL"},
      {"header past 4096", testpe::make({.peOffset = 5000}), "not a Windows DLL"},
      {"cut in the PE header", testpe::dll64().substr(0, 0x80 + 20), "not a Windows DLL"},
      {"short", "MZ", "not a Windows DLL"},
      {"offset 0", [] { auto b = testpe::dll64(); b[60] = b[61] = b[62] = b[63] = 0; return b; }(), "not a Windows DLL"},
      {"offset far out", [] { auto b = testpe::dll64(); b[63] = char(0xff); return b; }(), "not a Windows DLL"},
  };
  platform::testing::TempDir dir;
  for (auto& c : cases) {
    EXPECT_EQ(atsDLLProblem(c.bytes.substr(0, 4096)), c.error) << c.name;
    fs::path p = dir.path() / "f.dll";
    writeFileAtomic(p, c.bytes);
    EXPECT_EQ(errorOf([&] { atsIsDLL(p); }), c.error) << c.name;
  }
  EXPECT_NE(errorOf([&] { atsIsDLL(dir.path() / "missing.dll"); }).find("No such file"), std::string::npos);
}

TEST_F(AtsRelease, DownloadReuseAndReplace) {
  const std::string bytes = testpe::dll64(std::string(5000, 'p'));
  atsRelease r = release(serve("1.2.3", bytes));
  fs::path got = atsDownload(r, cfg);
  EXPECT_EQ(got, atsUpdateDir() / "1.2.3_OVOstrevaneATS.dll");
  EXPECT_EQ(readFile(got), bytes);
  EXPECT_FALSE(fs::exists(atsUpdateDir() / "download.json"));
  EXPECT_FALSE(fs::exists(atsUpdateDir() / "OVOstrevaneATS.dll.part"));
  EXPECT_EQ(state(), "downloading");  // the caller records how it ends

  atsUpdSet("idle", "");
  EXPECT_EQ(atsDownload(r, cfg), got);  // the finished file is reused without a request
  EXPECT_EQ(downloads(), 1u);
  EXPECT_EQ(state(), "idle");

  writeFileAtomic(got, bytes.substr(0, 100));  // no longer the release
  EXPECT_EQ(atsDownload(r, cfg), got);
  EXPECT_EQ(downloads(), 2u);
  EXPECT_EQ(readFile(got), bytes);
}

TEST_F(AtsRelease, PartialFilesResumedOrDropped) {
  const std::string bytes = testpe::dll64(std::string(5000, 'q'));
  auto rec = serve("2.0", bytes);
  atsRelease r = release(rec);
  const fs::path dir = atsUpdateDir(), part = dir / "OVOstrevaneATS.dll.part";
  fs::create_directories(dir);

  // A partial file of this release: only the rest is asked for.
  writeFileAtomic(part, bytes.substr(0, 1000));
  updates::writeJSONFile(dir / "download.json", updates::ReadyInfo{"2.0", r.sha256, r.size, ""}.toJSON());
  atsDownload(r, cfg);
  EXPECT_EQ(hub.requests("GET", "/dl/ats.dll").back().header("range"), "bytes=1000-");

  // One of another release is deleted first, so the whole file is asked for.
  fs::remove(dir / "2.0_OVOstrevaneATS.dll");
  writeFileAtomic(part, std::string(1000, 'z'));
  updates::writeJSONFile(dir / "download.json", updates::ReadyInfo{"1.9", std::string(64, 'b'), r.size, ""}.toJSON());
  atsDownload(r, cfg);
  EXPECT_FALSE(hub.requests("GET", "/dl/ats.dll").back().hasHeader("range"));
  EXPECT_EQ(readFile(dir / "2.0_OVOstrevaneATS.dll"), bytes);
}

TEST_F(AtsRelease, DownloadFailures) {
  const std::string bytes = testpe::dll64(std::string(5000, 'r'));
  // The server keeps ending early: three tries, 2 s and 8 s apart, and the partial file stays.
  auto rec = testsign::record(key, testsign::kAtsTag, "3.0", bytes, "/dl/ats.dll");
  hub.on("GET", "/dl/ats.dll", Reply::file({.content = bytes.substr(0, 3000), .range = fakehub::Download::Range::Ignore}));
  atsRelease r = release(rec);
  EXPECT_EQ(errorOf([&] { atsDownload(r, cfg); }), "download stopped at 3000 of " + std::to_string(bytes.size()) + " bytes");
  EXPECT_EQ(downloads(), 3u);
  EXPECT_EQ(waits, (std::vector<int>{2, 8}));
  EXPECT_EQ(fs::file_size(atsUpdateDir() / "OVOstrevaneATS.dll.part"), 3000u);
  EXPECT_EQ(state(), "downloading");

  // Bytes that are not the release, or a release that is no 64-bit DLL: the partial file goes.
  struct Case {
    std::string served, recorded, error;
  } cases[] = {
      {std::string(bytes.size(), 'x'), bytes, "the downloaded plugin doesn't match the server's checksum - not installed"},
      {testpe::dll32(), testpe::dll32(), "not a 64-bit plugin"},
      {"hello", "hello", "not a Windows DLL"},
  };
  for (auto& c : cases) {
    fs::remove_all(atsUpdateDir());
    auto rc = testsign::record(key, testsign::kAtsTag, "3.1", c.recorded, "/dl/ats.dll");
    hub.on("GET", "/dl/ats.dll", Reply::file({.content = c.served}));
    EXPECT_EQ(errorOf([&] { atsDownload(release(rc), cfg); }), c.error);
    EXPECT_FALSE(fs::exists(atsUpdateDir() / "OVOstrevaneATS.dll.part"));
    EXPECT_FALSE(fs::exists(atsUpdateDir() / "3.1_OVOstrevaneATS.dll"));
  }
  rec["url"] = "ftp://example.com/x.dll";
  EXPECT_EQ(errorOf([&] { atsDownload(release(rec), cfg); }), "bad download address");
}
}  // namespace
}  // namespace ov::ats
