// Live TV's stream relay at full speed, beside nginx's proxy_pass of the same origin and
// curl straight from the origin (the floor). relay.sh starts the origin (nginx serving a
// 512 MiB body and a 6-second HLS stream) and the nginx proxy, then runs this program,
// which serves the relay on a loopback port and drives curl through each of the three.
//
// The relay serves an own channel (plain http, the local network allowed) whose stream
// is on a made-up name; the bench's address policy sends that name to the loopback
// origin, and the guard sees the origin as an address on the local network.
// CPU per MiB: this process's CPU while a run goes (the relay alone: curl is a child of
// its own), nginx's worker from /proc, curl's own CPU for the direct run.
//
//   ltv_relay_drive --origin PORT --nginx PORT --nginx-pid PID [--runs 3] [--hls-rounds 50]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/http.h"
#include "base/http_client.h"
#include "livetv/health.h"
#include "proc_cpu.h"

namespace {
using namespace ov;
constexpr const char* kHost = "origin.bench.test";

double cpuSelf() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The worker processes of an nginx master (its children).
std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  for (long p; f >> p;) out.push_back(pid_t(p));
  return out;
}
double cpuOfAll(const std::vector<pid_t>& pids) {
  double t = 0;
  for (pid_t p : pids) t += testtools::cpuSeconds(p);
  return t;
}

struct Run {
  double wall = 0, bytes = 0, clientCPU = 0, serverCPU = 0;
  bool ok = false;
};

// curl over the addresses (one process, one connection where it can), every body
// dropped; the bytes received come from -w.
Run curlRun(const std::vector<std::string>& urls, const std::function<double()>& serverCPU) {
  std::vector<std::string> args = {"curl", "-s", "--fail", "-w", "%{size_download}\\n"};
  for (const auto& u : urls) {
    args.push_back("-o");
    args.push_back("/dev/null");
    args.push_back(u);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  Run r;
  const double s0 = serverCPU();
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execvp("curl", argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  rusage cu{};
  wait4(pid, &status, 0, &cu);
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.serverCPU = serverCPU() - s0;
  r.clientCPU = double(cu.ru_utime.tv_sec + cu.ru_stime.tv_sec) + double(cu.ru_utime.tv_usec + cu.ru_stime.tv_usec) / 1e6;
  std::istringstream in(text);
  for (double n; in >> n;) r.bytes += n;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

std::string get(const std::string& url) {
  http::FetchOptions o;
  o.maxBody = 1 << 20;
  const auto r = http::fetch(url, o);
  if (r.status != 200) throw std::runtime_error(url + ": status " + std::to_string(r.status));
  return r.body;
}

// The address lines of a playlist, resolved by hand against prefix (our playlists use
// plain relative names; the relay's rewritten ones are relative to its page).
std::vector<std::string> playlistURLs(const std::string& body, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '#') {
      const size_t at = line.find("URI=\"");
      if (at == std::string::npos) continue;
      const size_t to = line.find('"', at + 5);
      out.push_back(prefix + line.substr(at + 5, to - at - 5));
    } else {
      out.push_back(prefix + line);
    }
  }
  return out;
}

struct Row {
  const char* name;
  std::vector<Run> runs;
};
Run median(std::vector<Run> v) {
  std::sort(v.begin(), v.end(), [](const Run& a, const Run& b) { return a.wall < b.wall; });
  return v[v.size() / 2];
}
void print(const Row& r, const char* cpuWho) {
  const Run m = median(r.runs);
  const double mib = m.bytes / 1048576.0;
  std::printf("  %-28s %8.1f MB/s  wall %7.3f s  %s CPU %6.3f ms/MiB  curl CPU %6.3f ms/MiB%s\n", r.name,
              m.bytes / 1e6 / m.wall, m.wall, cpuWho, m.serverCPU * 1e3 / mib, m.clientCPU * 1e3 / mib,
              m.ok ? "" : "  (FAILED)");
}
// The three rows of one case and the relay's rate beside nginx's.
void table(const Row& relay, const Row& nginx, const Row& direct) {
  print(relay, "server");
  print(nginx, "server");
  print(direct, "      ");
  const Run r = median(relay.runs), n = median(nginx.runs);
  std::printf("  relay / nginx: %.2f of nginx's rate (target at least 0.80)\n", (r.bytes / r.wall) / (n.bytes / n.wall));
}
}  // namespace

