// The program's own server: identity, guards, headers, stop.
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <optional>
#include <sstream>
#include <arpa/inet.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include "app/routes.h"
#include "base/files.h"
#include "base/http.h"
#include "harness.h"
#include "world/tile/driver/tile_sweep.h"
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool isClockPrefix(const std::string& s) {
  if (s.size() < 10) return false;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (!isdigit((unsigned char)s[i])) return false;
  return s[2] == ':' && s[5] == ':' && s[8] == ' ' && s[9] == ' ';
}

// The log opens with the start line, also when the start first cleans up after an earlier
// run (here a painting of the shared textures that ended with its process, left in the
// temporary folder).
TEST(Core, StatusAndFirstLogLine) {
  for (const bool leftover : {false, true}) {
    SCOPED_TRACE(leftover ? "an earlier run's painting left" : "nothing left");
    auto home = std::make_shared<e2e::Home>();
    const fs::path tmp = home->path() / "tmp";
    fs::create_directories(tmp);
    const fs::path left = tmp / ("ov-set-paint.build2147483646-1-" + ov::tile::wtBuildPlace() + ".a1B2c3");
    if (leftover) fs::create_directories(left / "sheets");
    e2e::Program p({.home = home, .env = {{"TMPDIR", tmp.string()}}});
    auto r = p.get("/api/status");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    auto j = r.json();
    EXPECT_EQ(j["app"], "Ostrevane Vorn");
    EXPECT_EQ(j["version"], "3.43.4");
    EXPECT_EQ(j["self"]["version"], "3.43.4");
    EXPECT_TRUE(j["hub"]["players"].is_null());
    auto lines = p.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(isClockPrefix(lines[0])) << lines[0];
    EXPECT_EQ(lines[0].substr(10), "Ostrevane Vorn 3.43.4 started");
    ASSERT_FALSE(j["log"].empty());
    EXPECT_EQ(j["log"][0], lines[0]);
    const bool saidRemoved = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("removed 1 folders that an earlier run's painting") != std::string::npos;
    });
    EXPECT_EQ(saidRemoved, leftover);
    EXPECT_FALSE(fs::exists(left));
  }
}

TEST(Core, HostGuard) {
  e2e::Program p;
  struct Case { std::string host; int status; } cases[] = {
      {p.addr(), 200},
      {"localhost:" + std::to_string(p.port()), 200},
      {"LOCALHOST:" + std::to_string(p.port()), 200},
      {"[::1]:" + std::to_string(p.port()), 200},
      {"localhost", 421},
      {"192.168.1.20:" + std::to_string(p.port()), 421},
      {"localhost:1", 421},
      {"evil.example", 421},
  };
  for (auto& c : cases) {
    auto r = p.get("/api/status", {{"Host", c.host}});
    EXPECT_EQ(r.status, c.status) << c.host;
    if (c.status == 421) {
      EXPECT_EQ(r.body, "Ostrevane Vorn only answers on this PC (http://" + p.addr() + ")\n");
      EXPECT_EQ(r.header("X-Frame-Options"), "");
    }
  }
}

TEST(Core, SecurityHeadersOnEveryAnswer) {
  e2e::Program p;
  for (const char* path : {"/", "/api/status", "/logo.png", "/nothing-here", "/radar.png"}) {
    auto r = p.get(path);
    EXPECT_NE(r.status, 0) << path;
    EXPECT_EQ(r.header("X-Frame-Options"), "DENY") << path;
    EXPECT_EQ(r.header("Content-Security-Policy"), "frame-ancestors 'none'") << path;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << path;
  }
}

TEST(Core, PagesAndMissingRoutes) {
  e2e::Program p;
  auto page = p.get("/");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<html lang=\"en\" data-look=\"ovblue\">"), std::string::npos);
  auto logo = p.get("/logo.png");
  EXPECT_EQ(logo.status, 200);
  EXPECT_EQ(logo.header("Content-Type"), "image/png");
  EXPECT_EQ(logo.body.substr(0, 4), "\x89PNG");
  for (const char* path : {"/foo", "/radar.png", "/radar.png?f=../config.json"}) {
    auto r = p.get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, "404 page not found\n") << path;
  }
}

