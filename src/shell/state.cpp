#include "shell/state.h"
#include "base/text.h"
#include <cstdio>
#include <ctime>
namespace ov::shell {
namespace {
// The process log file. Its own lock, so a line is written whole and logging never
// waits on the state lock while holding it.
struct LogFile {
  std::mutex mu;
  std::FILE* f = nullptr;
};
LogFile& logFile() {
  static LogFile lf;
  return lf;
}

void writeFileLine(std::string_view line) {
  auto& lf = logFile();
  std::scoped_lock l(lf.mu);
  if (!lf.f) return;
  std::string whole(line);
  if (whole.empty() || whole.back() != '\n') whole += '\n';
  std::fwrite(whole.data(), 1, whole.size(), lf.f);
  std::fflush(lf.f);
}

std::string clockText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}
}  // namespace

State& state() {
  static State& s = *[] {
    auto* st = new State;  // never destroyed: tasks may log while the process exits
    st->cfg = defaultConfig();
    return st;
  }();
  return s;
}

Config c0() {
  auto& s = state();
  ReadOnlyScope quiet;  // a copy changes nothing: the status reply stays
  std::scoped_lock l(s.mu);
  return s.cfg;
}

bool openLogFile(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "w");
  if (!f) return false;
  auto& lf = logFile();
  std::scoped_lock l(lf.mu);
  if (lf.f) std::fclose(lf.f);
  lf.f = f;
  return true;
}

void logLine(std::string_view msg) {
  // Messages carry outside text (request kinds, Hub names, file names, error texts):
  // folded to one line here as well, so no caller can let one forge a log line.
  std::string line = clockText() + "  " + oneLine(msg);
  writeFileLine(line);
  auto& s = state();
  std::scoped_lock l(s.mu);
  s.log.push_back(std::move(line));
  while (s.log.size() > 60) s.log.pop_front();
  bumpChanges();  // also when the status route itself logs while it reads
}

void logRaw(std::string_view line) { writeFileLine(line); }
}  // namespace ov::shell
