/*
 * Runs the release check from end to end against a fake Hub, with records signed by keys the tests
 * make, and compares the error texts. The fixture points the settings at that Hub and serves a
 * public key; a test then serves a record, calls fetchRelease, mostly through fetchErr, and looks
 * at the text, the trust file and the requests the Hub saw. The pinned key texts and the
 * official-Hub test are replaced for the whole process, so TearDown puts the built-in ones back.
 * The Trust and AbsURL tests use no Hub and call the policy and address functions directly.
 */
#include "updates/release.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/text.h"
#include "fake_hub.h"
#include "release_signer.h"
#include "shell/state.h"
#include "updates/download.h"
#include "updates/updates_test_env.h"

namespace ov::updates {
namespace {
using testing::errorOf;
using fakehub::Reply;

const std::string kNoSig = "the update has no valid signature";
const std::string kMismatch = "the update's signature does not match - not installed";

struct ReleaseTest : ::testing::Test {
  testing::Env env;
  fakehub::FakeHub hub;
  testsign::KeyPair key;
  shell::Config cfg = shell::defaultConfig();
  // These 1000 bytes are where the size 1000 in the expected records and messages comes from.
  std::string file = std::string(1000, 'm');
  void SetUp() override {
    cfg.HubURL = hub.url();
    // With this off, a Hub that is not the official one ends in ServerSignedError before its key
    // is asked for, so most tests need it on.
    cfg.AllowServerSigned = true;
    servePubkey(key);
  }
  void TearDown() override {
    setPinnedKeyTexts(std::nullopt);
    setOfficialHubTest({});
  }
  // Calling it again replaces the answer of the route, which is how a Hub that changes its key is
  // staged.
  void servePubkey(const testsign::KeyPair& k) {
    hub.on("GET", "/api/mod/pubkey", Reply::json({{"alg", "ed25519"}, {"key", k.publicB64()}}));
  }
  nlohmann::json record(const std::string& version = "1.2") {
    return testsign::record(key, testsign::kModTag, version, file, "/dl/mod.zip");
  }
  void serve(const nlohmann::json& rec) { hub.on("GET", "/api/mod/latest", Reply::json(rec)); }
  // An empty text means that the record was accepted; otherwise it is the message of the error
  // thrown.
  std::string fetchErr() {
    return errorOf([&] { fetchRelease(cfg); });
  }
};

TEST_F(ReleaseTest, MessageAndKeyId) {
  // The digest goes in as ABCDEF and is signed as abcdef, so the letter case in a record doesn't
  // change the signed bytes. The message builder doesn't check the digest's length, so short ones
  // do here.
  EXPECT_EQ(releaseMessage("1.2", "ABCDEF", 1000), "OV-OSTREVANE-RELEASE v1\nversion=1.2\nsha256=abcdef\nsize=1000\n");
  EXPECT_EQ(vornMessage("3.43.4", "aa", 5), "OV-OSTREVANE-VORN v1\nversion=3.43.4\nsha256=aa\nsize=5\n");
  EXPECT_EQ(keyID(std::string(32, '\0')), "66687aadf862bd77");
}

TEST_F(ReleaseTest, AcceptsAGoodRecordAndRemembersTheKeyOnFirstContact) {
  serve(record());
  Verified v = fetchRelease(cfg);
  EXPECT_EQ(v.release.version, "1.2");
  EXPECT_EQ(v.release.size, 1000);
  EXPECT_EQ(v.release.url, "/dl/mod.zip");
  EXPECT_EQ(v.key, key.publicRaw());

  TrustTable t = loadTrustErr();
  ASSERT_EQ(t.count(hub.url()), 1u);
  // The table holds the key as base64 text, while Verified carries the 32 raw bytes; the two are
  // compared with different forms of the same key.
  EXPECT_EQ(t[hub.url()].key, key.publicB64());
  EXPECT_EQ(t[hub.url()].keyId, keyID(key.publicRaw()));
  EXPECT_GT(t[hub.url()].since, 1700000000);
  struct stat st{};
  ASSERT_EQ(::stat(trustFile().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  bool logged = false;
  {
    // The log is shared program state, so it is read under the state's own mutex.
    std::scoped_lock l(shell::state().mu);
    for (const auto& line : shell::state().log)
      logged |= line.find("remembered the update signing key " + keyID(key.publicRaw()) + " of " + hub.url()) !=
                std::string::npos;
  }
  EXPECT_TRUE(logged);

  // the key route down after first contact: the remembered key still checks releases
  hub.on("GET", "/api/mod/pubkey", Reply::error(500, "down"));
  EXPECT_EQ(fetchErr(), "");
  hub.on("GET", "/api/mod/pubkey", Reply::error(404, "gone"));
  EXPECT_EQ(fetchErr(), "");
  // a trailing slash in the settings names the same Hub
  cfg.HubURL = hub.url() + "/";
  EXPECT_EQ(fetchErr(), "");
  // Still one entry: the address with the slash was reduced to the table key already there, not
  // stored as a second Hub.
  EXPECT_EQ(loadTrustErr().size(), 1u);
}

// Each case patches a valid record. A signature text that decodes to 64 bytes gets as far as the
// Ed25519 check and ends in the mismatch; any other is refused earlier as not valid. Completeness
// is checked before the signature, so a size of 0 reports an incomplete record although its
// signature no longer fits either.
TEST_F(ReleaseTest, SignatureThreats) {
  nlohmann::json rec = record();
  std::string sig = rec["sig"];
  std::string raw = key.sign(testsign::message(testsign::kModTag, "1.2", rec["sha256"], 1000));
  std::string upper = rec["sha256"];
  for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::string flipped = raw;
  flipped[10] = char(flipped[10] ^ 0x20);
  // 64 raw bytes make 88 base64 characters, so 87 leave the last group of four unfinished, while
  // 63 raw bytes decode well but have the wrong length. 2147483649 is 2 × 1073741824 + 1, one byte
  // over the limit.
  struct Case { std::string name; nlohmann::json patch; std::string err; } cases[] = {
      {"bit flipped", {{"sig", testsign::b64(flipped)}}, kMismatch},
      {"truncated", {{"sig", testsign::b64(raw.substr(0, 63))}}, kNoSig},
      {"trailing line break", {{"sig", sig + "\n"}}, kNoSig},
      {"odd length text", {{"sig", sig.substr(0, 87)}}, kNoSig},
      {"empty", {{"sig", ""}}, kNoSig},
      {"another kind's tag line",
       {{"sig", key.signB64(testsign::message(testsign::kVornTag, "1.2", rec["sha256"], 1000))}}, kMismatch},
      {"other version", {{"version", "1.3"}}, kMismatch},
      {"other size", {{"size", 999}}, kMismatch},
      {"upper-case digest signs the same", {{"sha256", upper}}, ""},
      {"size 0", {{"size", 0}}, "the server's release info is incomplete"},
      {"size 2 GiB + 1", {{"size", 2147483649LL}}, "the server's release info is incomplete"},
      {"short digest", {{"sha256", "abc"}}, "the server's release info is incomplete"},
      {"no version", {{"version", ""}}, "the server's release info is incomplete"},
  };
  for (const auto& c : cases) {
    // Patched on a copy, so that no case inherits the change of the one before it.
    nlohmann::json r = rec;
    r.update(c.patch);
    serve(r);
    EXPECT_EQ(fetchErr(), c.err) << c.name;
  }
  // 2 GiB exactly is a complete record (the signature is made for it)
  std::string sha(64, 'a');
  // There is no url in this record and it still passes: completeness covers the version, the
  // digest and the size.
  nlohmann::json big = {{"version", "9"}, {"size", 2147483648LL}, {"sha256", sha},
                        {"sig", key.signB64(testsign::message(testsign::kModTag, "9", sha, 2147483648LL))}};
  serve(big);
  EXPECT_EQ(fetchErr(), "");
}

TEST_F(ReleaseTest, BadRecordsAndServerAnswers) {
  // The notes of 1100000 characters push the body past 1 MiB (1048576 bytes); the part that is
  // decoded ends inside the text and no longer parses, hence the same error as for junk.
  struct Case { std::string name; Reply reply; std::string err; } cases[] = {
      {"array", Reply::json(nlohmann::json::array()), "release info: not a JSON object"},
      {"size as text", Reply::json({{"version", "1"}, {"size", "1000"}}), "release info: \"size\" is not a whole number"},
      {"size with fraction", Reply::json({{"version", "1"}, {"size", 10.5}}), "release info: \"size\" is not a whole number"},
      {"version as number", Reply::json({{"version", 1.2}}), "release info: \"version\" is not a text"},
      {"junk", Reply::make(200, "<html>", "text/html"), "the server's answer is not JSON"},
      {"over 1 MiB", Reply::json({{"version", "1"}, {"notes", std::string(1100000, 'n')}}), "the server's answer is not JSON"},
      {"404", Reply::error(404, "no"), "the server has no mod release yet"},
      {"503", Reply::error(503, "busy"), "the server is busy (HTTP 503) - trying again later"},
      {"502", Reply::error(502, "bad"), "HTTP 502"},
  };
  for (const auto& c : cases) {
    hub.on("GET", "/api/mod/latest", c.reply);
    std::string err = fetchErr();
    // Only the start is compared, so details that follow the fixed words don't matter.
    EXPECT_TRUE(err.starts_with(c.err)) << c.name << ": " << err;
  }
  hub.on("GET", "/api/mod/latest", Reply::error(404, "no"));
  EXPECT_THROW(fetchRelease(cfg), NoReleaseError);
  Reply busy = Reply::error(429, "busy");
  busy.headers.emplace_back("Retry-After", "3600");
  hub.on("GET", "/api/mod/latest", busy);
  try {
    fetchRelease(cfg);
    ADD_FAILURE() << "no error";
  } catch (const RetryAfterError& e) {
    EXPECT_EQ(e.wait.count(), 3600);
  }
  hub.on("GET", "/api/mod/latest", Reply::error(503, "busy"));
  try {
    fetchRelease(cfg);
  } catch (const RetryAfterError& e) {
    // No Retry-After header was added to this answer, and the wait is then 900 seconds.
    EXPECT_EQ(e.wait.count(), 900);
  }
}

TEST_F(ReleaseTest, KeyRoutes) {
  serve(record());
  // The value of alg must match exactly, letter case included, while the member names may be in
  // any case. A 404 on the key route gives the same text as one on the release route.
  struct Case { std::string name; Reply reply; std::string err; } cases[] = {
      {"other algorithm", Reply::json({{"alg", "rsa"}, {"key", key.publicB64()}}), "unknown release key type"},
      {"upper-case alg", Reply::json({{"alg", "ED25519"}, {"key", key.publicB64()}}), "unknown release key type"},
      {"key not 32 bytes", Reply::json({{"alg", "ed25519"}, {"key", testsign::b64("short")}}), "the server sent a broken release key"},
      {"key not base64", Reply::json({{"alg", "ed25519"}, {"key", "***"}}), "the server sent a broken release key"},
      {"junk", Reply::make(200, "nope", "text/plain"), "the server's answer is not JSON"},
      {"route missing", Reply::error(404, "x"), "the server has no mod release yet"},
      {"route down", Reply::error(500, "x"), "HTTP 500"},
  };
  for (const auto& c : cases) {
    hub.on("GET", "/api/mod/pubkey", c.reply);
    std::string err = fetchErr();
    EXPECT_TRUE(err.starts_with(c.err)) << c.name << ": " << err;
    // A key is stored only after it has passed its checks. This also keeps the cases apart, as a
    // remembered key would let a later one succeed.
    EXPECT_FALSE(fs::exists(trustFile())) << c.name << ": nothing stored";
  }
  // member names of the key answer are matched without regard to case
  hub.on("GET", "/api/mod/pubkey", Reply::json({{"ALG", "ed25519"}, {"Key", key.publicB64()}}));
  EXPECT_EQ(fetchErr(), "");
}

TEST_F(ReleaseTest, ChangedKeyIsRefusedUntilTrustIsReset) {
  serve(record());
  ASSERT_EQ(fetchErr(), "");
  testsign::KeyPair other;
  servePubkey(other);
  // The record is properly signed with the new key, so the refusal comes from the remembered key
  // alone.
  serve(testsign::record(other, testsign::kModTag, "1.2", file, "/dl/mod.zip"));
  EXPECT_EQ(fetchErr(), "the server's update signing key changed (was " + keyID(key.publicRaw()) + ", now " +
                            keyID(other.publicRaw()) +
                            ") - updates are refused. If the server owner announced a new key, press \"Reset update "
                            "trust\" in Ostrevane Vorn");
  resetTrust(hub.url());
  EXPECT_EQ(fetchErr(), "");
  EXPECT_EQ(loadTrustErr()[hub.url()].key, other.publicB64());
}

TEST_F(ReleaseTest, DamagedTrustFileRefusesUntilReset) {
  serve(record());
  const std::string damaged =
      "release_trust.json is damaged - updates are refused until you press \"Reset update trust\" in Ostrevane Vorn";
  fs::create_directories(env.cfgDir());
  // Damage is text that doesn't parse, a top value that is not an object, an entry that is not
  // one, or a since that is not a number. null and {} count as an empty table, so first contact
  // follows and succeeds.
  struct Case { std::string text, err; } cases[] = {
      {"{not json", damaged}, {"[1,2]", damaged}, {"\"text\"", damaged}, {"{\"h\": 5}", damaged},
      {"{\"h\": {\"since\": \"x\"}}", damaged}, {"null", ""}, {"{}", ""},
  };
  for (const auto& c : cases) {
    writeFileAtomic(trustFile(), c.text);
    EXPECT_EQ(fetchErr(), c.err) << c.text;
    if (!c.err.empty()) EXPECT_EQ(readFile(trustFile()), c.text) << "the damaged file is left as it was";
  }
  writeFileAtomic(trustFile(), "[junk");
  // Clearing resets the Hub's count of requests but keeps its routes: the fetch after the reset
  // below gets its answers without serving them again.
  hub.clear();
  EXPECT_EQ(fetchErr(), damaged);
  EXPECT_EQ(hub.count("GET", "/api/mod/pubkey"), 0u) << "nothing fetched with a damaged file";
  resetTrust(hub.url());
  // Entries of a damaged file can't be read, so resetting one Hub here leaves an empty table for
  // all of them.
  EXPECT_EQ(readFile(trustFile()), "{}");
  EXPECT_EQ(fetchErr(), "");
}

TEST_F(ReleaseTest, PolicyOfPinnedAndServerKeys) {
  serve(record());
  cfg.AllowServerSigned = false;
  EXPECT_THROW(fetchRelease(cfg), ServerSignedError);
  // The policy is applied before the network is used, so the key route sees no request.
  EXPECT_EQ(hub.count("GET", "/api/mod/pubkey"), 0u);
  // the official Hub's own key is trusted while no key is pinned
  setOfficialHubTest([&](std::string_view h) { return h == hub.url(); });
  EXPECT_EQ(fetchErr(), "");

  // a pinned key verifies without asking for the Hub's key
  testsign::KeyPair pinned;
  // The first text doesn't decode, the second is too short, and the third counts once the blank
  // and the line break are trimmed off. One key is left.
  setPinnedKeyTexts(std::vector<std::string>{"not base64", testsign::b64("short"), " " + pinned.publicB64() + "\n"});
  ASSERT_EQ(pinnedKeys().size(), 1u);
  hub.clear();
  serve(testsign::record(pinned, testsign::kModTag, "1.2", file, "/dl/mod.zip"));
  Verified v = fetchRelease(cfg);
  EXPECT_EQ(v.key, pinned.publicRaw());
  EXPECT_EQ(hub.count("GET", "/api/mod/pubkey"), 0u);
  // with a pinned list, the official Hub's own key is no longer enough
  serve(record());
  EXPECT_THROW(fetchRelease(cfg), ServerSignedError);
  cfg.AllowServerSigned = true;
  // The setting lets the Hub's own key through again, even though a key is pinned.
  EXPECT_EQ(fetchErr(), "");
}

TEST(Trust, FirstContactOnlyOverHttpsOrLoopback) {
  testing::Env env;
  testsign::KeyPair k;
  auto fetch = [&] { return k.publicB64(); };
  EXPECT_EQ(errorOf([&] { trustedKey("http://hub.example", fetch); }),
            "the server's update signing key can only be learnt over https - updates are refused");
  EXPECT_FALSE(fs::exists(trustFile()));
  EXPECT_EQ(trustedKey("https://hub.example", fetch), k.publicRaw());
  // Plain http is accepted for the loopback address, where the key doesn't cross a network.
  EXPECT_EQ(trustedKey("http://127.0.0.1:9", fetch), k.publicRaw());
  // the table keeps the address's letter case
  EXPECT_EQ(trustedKey("https://HUB.example", fetch), k.publicRaw());
  // The entries are hub.example, HUB.example and the loopback address; the refused http address
  // left none.
  EXPECT_EQ(loadTrustErr().size(), 3u);
  // a Hub remembered earlier keeps working over any address form it was stored under
  auto down = []() -> std::string { throw Error("connection refused"); };
  EXPECT_EQ(trustedKey("https://hub.example", down), k.publicRaw());
  // With nothing remembered there is no key to fall back on, and the error of fetch comes through
  // unchanged.
  EXPECT_EQ(errorOf([&] { trustedKey("https://new.example", down); }), "connection refused");
}

TEST(Trust, IsOfficialHubComparesNormalForms) {
  // Letter case, a slash at the end and blanks around the address don't matter; another path or
  // plain http does.
  struct Case { const char* addr; bool want; } cases[] = {
      {"https://hub.ostrevane.net", true}, {"HTTPS://Hub.Ostrevane.NET/", true}, {" https://hub.ostrevane.net ", true},
      {"https://hub.ostrevane.net/other", false}, {"http://hub.ostrevane.net", false}, {"https://evil.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isOfficialHub(c.addr), c.want) << c.addr;
}

TEST(AbsURL, Table) {
  // A reference without a leading slash goes below the Hub's path: /base and dl/mod.zip give
  // /base/dl/mod.zip, where usual URL resolution would replace the last segment and give
  // /dl/mod.zip.
  struct Case { const char *hub, *ref, *want; } cases[] = {
      {"https://hub.test", "/dl/mod.zip", "https://hub.test/dl/mod.zip"},
      {"https://hub.test/base", "dl/mod.zip", "https://hub.test/base/dl/mod.zip"},
      {"https://hub.test", "https://cdn.test/x.zip", "https://cdn.test/x.zip"},
      {"https://hub.test", "http://cdn.test/x.zip", "http://cdn.test/x.zip"},
      {"https://hub.test", "ftp://cdn.test/x.zip", "bad download address"},
      {"https://hub.test", "file:///etc/passwd", "bad download address"},
  };
  for (const auto& c : cases) {
    std::string got;
    std::string err = errorOf([&] { got = absURL(c.hub, c.ref); });
    EXPECT_EQ(err.empty() ? got : err, c.want) << c.ref;
  }
  EXPECT_THROW(absURL("https://hub.test", "javascript:alert(1)"), Error);  // does not even parse as an address
}

}  // namespace
}  // namespace ov::updates
