// The stream relay at full speed: an hour of a 320 kbit/s station (144 MB, metadata every
// 16000 bytes) through the relay to a client that drops the bytes, beside the same
// station fetched directly and beside `curl -o /dev/null`. Prints the CPU seconds of each;
// the relay's own cost is the relayed run less the direct one.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "base/http.h"
#include "base/http_client.h"
#include "media/netradio.h"
#include "media/services.h"

namespace {
using namespace ov;
// The station sends whole blocks of this many audio bytes, so kHour has to be a multiple of it for
// the final byte check to hold: 144,000,000 / 16,000 = 9,000 blocks.
constexpr size_t kMetaint = 16000;
constexpr size_t kHour = 320000 / 8 * 3600;

// User plus system time of all threads in the process. The station, relay and client threads are
// therefore counted together, while the forked curl is not.
double cpuSelf() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Metadata goes only to a client that asks for it with the Icy-MetaData header. A plain fetch gets
// bare audio.
void station(const http::Request& req, http::Response& res) {
  const bool meta = req.header("Icy-MetaData") == "1";
  res.setHeader("Content-Type", "audio/mpeg");
  if (meta) res.setHeader("icy-metaint", std::to_string(kMetaint));
  res.stream = [meta](const std::function<bool(std::string_view)>& sink) {
    std::string block(kMetaint, 'a');
    const std::string text = "StreamTitle='Artist - Title';";
    if (meta) {
      // The length byte counts units of 16 bytes, rounded up. The text has 29 characters, so the
      // byte is (29 + 15) / 16 = 2 and 3 zero bytes pad the text to 32. With metadata a block is
      // 16,000 + 1 + 32 = 16,033 bytes.
      block.push_back(char((text.size() + 15) / 16));
      block += text;
      block.append((text.size() + 15) / 16 * 16 - text.size(), '\0');
    }
    // Counts audio bytes only, so both kinds of client get the same amount of audio.
    for (size_t sent = 0; sent < kHour; sent += kMetaint)
      if (!sink(block)) return;
  };
}

// A failed fetch is printed, not thrown, and the bytes received up to then are still returned. A
// short count is what tells the caller.
size_t drain(const std::string& url) {
  size_t n = 0;
  http::FetchOptions o;
  o.timeout = std::chrono::milliseconds(0);
  o.maxBody = SIZE_MAX;
  o.onData = [&](std::string_view d) {
    n += d.size();
    return true;
  };
  try {
    const http::FetchResult r = http::fetch(url, o);
    if (r.status != 200) std::fprintf(stderr, "fetch %s: status %ld\n", url.c_str(), r.status);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fetch %s: %s\n", url.c_str(), e.what());
  }
  return n;
}

// Play starts the download on its own thread and returns. `got` is set only when the download
// ends, so join `th` before reading it, and set `port` before playback starts.
struct Drainer : media::nrPlayer {
  int port = 0;
  std::atomic<size_t> got{0};
  std::thread th;
  void Play(const std::string& address, int) override {
    // Keeps the path from "/netradio/" on and puts this bench's relay in place of the host and
    // port.
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + address.substr(address.find("/netradio/"));
    th = std::thread([this, url] { got = drain(url); });
  }
  void SetVolume(int) override {}
  void Stop() override {}
};
}  // namespace

int main() {
  char tmpl[] = "/tmp/ovrelaybenchXXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  ::setenv("APPDATA", dir.c_str(), 1);
  http::Mux sm;
  sm.handle("/live", station);
  http::Server st(sm.handler());
  // Port 0 lets the system pick a free port, so the URL can be built only after bind.
  st.bind("127.0.0.1:0");
  std::thread stt([&] { st.run(); });
  const std::string live = "http://127.0.0.1:" + std::to_string(st.port()) + "/live";

  http::Mux rm;
  media::netRadioRoutes(rm);
  http::Server relay(rm.handler());
  relay.bind("127.0.0.1:0");
  std::thread rt([&] { relay.run(); });

  // the station fetched directly, without metadata, in this process
  double c0 = cpuSelf();
  auto w0 = std::chrono::steady_clock::now();
  const size_t direct = drain(live);
  const double directCPU = cpuSelf() - c0;
  const double directWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();

  // through the relay
  auto player = std::make_shared<Drainer>();
  player->port = relay.port();
  media::nrtesting::setPlayers([player](bool) { return player; }, true);
  media::nrStation s;
  s.ID = "u_bench";
  s.Name = "bench";
  s.URL = live;
  s.Own = true;
  c0 = cpuSelf();
  w0 = std::chrono::steady_clock::now();
  media::nrPlay(false, s);
  // Playback runs on the player's thread; without this wait the CPU and wall figures would stop
  // too early.
  player->th.join();
  const double relayCPU = cpuSelf() - c0;
  const double relayWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  media::nrStop();

  // curl as its own process
  double curlCPU = -1;
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("curl", "curl", "-s", "-o", "/dev/null", live.c_str(), nullptr);
    // _exit leaves the parent's buffered output unprinted in the child.
    _exit(127);
  }
  int status = 0;
  rusage cu{};
  w0 = std::chrono::steady_clock::now();
  // wait4 gives the usage of this one child. If curl can't start or fails, curlCPU stays -1.
  if (wait4(pid, &status, 0, &cu) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    curlCPU = double(cu.ru_utime.tv_sec + cu.ru_stime.tv_sec) + double(cu.ru_utime.tv_usec + cu.ru_stime.tv_usec) / 1e6;
  const double curlWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();

  std::printf("one hour of 320 kbit/s, metaint 16000 (%zu audio bytes)\n", kHour);
  std::printf("direct fetch in process: %zu bytes, %.2f s CPU (station + client), %.2f s wall\n", direct, directCPU,
              directWall);
  std::printf("through the relay:       %zu bytes, %.2f s CPU (station + relay + client), %.2f s wall\n",
              size_t(player->got), relayCPU, relayWall);
  // Station and client run in this process both times, so the subtraction leaves roughly the
  // relay's share.
  std::printf("relay's own CPU per hour of audio: %.2f s (target <= 2 s)\n", relayCPU - directCPU);
  std::printf("curl -o /dev/null (its own process): %.2f s CPU, %.2f s wall\n", curlCPU, curlWall);
  // The servers must stop before the joins, which wait for run() to return.
  relay.stop();
  st.stop();
  rt.join();
  stt.join();
  std::filesystem::remove_all(dir);
  // Passes only if the relay delivered the bare audio: metadata left in would add 9,000 × 33 =
  // 297,000 bytes.
  return player->got == kHour ? 0 : 1;
}
