#include "harness.h"
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/process.h"

namespace e2e {

Home::Home() {
  std::string tmpl = (fs::temp_directory_path() / "ov-e2e-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  fs::create_directories(root_ / "config");
  fs::create_directories(root_ / "data");
}
Home::~Home() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}
std::vector<std::string> Home::opened() const {
  std::vector<std::string> out;
  std::ifstream in(openedFile());
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string Reply::header(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

namespace {
// An environment for a child, made from this process's own.
class ChildEnv {
 public:
  ChildEnv() {
    for (char** e = environ; *e; ++e) vars_.emplace_back(*e);
  }
  void set(const std::string& k, const std::string& v) {
    unset(k);
    vars_.push_back(k + "=" + v);
  }
  void unset(const std::string& k) {
    std::erase_if(vars_, [&](const std::string& e) { return e.size() > k.size() && e[k.size()] == '=' && e.starts_with(k); });
  }
  // The list for execve: valid while this object lives unchanged.
  std::vector<char*> pointers() const { return ov::platform::execList(vars_); }

 private:
  std::vector<std::string> vars_;
};

// Each thread of a process with what it waits on in the kernel: which start tasks are
// running yet, and where the process is stuck.
std::string threadsWaiting(pid_t pid) {
  std::string out;
  std::error_code ec;
  for (const auto& t : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    auto first = [&](const char* name) {
      std::ifstream in(t.path() / name);
      std::string v;
      std::getline(in, v);
      return v;
    };
    out += "\n  thread " + t.path().filename().string() + " " + first("comm") + ": " + first("wchan");
  }
  return out;
}
}  // namespace

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

const fs::path& testProcesses() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "ov-e2e-processes-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    static const fs::path made = tmpl;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(made, ec);
    });
    return made;
  }();
  return dir;
}

ListedProcess::ListedProcess(const std::string& image) {
  const fs::path list = testProcesses();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    execl("/bin/sleep", "sleep", "300", (char*)nullptr);
    _exit(127);
  }
  // the entry appears whole: its command line is written before it is named by the pid
  const fs::path entry = list / std::to_string(pid_), part = list / ("." + std::to_string(pid_));
  fs::create_directories(part);
  std::ofstream(part / "cmdline", std::ios::binary) << image << '\0' << "300" << '\0';
  fs::rename(part, entry);
}

void ListedProcess::stop() {
  if (pid_ <= 0) return;
  std::error_code ec;
  fs::remove_all(testProcesses() / std::to_string(pid_), ec);
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

Program::Program(Options opt) : home_(opt.home ? opt.home : std::make_shared<Home>()) {
  port_ = opt.port ? opt.port : freePort();
  std::vector<std::string> argv{opt.program.empty() ? std::string(OV_PROGRAM) : opt.program};
  argv.insert(argv.end(), opt.args.begin(), opt.args.end());
  std::string addr = opt.listenHost + ":" + std::to_string(port_);
  // The child's environment and arguments are made here: between fork and exec the child
  // may not allocate or take a lock, since another thread of this process (a fake Hub's)
  // may have held the allocator's lock at the fork, and the child would wait on it forever.
  ChildEnv env;
  env.set("HOME", home_->path().string());
  env.set("XDG_CONFIG_HOME", (home_->path() / "config").string());
  env.set("XDG_DATA_HOME", (home_->path() / "data").string());
  env.unset("APPDATA");
  env.unset("DISPLAY");  // nothing on the desktop may open from a test
  env.set("DADERURURARIZ_ADDR", addr);
  // The BeamNG phone API on a free port of its own, so programs of parallel tests
  // never meet on its fixed one; BeamNG's folders only inside the home.
  env.set("DADERURURARIZ_BEAM_ADDR", "127.0.0.1:0");
  env.unset("LOCALAPPDATA");
  // Sockets in the home's own run folder: programs of tests side by side never share one.
  env.unset("XDG_RUNTIME_DIR");
  if (opt.machineProcesses)
    env.unset("OV_TEST_PROCESSES");
  else
    env.set("OV_TEST_PROCESSES", testProcesses().string());
  if (opt.recordOpens) {
    const fs::path bin = home_->path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << home_->openedFile().string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms(0755));
    const char* path = std::getenv("PATH");
    env.set("PATH", bin.string() + ":" + (path && *path ? path : "/usr/bin:/bin"));
  }
  for (const auto& [k, v] : opt.env) env.set(k, v);
  std::vector<char*> cargv = ov::platform::execList(argv);
  std::vector<char*> cenv = env.pointers();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a crashed test leaves no program behind
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  if (opt.waitReady) {
    int lastStatus = 0;
    bool up = waitFor(
        [&] {
          if (!running()) return true;
          lastStatus = get("/api/status").status;
          return lastStatus == 200;
        },
        std::chrono::seconds(30));
    if (!up || !running()) {
      // Say why: whether it ended or answered something else, and the end of its log.
      std::string why = running() ? "still running, /api/status last gave " + std::to_string(lastStatus)
                                  : "it ended with status " + std::to_string(exit_.value_or(-1));
      auto lines = logLines();
      for (size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); i++) why += "\n  log: " + lines[i];
      if (running()) why += threadsWaiting(pid_);
      throw std::runtime_error("the program did not come up on " + addr + " (" + why + ")");
    }
  }
}

Program::~Program() { kill(); }

Reply requestAt(int port, const std::string& method, const std::string& path, const std::string& body,
                const Headers& headers, const std::string& contentType) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(2, 0);
  cli.set_read_timeout(10, 0);
  httplib::Request req;
  req.method = method;
  req.path = path;
  for (auto& [k, v] : headers) req.headers.emplace(k, v);
  if (!body.empty() || method == "POST") {
    req.body = body;
    if (!req.has_header("Content-Type")) req.headers.emplace("Content-Type", contentType);
  }
  Reply out;
  httplib::Response res;
  httplib::Error err = httplib::Error::Success;
  if (!cli.send(req, res, err)) return out;
  out.status = res.status;
  out.body = res.body;
  for (auto& [k, v] : res.headers) out.headers.emplace(k, v);
  return out;
}

Reply Program::request(const std::string& method, const std::string& path, const std::string& body,
                       const Headers& headers, const std::string& contentType) {
  Headers all = headers;
  bool hasHost = false;
  for (auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), "Host") == 0) hasHost = true;
  if (!hasHost) all.emplace_back("Host", addr());
  return requestAt(port_, method, path, body, all, contentType);
}

std::vector<std::string> Program::logLines() const {
  std::ifstream in(home_->logFile());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

nlohmann::ordered_json Program::configJSON() const {
  std::ifstream in(home_->configFile());
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::ordered_json::parse(ss.str());
}

std::optional<int> Program::waitExit(std::chrono::milliseconds limit) {
  if (exit_) return exit_;
  if (pid_ <= 0) return std::nullopt;
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      exit_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      return exit_;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Program::running() { return !waitExit(std::chrono::milliseconds(0)).has_value(); }

void Program::kill() {
  if (pid_ <= 0 || exit_) return;
  ::kill(pid_, SIGKILL);
  int st = 0;
  if (waitpid(pid_, &st, 0) == pid_) exit_ = -1;
}
}  // namespace e2e
