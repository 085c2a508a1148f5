// The idle benchmark's peer: a program that does only the least any program keeping the
// idle program's rhythms must do, one thread per rhythm: the bus every 700 ms (replacing
// a status file every 3.5 s and a radio file every 5.6 s, each written beside and renamed
// over the old one), the watches every second (reading every process's command line
// every 4 s), the Hub loop and the truck-game loop every second (nothing). Its CPU time
// is the floor this machine puts under such a program.
//
// Usage: bench_idle_peer FOLDER   (runs until killed; FOLDER takes its two files)
//
// Everything that allocates is done before the threads start; they work with plain
// system calls and buffers on the stack (no streams, no path objects), so that what it
// measures is the rhythms' own cost.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

using namespace std::chrono_literals;

namespace {

// Sleeps d (an interrupted sleep goes on).
void sleepFor(std::chrono::nanoseconds d) {
  timespec ts{static_cast<time_t>(d.count() / 1000000000), static_cast<long>(d.count() % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

// The text written beside, then renamed over the old file.
void replaceFile(const char* file, const char* tmp, const char* text, size_t len) {
  int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, text, len);
  ::close(fd);
  ::rename(tmp, file);
}

// Every process's command line, as the game watch reads it.
void scanCommandLines() {
  DIR* proc = opendir("/proc");
  if (!proc) return;
  const int pfd = dirfd(proc);
  char path[300], buf[4096];
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::snprintf(path, sizeof path, "%s/cmdline", e->d_name);
    int fd = ::openat(pfd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    [[maybe_unused]] ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
  }
  closedir(proc);
}

struct Files {
  std::string status, statusTmp, radio, radioTmp, statusText = std::string(600, 's'), radioText = std::string(300, 'r');
};

struct Rhythm {
  const char* name;
  void (*run)(const Files&);
};

// Passes 700 ms apart: a file due every 3 s (5 s) is written at the first pass after.
void bus(const Files& f) {
  for (long pass = 0;; ++pass) {
    sleepFor(700ms);
    if (pass % 5 == 0) replaceFile(f.status.c_str(), f.statusTmp.c_str(), f.statusText.data(), f.statusText.size());
    if (pass % 8 == 0) replaceFile(f.radio.c_str(), f.radioTmp.c_str(), f.radioText.data(), f.radioText.size());
  }
}

void watches(const Files&) {
  for (long pass = 0;; ++pass) {
    sleepFor(1s);
    if (pass % 4 == 0) scanCommandLines();
  }
}

void sleeper(const Files&) {  // the Hub loop and the truck-game loop
  for (;;) sleepFor(1s);
}

Files files;
const Rhythm rhythms[] = {{"bus", bus}, {"watches", watches}, {"hub", sleeper}, {"truck game", sleeper}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_idle_peer FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  files.status = dir + "/status.xml";
  files.statusTmp = files.status + ".tmp";
  files.radio = dir + "/netradio.xml";
  files.radioTmp = files.radio + ".tmp";
  pthread_t threads[4];
  for (int i = 0; i < 4; i++)
    pthread_create(
        &threads[i], nullptr,
        [](void* p) -> void* {
          auto* r = static_cast<const Rhythm*>(p);
          pthread_setname_np(pthread_self(), r->name);
          r->run(files);
          return nullptr;
        },
        const_cast<Rhythm*>(&rhythms[i]));
  pthread_join(threads[0], nullptr);
  return 0;
}
