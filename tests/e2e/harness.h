// Starts the real program in a private home on a free loopback port and talks to it.
#pragma once
#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "free_port.h"
namespace e2e {
namespace fs = std::filesystem;

// A temporary HOME with its XDG folders; removed when the last holder lets go.
class Home {
 public:
  Home();
  ~Home();
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;
  const fs::path& path() const { return root_; }
  fs::path configDir() const { return root_ / "config" / "DaderururAriz"; }
  fs::path logFile() const { return configDir() / "daderururariz.log"; }
  fs::path configFile() const { return configDir() / "config.json"; }
  // What the recording xdg-open (Options::recordOpens) was given, one address a line.
  fs::path openedFile() const { return root_ / "opened.txt"; }
  std::vector<std::string> opened() const;

 private:
  fs::path root_;
};

using testtools::freePort;

struct Reply {
  int status = 0;  // 0 when the request failed
  std::string body;
  std::multimap<std::string, std::string> headers;
  std::string header(const std::string& name) const;
  nlohmann::json json() const { return nlohmann::json::parse(body); }
};
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Options {
  std::vector<std::string> args{"--background"};
  std::shared_ptr<Home> home;  // a fresh one when empty; pass one on to restart in it
  int port = 0;                // a free one when 0
  std::string listenHost = "127.0.0.1";  // the host part of DADERURURARIZ_ADDR
  bool waitReady = true;       // wait until /api/status answers 200
  std::string program;         // the program file to start; the build's own when empty
  std::vector<std::pair<std::string, std::string>> env{};  // set in the program's environment
  // The program reads the machine's process list instead of the test's own (see
  // testProcesses): only for a test that looks for processes the program starts itself.
  // Such a test holds the machine's process list alone (tests/e2e/CMakeLists.txt).
  bool machineProcesses = false;
  // A recording xdg-open first on PATH: what the program opens is noted in the home's
  // openedFile() instead of reaching the desktop.
  bool recordOpens = false;
};

// The process list every program of this test reads (OV_TEST_PROCESSES): a folder laid
// out like /proc, made once per test process and empty until a test lists a process.
const fs::path& testProcesses();

// A child listed in the test's process list under argv[0] `image` for as long as the
// test needs it; on the machine it is a plain sleep, so programs of other tests never
// take it for a game.
class ListedProcess {
 public:
  explicit ListedProcess(const std::string& image);
  ~ListedProcess() { stop(); }
  ListedProcess(const ListedProcess&) = delete;
  ListedProcess& operator=(const ListedProcess&) = delete;
  void stop();  // ends it and takes it off the list
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// One request to a loopback port of any of the program's servers, with any Host.
Reply requestAt(int port, const std::string& method, const std::string& path, const std::string& body,
                const Headers& headers, const std::string& contentType = "application/json");

class Program {
 public:
  explicit Program(Options opt = {});
  ~Program();  // kills the process when it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  int port() const { return port_; }
  std::string addr() const { return "127.0.0.1:" + std::to_string(port_); }
  pid_t pid() const { return pid_; }
  const std::shared_ptr<Home>& home() const { return home_; }

  // Requests carry Host = addr() unless the headers name another.
  Reply request(const std::string& method, const std::string& path, const std::string& body = {},
                const Headers& headers = {}, const std::string& contentType = "application/json");
  Reply get(const std::string& path, const Headers& headers = {}) { return request("GET", path, {}, headers); }
  Reply post(const std::string& path, const std::string& body = "{}", const Headers& headers = {}) {
    return request("POST", path, body, headers);
  }

  std::vector<std::string> logLines() const;
  nlohmann::ordered_json configJSON() const;  // config.json as written, key order kept

  // The exit code once the process ended within the limit (-1 for a signal).
  std::optional<int> waitExit(std::chrono::milliseconds limit);
  bool running();
  void kill();  // SIGKILL and reap; only this program's own process

 private:
  std::shared_ptr<Home> home_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::optional<int> exit_;
};

// Polls until cond holds or the limit passes; returns the last answer.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit);
}  // namespace e2e
