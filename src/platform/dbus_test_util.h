// Test doubles on a private D-Bus session bus: the desktop's notification service
// (python3-dbusmock's notification-daemon template, whose log records every Notify
// call) and the buses other doubles start their services on.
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
#include "platform/process.h"
#include "platform/test_env.h"
extern char** environ;
namespace ov::platform::testing {

// A private session bus (dbus-daemon --session) that DBUS_SESSION_BUS_ADDRESS points at
// while the object lives, and python3-dbusmock services started on it.
class PrivateBus {
 public:
  PrivateBus() {
    addrFile_ = dir_.path() / "addr";
    pidFile_ = dir_.path() / "pid";
    std::string cmd = "dbus-daemon --session --fork --print-address=4 --print-pid=3 3>" + pidFile_.string() + " 4>" +
                      addrFile_.string() + " </dev/null >/dev/null";
    if (std::system(cmd.c_str()) != 0) return;
    for (int i = 0; i < 100 && addr_.empty(); i++) {
      std::ifstream(addrFile_) >> addr_;
      if (addr_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream(pidFile_) >> busPid_;
    if (!addr_.empty()) env_.set("DBUS_SESSION_BUS_ADDRESS", addr_);
  }
  ~PrivateBus() {
    for (pid_t p : mocks_) stop(p);
    if (busPid_ > 0) ::kill(busPid_, SIGTERM);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  bool up() const { return !addr_.empty(); }
  const fs::path& dir() const { return dir_.path(); }
  // Starts `python3 -m dbusmock <args>` with extra environment entries ("NAME=value");
  // ready once `busName` answers on the bus. 0 when it did not come up.
  pid_t startMock(const std::vector<std::string>& mockArgs, const std::string& busName, const std::string& objPath,
                  const std::vector<std::string>& extraEnv = {}) {
    if (!up()) return 0;
    std::vector<std::string> args = {"/usr/bin/python3", "-m", "dbusmock"};
    args.insert(args.end(), mockArgs.begin(), mockArgs.end());
    std::vector<char*> argv = execList(args);
    std::vector<std::string> envs(extraEnv);
    for (char** e = environ; *e; e++) envs.emplace_back(*e);
    std::vector<char*> envp = execList(envs);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return 0;
    const std::string probe = "gdbus introspect --session --dest " + busName + " --object-path " + objPath +
                              " >/dev/null 2>&1";
    // Generous: under a loaded CI machine python's start alone can take seconds.
    for (int i = 0; i < 400; i++) {
      if (std::system(probe.c_str()) == 0) {
        mocks_.push_back(pid);
        return pid;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop(pid);
    return 0;
  }
  static void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    int st;
    ::waitpid(pid, &st, 0);
  }
  void stopMock(pid_t pid) {
    std::erase(mocks_, pid);
    stop(pid);
  }

 private:
  TempDir dir_;
  EnvGuard env_;
  fs::path addrFile_, pidFile_;
  std::string addr_;
  pid_t busPid_ = 0;
  std::vector<pid_t> mocks_;
};

#ifdef OV_SOURCE_DIR
// The media player double of tests/tools/mpris_player.py as org.mpris.MediaPlayer2.<name>,
// with its parameters as a JSON object and its call log at `log`; 0 when it did not start.
inline pid_t startMprisPlayer(PrivateBus& bus, const std::string& name, const std::string& paramsJSON,
                              const fs::path& log) {
  return bus.startMock({"--template", std::string(OV_SOURCE_DIR) + "/tests/tools/mpris_player.py", "-l", log.string(),
                        "-p", paramsJSON},
                       "org.mpris.MediaPlayer2." + name, "/org/mpris/MediaPlayer2", {"MPRIS_DOUBLE_NAME=" + name});
}
#endif

class NotifyMock {
 public:
  NotifyMock() {
    log_ = bus_.dir() / "notify.log";
    ready_ = bus_.startMock({"--template", "notification_daemon", "-l", log_.string()},
                            "org.freedesktop.Notifications", "/org/freedesktop/Notifications") != 0;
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
  PrivateBus bus_;
  fs::path log_;
  bool ready_ = false;
};
}  // namespace ov::platform::testing
