#include "games/ats/pipe.h"
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <gtest/gtest.h>
#include "fake_plugin.h"
#include "games/ats/ats_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::AtsEnv;
using testing::eventually;
using testtools::FakePlugin;
using namespace std::chrono_literals;

std::string pipeErr() { return atsPipeState()["error"]; }
std::string pipeName() { return atsPipeState()["name"]; }

struct Listener {
  platform::PipeServer srv;
  std::atomic<bool> stop{false};
  std::thread t;
  Listener(const fs::path& p, ListenTiming timing = {100ms, 10ms, 100ms}) : srv(p) {
    t = std::thread([this, timing] { atsListenOn(srv, timing, stop); });
  }
  ~Listener() { end(); }
  void end() {
    if (!t.joinable()) return;
    stop = true;
    srv.stop();
    t.join();
  }
};

TEST(AtsPipe, ServesThisUserWithMode0600AndAtMostFour) {
  AtsEnv env;
  fs::path path = env.root() / "run" / "OVOstrevaneATS";
  fs::create_directories(path.parent_path());
  Listener l(path);
  ASSERT_TRUE(eventually([&] { return pipeName() == path.string(); }));
  EXPECT_EQ(pipeErr(), "");
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::vector<std::unique_ptr<FakePlugin>> four;
  for (int i = 0; i < 4; ++i) {
    four.push_back(std::make_unique<FakePlugin>(path.string()));
    four.back()->hello();
    ASSERT_TRUE(four.back()->waitT("cfg")) << i;
  }
  // The fifth connects into the queue and waits; the pipe error says why.
  FakePlugin fifth(path.string());
  fifth.hello();
  ASSERT_TRUE(eventually([] { return pipeErr() == kBusyText; }));
  EXPECT_FALSE(fifth.waitT("cfg", 300ms));
  four.front()->closeWrite();
  ASSERT_TRUE(fifth.waitT("cfg"));
  EXPECT_EQ(atsPipeState()["sessions"], 4);
}

TEST(AtsPipe, ForeignUserIsClosedAtOnce) {
  AtsEnv env;
  fs::path path = env.root() / "OVOstrevaneATS";
  platform::PipeServer srv(path);
  srv.peerOf = [](int) { return std::optional<platform::PeerIdentity>({::getuid() + 1, 1}); };
  std::atomic<bool> stop{false};
  std::thread t([&] { atsListenOn(srv, {100ms, 10ms, 100ms}, stop); });
  FakePlugin other(path.string());
  try {
    other.hello();
  } catch (const std::exception&) {
    // The listener may already have closed the connection: that is the point.
  }
  EXPECT_TRUE(other.ended());
  EXPECT_FALSE(atsHasSession());
  EXPECT_TRUE(other.received().empty());
  stop = true;
  srv.stop();
  t.join();
}

TEST(AtsPipe, SecondCopyWaitsAndTakesOver) {
  AtsEnv env;
  fs::path path = env.root() / "OVOstrevaneATS";
  auto first = std::make_unique<Listener>(path);
  ASSERT_TRUE(eventually([&] { return pipeName() == path.string(); }));
  platform::PipeServer second(path);
  std::atomic<bool> stop{false};
  std::thread t([&] { atsListenOn(second, {100ms, 10ms, 100ms}, stop); });
  const std::string taken = "another program already has " + path.string() + " (is a second Ostrevane Vorn running?)";
  ASSERT_TRUE(eventually([&] { return pipeErr() == taken; }));
  EXPECT_EQ(pipeName(), "");
  // The line is logged just after the error is set.
  EXPECT_TRUE(eventually([&] {
    for (auto& line : env.log())
      if (line.rfind("ATS: " + taken + " (", 0) == 0) return true;
    return false;
  }));
  first->end();
  first.reset();
  ASSERT_TRUE(eventually([&] { return pipeName() == path.string() && pipeErr().empty(); }));
  FakePlugin p(path.string());
  p.hello();
  EXPECT_TRUE(p.waitT("cfg"));
  stop = true;
  second.stop();
  t.join();
}

TEST(AtsPipe, StaleSocketReplacedOtherFilesLeftAlone) {
  AtsEnv env;
  fs::path path = env.root() / "OVOstrevaneATS";
  {
    platform::PipeServer dead(path);
    ASSERT_EQ(dead.listen(), platform::ListenOutcome::ok);
    // Leaves its socket file behind, as a killed copy would.
    fs::path keep = env.root() / "kept";
    fs::create_hard_link(path, keep);
    dead.stop();
    fs::rename(keep, path);
  }
  {
    platform::PipeServer srv(path);
    EXPECT_EQ(srv.listen(), platform::ListenOutcome::ok);
  }
  testing::put(path, "not a socket");
  platform::PipeServer srv(path);
  std::string err;
  EXPECT_EQ(srv.listen(&err), platform::ListenOutcome::notSocket);
  Listener l(path);
  ASSERT_TRUE(eventually([&] {
    return pipeErr() == "another program already uses the name " + path.string() + " - restart your PC if this stays";
  }));
  l.end();
  EXPECT_EQ(readFile(path), "not a socket");
}

TEST(AtsPipe, SocketFolderAndClientName) {
  AtsEnv env;
  platform::testing::EnvGuard g;
  g.set("XDG_RUNTIME_DIR", "");
  fs::path run = platform::pipeFolder(env.root() / "cfg");
  EXPECT_EQ(run, env.root() / "cfg" / "run");
  struct stat st {};
  ASSERT_EQ(::stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  g.set("XDG_RUNTIME_DIR", (env.root() / "xdg").string());
  EXPECT_EQ(platform::pipeFolder(env.root() / "cfg"), env.root() / "xdg");
  EXPECT_EQ(platform::processName(::getpid()), "ats_tests");
  EXPECT_EQ(platform::processName(0), "");
  // A Windows program under Wine: the loader is the image, argv[0] names the program.
  fs::path loader = env.root() / "wine64-preloader";
  fs::copy_file("/bin/sleep", loader);
  fs::permissions(loader, fs::perms(0755));
  std::string a0 = "Z:\\Games\\TruckersMP Launcher.exe", a1 = "30";
  char* argv[] = {a0.data(), a1.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, loader.c_str(), nullptr, nullptr, argv, environ), 0);
  EXPECT_TRUE(eventually([&] { return platform::processName(pid) == "truckersmp launcher.exe"; }));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}
}  // namespace
}  // namespace ov::ats
