// The fuzz targets in the sanitizer test build, where libFuzzer is not linked: one
// program holds them all. It runs every seed file of the chosen target once, then, for a few seconds, inputs made from the
// seeds by small random changes (bytes flipped, set, inserted, removed, repeated,
// pieces of two seeds joined). The changes are blind (no coverage guidance; that is
// `make fuzz`'s job), but every run still meets the target's property checks under
// the address and undefined-behaviour sanitizers.
//
//   fuzz_replay NAME [--seconds N] [--seed S] [--crash FILE] PATH...
//
// A PATH is a seed file or a folder of them. An input that ends the run (a sanitizer
// report, a failed property) is written to FILE first, so it can be replayed with
// `fuzz_replay NAME FILE`; --seed S repeats a run's random choices.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "replay_table.h"

extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The input under test, kept where the crash handlers can reach it without allocating.
const uint8_t* gData = nullptr;
size_t gSize = 0;
char gCrashPath[4096] = "";
const FuzzTarget* gTarget = nullptr;

void saveCurrent() {
  static volatile sig_atomic_t saved = 0;
  if (saved || !gCrashPath[0] || !gData) return;
  saved = 1;
  int fd = ::open(gCrashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (size_t off = 0; off < gSize;) {
    ssize_t n = ::write(fd, gData + off, gSize - off);
    if (n <= 0) break;
    off += size_t(n);
  }
  ::close(fd);
  static const char msg[] = "\nfuzz replay: the input that ended the run is in ";
  (void)!::write(2, msg, sizeof msg - 1);
  (void)!::write(2, gCrashPath, std::strlen(gCrashPath));
  (void)!::write(2, "\n", 1);
}

void onFatalSignal(int sig) {
  saveCurrent();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void run(const Bytes& in) {
  // A copy of exactly the input's size, so reading past its end is caught.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(in.size(), 1)]);
  std::copy(in.begin(), in.end(), copy.get());
  gData = copy.get();
  gSize = in.size();
  gTarget->testOneInput(copy.get(), in.size());
  gData = nullptr;
}

Bytes readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// One blind change of `b`; `other` is another seed for joins.
void mutate(Bytes& b, const Bytes& other, std::mt19937_64& rng, size_t maxSize) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  static const uint8_t kInteresting[] = {0, 1, 0x7f, 0x80, 0xff, '<', '>', '"', '\'', '&', '{', '}', '[',
                                         ']', ':', ',', '\\', '\n', '\r', '\t', ' ', '0', '9', '-', '.', '/'};
  switch (rng() % 8) {
    case 0:  // flip a bit
      if (!b.empty()) b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
      break;
    case 1:  // set a byte to a value parsers care about
      if (!b.empty()) b[pick(b.size())] = kInteresting[pick(sizeof kInteresting)];
      break;
    case 2:  // a random byte
      if (!b.empty()) b[pick(b.size())] = uint8_t(rng());
      break;
    case 3: {  // insert a few bytes
      size_t at = pick(b.size() + 1), n = 1 + pick(8);
      Bytes ins(n);
      for (auto& c : ins) c = (rng() & 1) ? kInteresting[pick(sizeof kInteresting)] : uint8_t(rng());
      b.insert(b.begin() + ptrdiff_t(at), ins.begin(), ins.end());
      break;
    }
    case 4: {  // remove a range
      if (b.empty()) break;
      size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(b.size() - at, 64));
      b.erase(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + n));
      break;
    }
    case 5: {  // repeat a range
      if (b.empty()) break;
      size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(b.size() - at, 64));
      Bytes piece(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + n));
      b.insert(b.begin() + ptrdiff_t(pick(b.size() + 1)), piece.begin(), piece.end());
      break;
    }
    case 6: {  // the front of this one, the back of another
      size_t cut = pick(b.size() + 1), from = pick(other.size() + 1);
      b.resize(cut);
      b.insert(b.end(), other.begin() + ptrdiff_t(from), other.end());
      break;
    }
    default:  // cut the end off
      b.resize(pick(b.size() + 1));
      break;
  }
  if (b.size() > maxSize) b.resize(maxSize);
}
}  // namespace

// Ends the process without running static destructors: some targets start the
// program's background threads, which may still touch those objects (the program
// itself ends the same way).
int finish() {
  ov::fuzz::removeScratch();
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

int usage(const char* self) {
  std::fprintf(stderr, "usage: %s NAME [--seconds N] [--seed S] [--crash FILE] PATH...\ntargets:", self);
  for (const FuzzTarget* t = kFuzzTargets; t->name; ++t) std::fprintf(stderr, " %s", t->name);
  std::fprintf(stderr, "\n");
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return usage(argv[0]);
  for (const FuzzTarget* t = kFuzzTargets; t->name; ++t)
    if (std::strcmp(t->name, argv[1]) == 0) gTarget = t;
  if (!gTarget) return usage(argv[0]);
  double seconds = 0;
  uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  std::vector<fs::path> paths;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--crash" && i + 1 < argc) {
      std::snprintf(gCrashPath, sizeof gCrashPath, "%s", argv[++i]);
    } else if (a.rfind("--", 0) == 0) {
      return usage(argv[0]);
    } else {
      paths.emplace_back(a);
    }
  }
  if (gTarget->initialize) gTarget->initialize(&argc, &argv);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(saveCurrent);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, onFatalSignal);

  std::vector<fs::path> files;
  for (const auto& p : paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (fs::is_regular_file(p, ec)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "fuzz replay: %s is not there\n", p.c_str());
      return 2;
    }
  }
  std::sort(files.begin(), files.end());  // the same order on every machine

  std::vector<Bytes> seeds;
  size_t longest = 0;
  for (const auto& f : files) {
    seeds.push_back(readFile(f));
    longest = std::max(longest, seeds.back().size());
    run(seeds.back());
  }
  std::printf("fuzz replay: %zu seed files ran\n", files.size());
  if (seconds <= 0) return finish();

  if (seeds.empty()) seeds.emplace_back();
  std::mt19937_64 rng(seed);
  const size_t maxSize = std::max<size_t>(4096, longest * 2);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0;
  for (; std::chrono::steady_clock::now() < end; ++runs) {
    Bytes in = seeds[rng() % seeds.size()];
    const Bytes& other = seeds[rng() % seeds.size()];
    for (int m = 1 + int(rng() % 4); m > 0; --m) mutate(in, other, rng, maxSize);
    run(in);
  }
  std::printf("fuzz replay: %llu changed inputs in %.0f s (seed %llu)\n", (unsigned long long)runs, seconds,
              (unsigned long long)seed);
  return finish();
}
