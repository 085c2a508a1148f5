#include "platform/app_windows.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <gtest/gtest.h>
#include "platform/process.h"
#include "platform/test_env.h"
namespace ov::platform {
namespace {
using namespace std::chrono_literals;

bool hasTool(const std::string& program) {
  return runProgram({"sh", "-c", "command -v \"$0\" >/dev/null", program}, 5s).code == 0;
}

// A child started by argument vector with DISPLAY set; ended by its pid.
struct XClient {
  pid_t pid = -1;
  XClient(const std::vector<std::string>& argv, const std::string& display) {
    // Everything the child needs is made before the fork: it may not allocate before exec.
    std::vector<std::string> all{"/usr/bin/env", "DISPLAY=" + display};
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char*> a = execList(all);
    pid = ::fork();
    if (pid == 0) {
      ::execv(a[0], a.data());
      _exit(127);
    }
  }
  ~XClient() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

bool shownSoon(const std::function<bool()>& cond) {
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(100ms))
    if (cond()) return true;
  return false;
}

std::string netState(uint64_t id) {
  return runProgram({"xprop", "-id", std::to_string(id), "_NET_WM_STATE"}, 5s).out;
}

// A real X server (Xvfb) with a window manager (openbox, which keeps the "above" and
// hidden states) and a window whose title the test sets.
TEST(AppWindows, ListMarkAboveAndMinimiseOnAnX11Desktop) {
  for (const char* p : {"Xvfb", "openbox", "xmessage", "xdotool", "wmctrl", "xprop"})
    if (!hasTool(p)) GTEST_SKIP() << p << " is not installed";
  // a display of our own: Xvfb picks a free number and writes it to the pipe
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  XClient x({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", "800x600x24"}, "");
  ::close(fds[1]);
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = ":" + number;
  testing::EnvGuard env;
  env.set("DISPLAY", display);
  ASSERT_TRUE(shownSoon([&] { return runProgram({"xprop", "-root"}, 5s).code == 0; })) << "Xvfb did not come up";
  // openbox answers wmctrl before it has finished starting, and a window mapped in that
  // gap can stay unmapped; its start-up command marks the end of its start
  testing::TempDir dir;
  const auto ready = dir.path() / "wm-ready";
  XClient wm({"openbox", "--sm-disable", "--startup", "touch '" + ready.string() + "'"}, display);
  ASSERT_TRUE(shownSoon([&] { return std::filesystem::exists(ready); })) << "openbox did not come up";
  const std::string title = "Ostrevane World Loading \"quoted\" .* " + std::to_string(::getpid());

  // Should the window still not show, it is started again (up to three times); what
  // the tools themselves saw goes into the failure.
  uint64_t id = 0;
  std::string seen;
  std::unique_ptr<XClient> win;
  for (int attempt = 0; attempt < 3 && id == 0; ++attempt) {
    win = std::make_unique<XClient>(std::vector<std::string>{"xmessage", "-title", title, "a window of the test"}, display);
    std::string last;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (id == 0 && std::chrono::steady_clock::now() < end) {
      try {
        for (const auto& w : titledWindows())
          if (w.title == title) id = w.id;
      } catch (const std::exception& e) {
        last = e.what();  // the window may not be mapped yet
      }
      if (id == 0) std::this_thread::sleep_for(100ms);
    }
    if (id != 0) break;
    int status = 0;
    const bool ended = ::waitpid(win->pid, &status, WNOHANG) == win->pid;
    if (ended) win->pid = -1;
    seen += "\nattempt " + std::to_string(attempt + 1) + ": xmessage " + (ended ? "ended" : "running") +
            "; last error: " + last + "; wmctrl -l: " + runProgram({"wmctrl", "-l"}, 5s).out +
            "; xdotool search --name: " + runProgram({"xdotool", "search", "--name", "Ostrevane"}, 5s).out;
  }
  ASSERT_NE(id, 0u) << "the test window was not listed:" << seen;

  setAbove(id, true);
  EXPECT_TRUE(shownSoon([&] { return netState(id).find("_NET_WM_STATE_ABOVE") != std::string::npos; })) << netState(id);
  setAbove(id, false);
  EXPECT_TRUE(shownSoon([&] { return netState(id).find("_NET_WM_STATE_ABOVE") == std::string::npos; })) << netState(id);
  minimiseWindow(id);
  EXPECT_TRUE(shownSoon([&] { return netState(id).find("_NET_WM_STATE_HIDDEN") != std::string::npos; })) << netState(id);
  // a minimised window is no longer visible, so the list leaves it out
  EXPECT_TRUE(shownSoon([&] {
    for (const auto& w : titledWindows())
      if (w.id == id) return false;
    return true;
  }));
}

TEST(AppWindows, NoDisplayFails) {
  testing::EnvGuard env;
  env.set("DISPLAY", ":0.bad-display");
  EXPECT_THROW(titledWindows(), std::exception);
}

// The game-capture calls go to xdotool by argument vector; a recording stand-in on
// PATH shows what it was asked.
TEST(AppWindows, RaiseActiveAndKeysThroughXdotool) {
  testing::TempDir bin;
  const auto log = bin.path() / "calls";
  {
    std::ofstream f(bin.path() / "xdotool");
    f << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << log.string() << "'\necho >> '" << log.string()
      << "'\n[ \"$1\" = getactivewindow ] && echo 4194311\n[ \"$2\" = --sync ] && [ \"$3\" = 9 ] && exit 1\nexit 0\n";
  }
  std::filesystem::permissions(bin.path() / "xdotool", std::filesystem::perms::owner_all);
  testing::EnvGuard env;
  env.set("PATH", bin.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
  raiseWindow(4194311);
  EXPECT_EQ(activeWindow(), 4194311u);
  sendKeys("super+alt+g");
  EXPECT_THROW(raiseWindow(9), std::exception);
  EXPECT_THROW(sendKeys("--help"), std::exception);
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "windowactivate|--sync|4194311|\ngetactivewindow|\nkey|super+alt+g|\nwindowactivate|--sync|9|\n");
}
}  // namespace
}  // namespace ov::platform