TEST(Core, ForeignOriginAndWrongMethodGetNo) {
  e2e::Program p;
  struct Case { const char* method; const char* path; const char* origin; } cases[] = {
      {"GET", "/api/config", nullptr},
      {"POST", "/api/config", "https://evil.example"},
      {"POST", "/api/config", "null"},
      {"POST", "/api/stop", "http://evil.example"},
      {"POST", "/api/refresh", "https://127.0.0.1:1"},
      {"GET", "/api/stop", nullptr},
      {"GET", "/api/hub/leave", nullptr},
  };
  for (auto& c : cases) {
    e2e::Headers h;
    if (c.origin) h.push_back({"Origin", c.origin});
    auto r = p.request(c.method, c.path, c.method == std::string("POST") ? "{}" : "", h);
    EXPECT_EQ(r.status, 403) << c.method << " " << c.path;
    EXPECT_EQ(r.body, "no\n") << c.method << " " << c.path;
  }
  EXPECT_TRUE(p.running());  // none of those stopped it
  // The page's own origin passes.
  EXPECT_EQ(p.post("/api/refresh", "{}", {{"Origin", "http://" + p.addr()}}).status, 204);
}

// On a port of its own the program is not the page of the usual one, nor of [::1] where it
// does not listen: every POST route of the route table that refuses a foreign site
// refuses those origins too, and the page's own origins pass.
TEST(Core, OriginsOfOtherListenersAreForeignOnEveryRoute) {
  e2e::Program p;
  ASSERT_NE(p.port(), 47321);
  ov::http::Mux table;
  ov::app::buildRoutes(table);
  const std::string port = std::to_string(p.port());
  int guarded = 0;
  for (const std::string& path : table.patterns()) {
    if (p.post(path, "{}", {{"Origin", "http://evil.example"}}).status != 403) continue;
    guarded++;
    for (const std::string& origin : {std::string("http://localhost:47321"), "http://[::1]:" + port}) {
      auto r = p.post(path, "{}", {{"Origin", origin}});
      EXPECT_EQ(r.status, 403) << path << " acted for " << origin << ": " << r.body;
    }
  }
  EXPECT_GE(guarded, 80);  // the walk did reach the guarded routes
  ASSERT_TRUE(p.running());
  EXPECT_EQ(p.post("/api/config", R"({"place":"Here"})", {{"Origin", "http://" + p.addr()}}).status, 204);
  EXPECT_EQ(p.post("/api/refresh", "{}", {{"Origin", "http://localhost:" + port}}).status, 204);
  EXPECT_EQ(p.get("/api/status").json()["config"]["place"], "Here");
}

TEST(Core, StopEndsTheProcessWithCodeZero) {
  e2e::Program p;
  auto r = p.post("/api/stop");
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  auto code = p.waitExit(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  // The loops may still log in the 300 ms before the end (a pass that was under way):
  // "stopping" is logged once, not necessarily last.
  size_t stops = 0;
  for (const auto& l : p.logLines()) stops += l.size() >= 10 && l.substr(10) == "stopping";
  EXPECT_EQ(stops, 1u);
}

// A non-loopback address of this machine, or "" when it has none.
std::string lanAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string out;
  for (auto* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char buf[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, buf, sizeof buf);
    if (std::string(buf).rfind("127.", 0) != 0) {
      out = buf;
      break;
    }
  }
  freeifaddrs(list);
  return out;
}

TEST(Core, ForeignPeersAreRefusedEvenOnAnOpenAddress) {
  std::string lan = lanAddress();
  if (lan.empty()) GTEST_SKIP() << "no non-loopback address on this machine";
  e2e::Program p({.listenHost = "0.0.0.0"});
  EXPECT_EQ(p.get("/api/status").status, 200);
  // The Host header is the local one, so only the peer address can refuse it.
  httplib::Client cli(lan, p.port());
  cli.set_connection_timeout(2, 0);
  cli.set_read_timeout(5, 0);
  auto r = cli.Get("/api/status", {{"Host", p.addr()}});
  EXPECT_TRUE(!r || r->status == 403) << (r ? r->body : "");
  EXPECT_TRUE(p.running());
}

