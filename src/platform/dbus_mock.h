// Test double of the desktop's notification service: a private D-Bus session bus
// with python3-dbusmock's notification-daemon template, whose log records every
// Notify call. DBUS_SESSION_BUS_ADDRESS points at it while the object lives.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "platform/test_env.h"
extern char** environ;
namespace ov::platform::testing {

class NotifyMock {
 public:
  NotifyMock() {
    addrFile_ = dir_.path() / "addr";
    pidFile_ = dir_.path() / "pid";
    log_ = dir_.path() / "notify.log";
    std::string cmd = "dbus-daemon --session --fork --print-address=4 --print-pid=3 3>" + pidFile_.string() + " 4>" +
                      addrFile_.string() + " </dev/null >/dev/null";
    if (std::system(cmd.c_str()) != 0) return;
    std::string addr;
    for (int i = 0; i < 100 && addr.empty(); i++) {
      std::ifstream(addrFile_) >> addr;
      if (addr.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream(pidFile_) >> busPid_;
    if (addr.empty()) return;
    env_.set("DBUS_SESSION_BUS_ADDRESS", addr);
    std::vector<std::string> args = {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l",
                                     log_.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&mockPid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) mockPid_ = 0;
    // Ready once the service answers on the bus.
    for (int i = 0; i < 200 && mockPid_; i++) {
      if (std::system("gdbus introspect --session --dest org.freedesktop.Notifications "
                      "--object-path /org/freedesktop/Notifications >/dev/null 2>&1") == 0) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~NotifyMock() {
    if (mockPid_) {
      ::kill(mockPid_, SIGTERM);
      int st;
      ::waitpid(mockPid_, &st, 0);
    }
    if (busPid_ > 0) ::kill(busPid_, SIGTERM);
  }
  bool ready() const { return ready_; }
  // The Notify lines of the log, e.g. `Notify "Ostrevane Vorn" 0 "" "title" "text" [] {...} 12000`.
  std::vector<std::string> notifies() const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line))
      if (auto at = line.find(" Notify "); at != std::string::npos) out.push_back(line.substr(at + 1));
    return out;
  }

 private:
  TempDir dir_;
  EnvGuard env_;
  fs::path addrFile_, pidFile_, log_;
  pid_t busPid_ = 0, mockPid_ = 0;
  bool ready_ = false;
};
}  // namespace ov::platform::testing
