#include "phone/voice_lines.h"
#include <sys/stat.h>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <re2/re2.h>
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/text.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "phone/bus_handlers.h"
namespace ov::phone {
namespace {
using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

constexpr auto kReuseAge = 24h;
constexpr size_t kLineBytes = 4 * 1024 * 1024;

struct TTSPauseRecord {
  std::mutex mu;
  SteadyTime until{};
  std::string message;
  std::function<SteadyTime()> clock;
};
TTSPauseRecord& pauseRecord() {
  static TTSPauseRecord r;
  return r;
}
SteadyTime pauseNow(TTSPauseRecord& r) { return r.clock ? r.clock() : std::chrono::steady_clock::now(); }

std::atomic<int64_t> lastCleanup{0};

// Usable: a regular file of more than 4 bytes written less than a day ago.
bool usableLine(const fs::path& audio) {
  struct stat st {};
  if (lstat(audio.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 4) return false;
  const auto written = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
                       std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return std::chrono::system_clock::now() - written < kReuseAge;
}

std::string lengthText(const fs::path& file) {
  auto t = readFile(file);
  return t ? trimSpace(*t) : std::string();
}

void cleanupHourly(const fs::path& dir) {
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  int64_t last = lastCleanup.load();
  if (now - last <= 3600) return;
  if (!lastCleanup.compare_exchange_strong(last, now)) return;  // another request cleans
  hub::cleanFolder(dir, std::chrono::duration_cast<std::chrono::seconds>(3 * kReuseAge));
}

// Fails with the message after starting a pause of d (none when d is 0).
[[noreturn]] void pauseAndFail(std::chrono::steady_clock::duration d, const std::string& message) {
  if (d > std::chrono::steady_clock::duration::zero()) ttsPause(d, message);
  throw Error(message);
}

std::string hubMessage(const http::FetchResult& r) {
  nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
  if (j.is_object())
    if (auto it = j.find("error"); it != j.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  return "the Hub said " + std::to_string(r.status);
}
}  // namespace

std::string ttsLocalKey(std::string_view normHub, std::string_view who, std::string_view text) {
  std::string in(normHub);
  in.push_back('\0');
  in.append(who);
  in.push_back('\0');
  in.append(text);
  return hexLower(sha256(in).substr(0, 12));
}

std::string ttsWait() {
  auto& r = pauseRecord();
  std::scoped_lock l(r.mu);
  return pauseNow(r) < r.until ? r.message : std::string();
}

void ttsPause(std::chrono::steady_clock::duration d, const std::string& message) {
  auto& r = pauseRecord();
  std::scoped_lock l(r.mu);
  r.until = pauseNow(r) + d;
  r.message = message;
}

void setTTSClock(std::function<SteadyTime()> now) {
  auto& r = pauseRecord();
  std::scoped_lock l(r.mu);
  r.clock = std::move(now);
  r.until = {};
  r.message.clear();
}

void handleTTS(const fs::path& V, bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  const std::string who = trimSpace(req.get("who")), text = trimSpace(req.get("text"));
  static const RE2 voice("^[a-z]{2,12}(:[a-z]{2,16})?$");
  if (!RE2::FullMatch(who, voice)) throw Error("who?");
  if (text.empty() || charCount(text) > 600) throw Error("nothing to say");
  const std::string base = hub::hubURL(c);
  if (base.empty()) throw Error("not connected to a Ostrevane Hub server");

  const std::string key = ttsLocalKey(hub::normHub(base), who, text);
  const fs::path dir = V / "tts", audio = dir / (key + ".ogg"), secsFile = dir / (key + ".txt");
  const std::string rel = "tts/" + key + ".ogg";
  if (usableLine(audio)) {
    reply.add("file", rel);
    reply.add("secs", lengthText(secsFile));
    reply.add("cached", "true");
    return;
  }
  if (std::string wait = ttsWait(); !wait.empty()) throw Error(wait);
  const std::string token = hub::hubToken(c);
  if (token.empty()) throw Error("sign in to the Hub in Ostrevane Vorn first");

  http::FetchOptions o;
  o.method = "POST";
  o.body = nlohmann::json{{"fmt", "ogg"}, {"who", who}, {"text", text}}.dump(-1, ' ', false,
                                                                          nlohmann::json::error_handler_t::replace);
  o.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
  o.timeout = 8s;
  o.maxBody = kLineBytes;
  o.maxRedirects = 0;  // the token goes to the Hub's own address only
  bool head = false;
  o.onHead = [&head](long, const http::Headers&) { return head = true; };
  http::FetchResult r;
  try {
    r = http::fetch(base + "/api/tts", o);
  } catch (const std::exception&) {
    if (head) throw Error("the voice line didn't download");
    pauseAndFail(30s, "the Hub didn't answer");
  }
  if (r.status == 404 || r.status == 405) pauseAndFail(30min, "the server has no online voices (older Hub)");
  if (r.status != 200) {
    const std::string msg = hubMessage(r);
    std::chrono::steady_clock::duration pause{};
    if (r.status == 401 || r.status == 403) pause = 5min;
    if ((r.status == 409 || r.status == 501) && msg.find("built-in voice") == std::string::npos) pause = 5min;
    if (r.status == 429) pause = 2min;
    pauseAndFail(pause, msg);
  }
  if (r.body.size() < 4 || r.body.compare(0, 4, "OggS") != 0) throw Error("the voice line isn't an Ogg file");
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows in the write
  cleanupHourly(dir);
  writeFileAtomic(audio, r.body);
  std::string secs;
  if (auto it = r.headers.find("X-TTS-Secs"); it != r.headers.end()) {
    double v = 0;
    if (parseDouble(it->second, v)) secs = it->second;
  }
  try {
    writeFileAtomic(secsFile, secs);
  } catch (const std::exception&) {
    // ignored: the line plays without its length
  }
  reply.add("file", rel);
  reply.add("secs", secs);
  reply.add("cached", "false");
}
}  // namespace ov::phone