// What killed writes left goes at the next start when its writer is gone, however young:
// settings saves in the configuration folder, the painted sheets' memos in the cache
// folder (a whole set's is hundreds of megabytes) and the mod checker's uploads in the
// temporary folder. A write of a process that still runs stays however old, and so does
// every name that is not the program's own.
TEST(Core, WhatKilledWritesLeftGoesAtStart) {
  using namespace std::chrono;
  auto home = std::make_shared<e2e::Home>();
  const fs::path config = home->configDir(), sheets = home->path() / ".cache" / "DaderururAriz" / "sheets",
                 tmp = home->path() / "tmp";
  // A writer that is certainly gone: a child that ended and was reaped.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string live = std::to_string(getpid()), gone = std::to_string(dead);
  const std::string wholeSet = ".0badf00d-whole-set-00000000000000ff.memo.";
  struct Case {
    fs::path path;
    minutes age;
    bool stays;
  } cases[] = {
      {config / (".config.json." + live + ".1.tmp"), 0min, true},
      {config / (".config.json." + gone + ".2.tmp"), 0min, false},
      {config / (".padcfg.json." + gone + ".7.tmp"), 0min, false},
      // Written before the process of that id started: a writer gone, its id given again.
      {config / (".config.json." + live + ".0.tmp"), 24h, false},
      {config / ".notes.tmp", 60min, true},
      {sheets / (wholeSet + gone + ".0.tmp"), 0min, false},
      {sheets / (wholeSet + live + ".1.tmp"), 0min, true},
      {sheets / "notes.memo", 60min, true},
      {sheets / "notes.lock", 60min, true},
      {tmp / ("ovvorn-modcheck-" + gone + "-Ab12Cd"), 0min, false},
      {tmp / ("ovvorn-modcheck-" + live + "-Ab12Cd"), 0min, true},
      {tmp / "ovvorn-modcheck-Zx81Qa", 0min, true},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A writer that has run since before its file was written, twenty minutes ago: the
  // machine's first process, where it has run that long.
  if (const auto first = ov::processStart(1); first && *first < system_clock::now() - 25min)
    all.push_back({config / ".config.json.1.3.tmp", 20min, true});
  for (const Case& c : all) {
    fs::create_directories(c.path.parent_path());
    if (c.path.parent_path() == tmp) {
      fs::create_directories(c.path);
      std::ofstream(c.path / "FS25_X.zip") << "PK";
    } else {
      std::ofstream(c.path) << "{";
    }
    fs::last_write_time(c.path, fs::file_time_type::clock::now() - c.age);
  }
  e2e::Program p({.home = home, .env = {{"TMPDIR", tmp.string()}}});
  for (const Case& c : all) EXPECT_EQ(fs::exists(c.path), c.stays) << c.path;
}

// The program raises its soft limit of open descriptors to the hard one at start (the
// phone server and the UI server may hold many connections); its children get the
// limit it was started with.
TEST(Core, StartRaisesTheDescriptorLimit) {
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  if (was.rlim_max <= 512) GTEST_SKIP() << "a hard limit of " << was.rlim_max;
  rlimit low = was;
  low.rlim_cur = 512;  // inherited by the program
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::optional<e2e::Program> p;
  p.emplace();
  setrlimit(RLIMIT_NOFILE, &was);
  std::ifstream limits("/proc/" + std::to_string(p->pid()) + "/limits");
  std::string line, soft, hard;
  while (std::getline(limits, line))
    if (line.rfind("Max open files", 0) == 0) {
      std::istringstream in(line.substr(14));
      in >> soft >> hard;
    }
  const std::string want = was.rlim_max == RLIM_INFINITY ? std::to_string(1 << 20) : std::to_string(was.rlim_max);
  EXPECT_EQ(soft, want) << line;
}
}  // namespace
