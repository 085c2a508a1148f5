// The main mod updated end to end through the file bus: the mod asks, the program
// finds the Hub's signed release, downloads it (continuing a dropped download with a
// Range request), verifies it, waits while the game runs and swaps it in once it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "fake_hub.h"
#include "fake_mod.h"
#include "game_home.h"
#include "release_signer.h"
#include "test_zip.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using e2e::FakeGame;

// The state attribute of modupdate.xml, "" while it is missing or half written.
std::string fileState(const fs::path& exchange, std::string* done = nullptr) {
  auto text = fakemod::slurp(exchange / "modupdate.xml");
  if (!text || !fakemod::wholeXML(*text)) return "";
  auto attr = [&](const std::string& name) {
    size_t at = text->find(" " + name + "=\"");
    if (at == std::string::npos) return std::string();
    at += name.size() + 3;
    return text->substr(at, text->find('"', at) - at);
  };
  if (done) *done = attr("done");
  return attr("state");
}

TEST(ModUpdate, AvailableDownloadReadyWhileTheGameRunsThenApplied) {
  fakehub::FakeHub hub;
  testsign::KeyPair key;
  e2e::GameHome g(nlohmann::json{{"hubURL", hub.url()}, {"allowServerSigned", true}});
  auto& home = g.home;
  auto& mod = g.mod;
  const fs::path mods = g.game / "mods";
  fs::create_directories(mods);
  testzip::makeModZip(mods / "QM25_Ostrevane_Mod.zip", "1.0.0.0");

  // The new release: a zip big enough for progress, dropped once part-way.
  const fs::path built = home->path() / "new.zip";
  std::string filler(3 << 20, '\0');
  for (size_t i = 0; i < filler.size(); i++) filler[i] = char((i * 2654435761u) >> 11);
  testzip::makeModZip(built, "1.1.0.0", filler);
  const std::string zip = e2e::readBytes(built);
  hub.on("GET", "/api/mod/pubkey", fakehub::Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
  hub.on("GET", "/api/mod/latest",
         fakehub::Reply::json(testsign::record(key, testsign::kModTag, "1.1.0.0", zip, "/dl/mod.zip")));
  hub.once("GET", "/dl/mod.zip", fakehub::Reply::file({.content = zip, .dropAfter = int64_t(zip.size() / 2)}));
  hub.on("GET", "/dl/mod.zip", fakehub::Reply::file({.content = zip, .chunk = 256 << 10}));

  FakeGame running;  // the game is up while the update comes in
  e2e::Program p({.home = home});
  auto check = mod.ask("c1", "modUpdateCheck", {}, 60s);
  ASSERT_TRUE(check);
  ASSERT_TRUE(check->ok) << check->error;
  EXPECT_EQ(check->get("state"), "available");
  EXPECT_EQ(check->get("latest"), "1.1.0.0");
  EXPECT_EQ(check->get("installed"), "1.0.0.0");

  auto dl = mod.ask("d1", "modUpdateDownload", {}, 60s);
  ASSERT_TRUE(dl);
  ASSERT_TRUE(dl->ok) << dl->error;
  std::set<std::string> seen;
  std::string done;
  bool ready = e2e::waitFor(
      [&] {
        std::string s = fileState(mod.exchange(), &done);
        if (!s.empty()) seen.insert(s);
        return s == "ready";
      },
      120s);
  ASSERT_TRUE(ready) << "last state " << fileState(mod.exchange());
  EXPECT_TRUE(seen.count("downloading"));
  // The dropped download went on where it stopped.
  bool ranged = false;
  for (auto& r : hub.requests("GET", "/dl/mod.zip"))
    if (r.header("range").rfind("bytes=", 0) == 0 && r.header("range") != "bytes=0-") ranged = true;
  EXPECT_TRUE(ranged);
  EXPECT_GE(hub.count("GET", "/dl/mod.zip"), 2u);
  // Still the old mod while the game runs.
  auto st = mod.ask("s1", "modUpdateStatus", {}, 30s);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->get("state"), "ready");
  EXPECT_EQ(st->get("installed"), "1.0.0.0");
  EXPECT_NE(e2e::readBytes(mods / "QM25_Ostrevane_Mod.zip"), zip);

  running.stop();
  bool applied = e2e::waitFor([&] { return fileState(mod.exchange()) == "applied"; }, 90s);
  ASSERT_TRUE(applied) << "last state " << fileState(mod.exchange());
  EXPECT_EQ(e2e::readBytes(mods / "QM25_Ostrevane_Mod.zip"), zip);
  auto after = mod.ask("s2", "modUpdateStatus", {}, 30s);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->get("installed"), "1.1.0.0");
  // The old zip is kept in the backup folder.
  size_t backups = 0;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(g.game / "OVOstrevaneUpdate" / "backup", ec)) backups += e.is_regular_file();
  EXPECT_EQ(backups, 1u);
}
}  // namespace
