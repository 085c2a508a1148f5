// The program replaces itself with a newer signed copy and hands over to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "fake_hub.h"
#include "game_home.h"
#include "harness.h"
#include "release_signer.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Processes whose program file is `exe`, with their argument lists.
std::vector<std::pair<pid_t, std::vector<std::string>>> processesOf(const fs::path& exe) {
  std::vector<std::pair<pid_t, std::vector<std::string>>> out;
  for (auto& e : fs::directory_iterator("/proc")) {
    pid_t pid = atoi(e.path().filename().c_str());
    if (pid <= 0) continue;
    std::error_code ec;
    if (fs::read_symlink(e.path() / "exe", ec) != exe || ec) continue;
    std::string cmd = e2e::readBytes(e.path() / "cmdline");
    std::vector<std::string> args;
    for (size_t i = 0; i < cmd.size();) {
      size_t z = cmd.find('\0', i);
      if (z == std::string::npos) z = cmd.size();
      args.push_back(cmd.substr(i, z - i));
      i = z + 1;
    }
    out.emplace_back(pid, args);
  }
  return out;
}

TEST(SelfUpdate, NewerSignedCopyIsPutInPlaceStartedAndTakesOver) {
  fakehub::FakeHub hub;
  testsign::KeyPair key;
  auto home = std::make_shared<e2e::Home>();
  fs::create_directories(home->configDir());
  {
    std::ofstream(home->configFile()) << nlohmann::json{{"hubURL", hub.url()}, {"allowServerSigned", true}}.dump();
  }
  // a private copy of the program: the swap replaces it
  const fs::path bin = home->path() / "bin" / "daderururariz";
  fs::create_directories(bin.parent_path());
  // Without its debug sections: the sanitizer build's program is larger than the
  // biggest update the program takes (200 MiB), a release build is far below it.
  const std::string strip = "objcopy --strip-debug '" + std::string(OV_PROGRAM) + "' '" + bin.string() + "'";
  if (std::system(strip.c_str()) != 0) {
    std::ofstream(bin, std::ios::binary) << e2e::readBytes(OV_PROGRAM);
  }
  const std::string original = e2e::readBytes(bin);
  fs::permissions(bin, fs::perms(0755));
  const std::string marker = "OVVORNVERSION=3.43.4;";
  size_t at = original.find(marker);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(original.find(marker, at + 1), std::string::npos) << "the marker is kept once";
  std::string newer = original;
  newer.replace(at, marker.size(), "OVVORNVERSION=3.43.5;");

  hub.on("GET", "/api/mod/pubkey", fakehub::Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
  hub.on("GET", "/api/vorn/latest",
         fakehub::Reply::json(testsign::record(key, testsign::kVornTag, "3.43.5", newer, "/dl/vorn")));
  hub.on("GET", "/dl/vorn", fakehub::Reply::file({.content = newer, .chunk = 1 << 20}));

  e2e::Program p({.home = home, .program = bin.string()});
  std::set<std::string> states;
  std::string version;
  bool took = e2e::waitFor(
      [&] {
        auto r = p.get("/api/status");
        if (r.status != 200) return false;
        auto j = nlohmann::json::parse(r.body, nullptr, false);
        if (!j.is_object()) return false;
        if (j.contains("self") && j["self"].contains("state")) states.insert(j["self"]["state"].get<std::string>());
        version = j.value("version", "");
        return version == "3.43.5";
      },
      180s);
  auto copies = processesOf(bin);
  for (auto& [pid, args] : copies)
    if (pid != p.pid()) ::kill(pid, SIGTERM);  // the copy the update started, once looked at
  ASSERT_TRUE(took) << "still " << version;
  EXPECT_TRUE(states.count("downloading") || states.count("ready")) << "the states show in the status route";
  EXPECT_TRUE(p.waitExit(20s).has_value()) << "the new copy stopped the old one";
  EXPECT_TRUE(e2e::readBytes(bin) == newer);
  EXPECT_TRUE(e2e::waitFor([&] { return !fs::exists(bin.string() + ".old"); }, 30s)) << "removed at the new copy's start";
  bool startedRight = false;
  for (auto& [pid, args] : copies)
    if (pid != p.pid())
      startedRight |= args == std::vector<std::string>{bin.string(), "--background", "--after-update"};
  EXPECT_TRUE(startedRight);
  // the new copy's log (it starts the file anew) tells of the handover
  auto lines = p.logLines();
  bool logged = false;
  for (auto& l : lines) logged |= l.find("replaced the older Ostrevane Vorn 3.43.4 that was still running") != std::string::npos;
  EXPECT_TRUE(logged);
}
}  // namespace
