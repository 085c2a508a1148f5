/*
 * Decides whether a Theora file may stay on disk for the game, and remembers which ids failed.
 * checkGameVideo reads the rate from the file's header, and on failure removes the file and stores
 * an expiry time that videoBlocked later compares with the same clock. The table sits in memory
 * behind one mutex, so blocks end with the process.
 */
#include "hub/video_gate.h"

#include <fstream>
#include <map>
#include <mutex>

#include "shell/state.h"
namespace ov::hub {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
constexpr auto kBlockFor = std::chrono::minutes(15);

struct Blocks {
  std::mutex mu;
  std::map<std::string, Clock::time_point, std::less<>> until;
};
Blocks& blocks() {
  static Blocks b;
  return b;
}

uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Runs while the table's lock is held, so a clock set by a test must not call videoBlocked or
// blockVideo.
Clock::time_point gateNow() {
  const auto& clock = videoGateClock();
  return clock ? clock() : Clock::now();
}
}  // namespace

std::function<Clock::time_point()>& videoGateClock() {
  static std::function<Clock::time_point()> clock;
  return clock;
}

TheoraRate theoraRate(const fs::path& file) {
  TheoraRate r;
  std::ifstream in(file, std::ios::binary);
  if (!in) return r;
  std::string head(8192, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  const size_t at = head.find(std::string("\x80theora", 7));
  // The denominator fills bytes 26 to 29 of the header, so 30 bytes must follow the match before
  // either number is read.
  if (at == std::string::npos || head.size() < at + 30) return r;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data()) + at;
  r.num = be32(p + 22);
  r.den = be32(p + 26);
  r.found = true;
  return r;
}

// An unreadable file fails too. 30000/1001 gives about 29.97 and passes; 60/1 fails.
bool gameVideoSafe(const fs::path& file) {
  const TheoraRate r = theoraRate(file);
  if (!r.found || r.num == 0 || r.den == 0 || r.num > 200000) return false;
  const double fps = double(r.num) / r.den;
  return fps >= 1 && fps <= 31;
}

bool checkGameVideo(const std::string& id, const fs::path& file) {
  if (gameVideoSafe(file)) return true;
  std::error_code ec;
  fs::remove(file, ec);
  blockVideo(id);
  shell::logf("video {} has a frame rate the game can't play safely: skipped (the server re-makes it)", id);
  return false;
}

bool videoBlocked(const std::string& id) {
  auto& b = blocks();
  std::scoped_lock l(b.mu);
  auto it = b.until.find(id);
  return it != b.until.end() && gateNow() < it->second;
}

void blockVideo(const std::string& id) {
  auto& b = blocks();
  std::scoped_lock l(b.mu);
  b.until[id] = gateNow() + kBlockFor;
}

void videoGateResetForTest() {
  auto& b = blocks();
  std::scoped_lock l(b.mu);
  b.until.clear();
}
}  // namespace ov::hub
