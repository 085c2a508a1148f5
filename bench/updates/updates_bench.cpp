// Prints figures for the installers' helpers:
//  - fileSHA256 of a 200 MiB file and `sha256sum` of the same file, in one run;
//  - fetchPart from a loopback server under its 6 MiB/s cap: achieved rate and CPU per
//    MiB, and `curl --limit-rate 6M` on the same route.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <httplib.h>

#include "base/files.h"
#include "updates/download.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Measures each helper next to a command-line tool doing the same work, with wall time from a
// steady clock and CPU time as the difference of two getrusage readings. Both parts keep their
// files in one mkdtemp folder, removed at the end. The HTTP server runs on a thread of this
// process and has to stay up until curl has fetched the same URL.
static double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
static double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}
// Counts only children that have ended and been waited for. std::system waits for its shell, so a
// reading taken after it returns includes that command.
static double childCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char** argv) {
  const int64_t hashMiB = argc > 1 ? std::atoll(argv[1]) : 200;
  const int64_t fetchMiB = argc > 2 ? std::atoll(argv[2]) : 30;
  char tmpl[] = "/tmp/ovupdbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;

  // 1. digest
  std::string data(size_t(hashMiB) << 20, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = char((i * 2654435761u) >> 13);
  ov::writeFileAtomic(dir / "big", data);
  ov::updates::fileSHA256(dir / "big");  // warm the page cache
  auto t = Clock::now();
  auto d = ov::updates::fileSHA256(dir / "big");
  double ours = secondsSince(t);
  t = Clock::now();
  // The measured time includes starting a shell and the program, which weighs more the smaller the
  // file is.
  std::string cmd = "sha256sum " + (dir / "big").string() + " > /dev/null";
  if (std::system(cmd.c_str()) != 0) return 1;
  double theirs = secondsSince(t);
  std::printf("fileSHA256 %lld MiB: %.3f s (%.0f MiB/s); sha256sum: %.3f s (%.0f MiB/s); ratio %.3f\n",
              (long long)hashMiB, ours, double(hashMiB) / ours, theirs, double(hashMiB) / theirs, ours / theirs);
  (void)d;

  // 2. capped download over loopback
  std::string body(size_t(fetchMiB) << 20, 'x');
  httplib::Server srv;
  srv.Get("/f", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&](size_t off, size_t len, httplib::DataSink& sink) {
                               // Hands out at most 64 KiB per call; the library calls again with a
                               // higher offset until the whole body is sent.
                               return sink.write(body.data() + off, std::min<size_t>(len, 65536));
                             });
  });
  // Binding before the thread starts makes the port known in time for the URL.
  int port = srv.bind_to_any_port("127.0.0.1");
  std::thread th([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/f";
  double cpu0 = cpuSeconds();
  t = Clock::now();
  auto r = ov::updates::fetchPart(url, dir / "part", int64_t(body.size()));
  double secs = secondsSince(t), cpu = cpuSeconds() - cpu0;  // includes the server thread's share
  if (!r) std::printf("fetchPart failed: %s\n", r.errorText().c_str());
  // 6291456 is 6 x 1048576 bytes: 30 MiB held after 5 s gives 1.000, after 6 s 0.833.
  double rate = double(r.held) / secs / 6291456.0;
  std::printf("fetchPart %lld MiB: %.2f s, %.3f of the 6 MiB/s cap, %.2f ms CPU per MiB (this process, server included)\n",
              (long long)fetchMiB, secs, rate, cpu * 1000 / double(fetchMiB));
  // The children's total already holds sha256sum, so this reading is subtracted later. The
  // server's work falls to this process and is not in curl's figure.
  double c0 = childCpuSeconds();
  t = Clock::now();
  cmd = "curl -s -o /dev/null --limit-rate 6M " + url;
  if (std::system(cmd.c_str()) != 0) std::printf("curl failed\n");
  secs = secondsSince(t);
  std::printf("curl --limit-rate 6M: %.2f s, %.3f of 6 MiB/s, %.2f ms CPU per MiB\n", secs,
              double(body.size()) / secs / 6291456.0, (childCpuSeconds() - c0) * 1000 / double(fetchMiB));
  // listen_after_bind returns only once the server is stopped, so joining first would wait
  // forever.
  srv.stop();
  th.join();
  fs::remove_all(dir);
  return 0;
}