int main(int argc, char** argv) {
  int originPort = 0, nginxPort = 0, runs = 3, hlsRounds = 50;
  pid_t nginxPid = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--origin")) originPort = std::stoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--nginx")) nginxPort = std::stoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--nginx-pid")) nginxPid = pid_t(std::stoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::stoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--hls-rounds")) hlsRounds = std::max(1, std::stoi(argv[i + 1]));
  }
  if (!originPort || !nginxPort || !nginxPid) {
    std::fprintf(stderr, "usage: ltv_relay_drive --origin PORT --nginx PORT --nginx-pid PID [--runs N]\n");
    return 2;
  }
  http::testing::connectTo({std::string(kHost) + ":80:127.0.0.1:" + std::to_string(originPort)});
  http::testing::seePeerAs([originPort](std::string_view, int p) { return p == originPort ? "192.168.77.7" : ""; });

  auto ch = std::make_shared<livetv::ltvChannel>();
  ch->Key = "m0123456789";
  ch->Mine = true;
  livetv::ltvStream s;
  s.URL = std::string("http://") + kHost + "/hls/index.m3u8";
  ch->Streams.push_back(s);
  const livetv::ltvChannelPtr chan = ch;

  http::Mux mux;
  mux.handle("/relay", [chan](const http::Request& req, http::Response& res) { livetv::ltvRelayFor(chan, req, res); });
  http::Server relay(mux.handler());
  if (!relay.bind("127.0.0.1:0")) return 1;
  std::thread rt([&] { relay.run(); });
  const std::string relayBase = "http://127.0.0.1:" + std::to_string(relay.port()) + "/";
  const std::string origin = "http://127.0.0.1:" + std::to_string(originPort);
  const std::string proxy = "http://127.0.0.1:" + std::to_string(nginxPort);
  const std::string named = std::string("http://") + kHost;
  auto viaRelay = [&](const std::string& path) { return relayBase + livetv::ltvRelayURL(ch->Key, 0, named + path); };

  const auto workers = childrenOf(nginxPid);
  auto self = [] { return cpuSelf(); };
  auto ngx = [&] { return cpuOfAll(workers); };
  auto none = [] { return 0.0; };

  // ---- the 512 MiB body
  Row bodyRelay{"relay", {}}, bodyNginx{"nginx proxy_pass", {}}, bodyCurl{"curl direct (floor)", {}};
  for (int i = 0; i < runs; ++i) {
    bodyRelay.runs.push_back(curlRun({viaRelay("/big.bin")}, self));
    bodyNginx.runs.push_back(curlRun({proxy + "/big.bin"}, ngx));
    bodyCurl.runs.push_back(curlRun({origin + "/big.bin"}, none));
  }

  // ---- the HLS stream: the playlist and every segment (and the init part), each round
  // in one curl process; the relay's playlist is its rewritten one
  std::vector<std::string> relayList, nginxList, directList;
  try {
    const std::string mine = get(viaRelay("/hls/index.m3u8"));
    for (int r = 0; r < hlsRounds; ++r) {
      relayList.push_back(viaRelay("/hls/index.m3u8"));
      for (const auto& u : playlistURLs(mine, relayBase)) relayList.push_back(u);
    }
    const std::string plain = get(origin + "/hls/index.m3u8");
    for (int r = 0; r < hlsRounds; ++r) {
      nginxList.push_back(proxy + "/hls/index.m3u8");
      directList.push_back(origin + "/hls/index.m3u8");
      for (const auto& u : playlistURLs(plain, proxy + "/hls/")) nginxList.push_back(u);
      for (const auto& u : playlistURLs(plain, origin + "/hls/")) directList.push_back(u);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the HLS playlist: %s\n", e.what());
    return 1;
  }
  Row hlsRelay{"relay", {}}, hlsNginx{"nginx proxy_pass", {}}, hlsCurl{"curl direct (floor)", {}};
  for (int i = 0; i < runs; ++i) {
    hlsRelay.runs.push_back(curlRun(relayList, self));
    hlsNginx.runs.push_back(curlRun(nginxList, ngx));
    hlsCurl.runs.push_back(curlRun(directList, none));
  }

  std::printf("512 MiB body, median of %d runs (server CPU: the relay's process / nginx's worker)\n", runs);
  table(bodyRelay, bodyNginx, bodyCurl);
  std::printf("6-second HLS stream: playlist and %zu segment parts, %d rounds in one curl each, median of %d runs\n",
              relayList.size() / size_t(hlsRounds) - 1, hlsRounds, runs);
  table(hlsRelay, hlsNginx, hlsCurl);
  relay.stop();
  rt.join();
  http::testing::connectTo({});
  http::testing::seePeerAs(nullptr);
  bool ok = true;
  for (const Row* r : {&bodyRelay, &bodyNginx, &bodyCurl, &hlsRelay, &hlsNginx, &hlsCurl})
    for (const auto& x : r->runs) ok = ok && x.ok;
  return ok ? 0 : 1;
}
