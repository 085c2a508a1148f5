// PC media: the phone shows and steers the PC's current media session. A helper (here
// the MPRIS runner over the session bus) reports one status line per poll; each line
// becomes pcmedia.xml in the exchange folder, with the track's album art beside it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include "base/image.h"
namespace ov::media {
namespace fs = std::filesystem;

// One status line of the helper (a JSON object; a missing key is false, 0 or "").
struct pcLine {
  bool ok = false;
  std::string err;
  bool active = false;
  int64_t status = 0;  // 4 playing
  std::string app, title, artist, album, key;
  int64_t pos = 0, dur = 0, upd = 0;  // ms; upd in Unix ms
  bool next = false, prev = false, toggle = false, seek = false;
  std::string art;  // Base64 picture, only on some lines
  bool hasArt = false;
  std::string artErr;
};

// What pcmedia.xml shows.
struct pcState {
  std::string time;
  bool ok = false, active = false, playing = false;
  std::string app, title, artist, album;
  int64_t pos = 0, dur = 0;
  bool canNext = false, canPrev = false, canSeek = false, canToggle = false;
  std::string art, artColor, err;
};

// A leading byte-order mark is dropped and white space trimmed. Throws ov::Error "not a
// status line" when it does not begin with "{", or the JSON decoder's reason (also for a
// key of the wrong type).
pcLine parsePCLine(std::string_view line);
// The state for `nowMs` (Unix ms): the position runs on while playing.
pcState pcStateFrom(int64_t nowMs, const pcLine& l);
// Display name of a media program from its id (app model id, program path or bus name).
std::string pcAppName(std::string_view appId);
// The helper's input line for a phone command; throws ov::Error with the phone's text.
std::string pcMediaCmdLine(const std::string& cmd, const std::string& ms);
// Stamps `time` and writes pcmedia.xml (atomically) in the exchange folder.
void pcMediaWrite(const fs::path& V, pcState st);

// Keeps the first n bytes written to it and reports every write as whole.
class LimitWriter {
 public:
  LimitWriter(std::function<void(std::string_view)> sink, int64_t n) : sink_(std::move(sink)), n_(n) {}
  size_t write(std::string_view b);

 private:
  std::function<void(std::string_view)> sink_;
  int64_t n_;
};

// The stop signal and the 8-slot command queue of one helper lifetime.
class PcHelperCtl {
 public:
  static constexpr size_t kSlots = 8;
  void close();
  bool closed();
  // False when 8 lines wait already.
  bool tryPush(std::string line);
  // Waits until `until` for a command (returned) or the stop signal (nullopt, closed()
  // then true); nullopt on time-out as well.
  std::optional<std::string> next(std::chrono::steady_clock::time_point until);
  // Waits up to d for the stop signal; true when it closed.
  bool waitClosed(std::chrono::milliseconds d);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
  std::deque<std::string> q_;
};

// How a helper run ended: nullopt only when it was stopped.
struct PcRunError {
  std::string text;
  bool unsupported = false;  // this platform has no media session: no retry
};
// The runner of one helper process (or in-process poller): feeds it the queued command
// lines, hands each output line to onLine (one after another) and returns when it fails
// or ctl closes.
using PcRunner =
    std::function<std::optional<PcRunError>(PcHelperCtl& ctl, const std::function<void(std::string_view)>& onLine)>;
PcRunError pcUnsupported();
// This PC's runner: MPRIS players on the session bus (pc_media_mpris.cpp).
std::optional<PcRunError> pcMediaRunPlatform(PcHelperCtl& ctl, const std::function<void(std::string_view)>& onLine);

// Handles one helper line: the shared track record, the art, and the state file.
void pcMediaLine(const fs::path& V, std::string_view line);

// ---- album art (pc_media_art.cpp)
// Decodes the Base64 picture and stores it as the art file: ("pcmedia/art_….png", art id).
std::pair<std::string, std::string> pcMediaArt(const fs::path& V, std::string_view b64);
std::pair<std::string, std::string> pcMediaArtBytes(const fs::path& V, std::string_view bytes);
bool artBlank(const Picture& pic);
std::string artColor(const Picture& pic);
std::string cleanSongTitle(std::string_view title);
// The art address from the music search; "" when nothing fits. Throws ov::Error.
std::string itunesArtURL(const std::string& artist, const std::string& title);
// The web lookup for one track; quiet on every failure.
void pcMediaWebArt(const fs::path& V, const std::string& key, const std::string& artist, const std::string& title);

namespace testing {
// Tests put in their own runner, clock (Unix ms) and restart wait (true: stopped).
void setRunner(PcRunner r);
void setNow(std::function<int64_t()> now);
void setRestartWait(std::function<bool(PcHelperCtl&, std::chrono::milliseconds)> wait);
void setSearchBase(std::string base);
// Stops any helper, waits for every task and forgets every track; false when a task
// did not end within the limit.
bool resetPcMedia(std::chrono::milliseconds limit = std::chrono::seconds(30));
// The held art file, art id and colour.
std::tuple<std::string, std::string, std::string> heldArt();
// Whether a helper runs.
bool pcRunning();
}  // namespace testing
}  // namespace ov::media
