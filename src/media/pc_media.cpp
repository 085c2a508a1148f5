// PC media: the watch file starts and stops the helper, its status lines become
// pcmedia.xml, and the phone's commands reach it through a small queue.
#include "media/pc_media.h"

#include <ctime>
#include <thread>

#include "base/error.h"
#include "base/json.h"
#include "base/sync.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "media/bus_handlers.h"
#include "media/pc_media_record.h"
#include "shell/state.h"
namespace ov::media {
using namespace std::chrono_literals;

namespace pcm {
// The record is never freed, so detached threads can still use it while the process exits.
Record& rec() {
  static auto* r = new Record;
  return *r;
}
// Counts the detached threads: raised before a thread starts and lowered as its last step, so
// resetPcMedia can wait for zero.
std::atomic<int>& tasks() {
  static auto* n = new std::atomic<int>(0);
  return *n;
}
namespace {
std::mutex& hooksMu() {
  static auto* m = new std::mutex;
  return *m;
}
// An empty function here means the real thing: pcMediaRunPlatform, the system clock or
// PcHelperCtl::waitClosed.
struct Hooks {
  PcRunner runner;
  std::function<int64_t()> now;
  std::function<bool(PcHelperCtl&, std::chrono::milliseconds)> wait;
};
Hooks& hooks() {
  static auto* h = new Hooks;
  return *h;
}
}  // namespace
int64_t nowMs() {
  std::function<int64_t()> f;
  {
    // Copied under the lock but called outside it, so a test clock may call setNow without a
    // deadlock.
    std::scoped_lock l(hooksMu());
    f = hooks().now;
  }
  if (f) return f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace pcm

namespace {
constexpr auto kWatchFresh = 30s;
// A track must be shorter than this for its length to count; a seek may go up to and including it.
constexpr int64_t kMaxDur = 172'800'000;  // 48 hours
constexpr int64_t kUpdWithin = 21'600'000;  // 6 hours
constexpr int64_t kTitleGoneMs = 10'000, kWebArtAfterMs = 3'000;
constexpr size_t kWebTriedMax = 500;

PcRunner runner() {
  std::scoped_lock l(pcm::hooksMu());
  if (pcm::hooks().runner) return pcm::hooks().runner;
  return pcMediaRunPlatform;
}
bool restartWait(PcHelperCtl& ctl, std::chrono::milliseconds d) {
  std::function<bool(PcHelperCtl&, std::chrono::milliseconds)> f;
  {
    std::scoped_lock l(pcm::hooksMu());
    f = pcm::hooks().wait;
  }
  return f ? f(ctl, d) : ctl.waitClosed(d);
}

// Titles from other programs: valid UTF-8, no control characters, one line, cut.
std::string phoneText(std::string_view s, size_t n) {
  // The byte cut bounds the work on huge titles and may split a character, so it comes before
  // fixUTF8.
  std::string t = fixUTF8(s.substr(0, std::min<size_t>(s.size(), 64 * 1024)));
  // Bytes from 0x80 up belong to longer UTF-8 characters and must stay; without the cast a signed
  // char would make them negative and blank them.
  for (char& c : t)
    if ((unsigned char)c < 0x20 || c == 0x7f) c = ' ';
  return clip(oneLine(t), n);
}

std::string localStamp(int64_t ms) {
  const std::time_t tt = std::time_t(ms / 1000);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

struct AppRow {
  const char* has;
  const char* name;
};
// Tried in order against the lower-cased id, and the first hit wins, so the keys must be lower
// case.
constexpr AppRow kApps[] = {
    {"spotify", "Spotify"},       {"msedge", "Edge"},           {"microsoftedge", "Edge"},
    {"chrome", "Chrome"},         {"firefox", "Firefox"},       {"308046b0af4a39cb", "Firefox"},
    {"zunemusic", "Media Player"}, {"zunevideo", "Movies & TV"}, {"vlc", "VLC"},
    {"opera", "Opera"},           {"brave", "Brave"},           {"vivaldi", "Vivaldi"},
    {"applemusic", "Apple Music"}, {"itunes", "iTunes"},        {"deezer", "Deezer"},
    {"tidal", "TIDAL"},           {"amazonmusic", "Amazon Music"}, {"foobar2000", "foobar2000"},
    {"musicbee", "MusicBee"},     {"winamp", "Winamp"},         {"aimp", "AIMP"},
    {"discord", "Discord"},       {"plex", "Plex"},
};

// Runs the helper again and again until ctl closes. After quick failures the pause doubles: 3, 6,
// 12, 24, 48 and 96 s, where it stays because 96 is no longer below 60.
void pcMediaSupervise(const fs::path& V, std::shared_ptr<PcHelperCtl> ctl) {
  auto wait = std::chrono::milliseconds(3s);
  for (;;) {
    const auto started = std::chrono::steady_clock::now();
    std::optional<PcRunError> err;
    try {
      err = runner()(*ctl, [&V](std::string_view line) { pcMediaLine(V, line); });
    } catch (const std::exception& e) {
      err = PcRunError{e.what()};
    }
    // Checked before err, so a wanted stop is written as ok and idle, whatever the runner
    // returned.
    if (ctl->closed()) {
      pcState st;
      st.ok = true;
      pcMediaWrite(V, st);
      return;
    }
    std::string fail = err ? err->text : "stopped";
    const bool unsupported = err && err->unsupported;
    {
      auto& r = pcm::rec();
      std::scoped_lock l(r.mu);
      // A status line with ok false left the helper's own reason, which replaces the runner's
      // text. It is used once, so a later failure doesn't repeat it.
      if (r.hasHelperErr && !unsupported) {
        fail = r.helperErr;
        r.helperErr.clear();
        r.hasHelperErr = false;
      }
    }
    pcState st;
    st.err = clip(fail, 200);
    pcMediaWrite(V, st);
    if (unsupported) {
      // A retry can't help here, so the thread only sleeps; close() ends the wait at once, and
      // after an hour without it the wait just starts over.
      while (!ctl->waitClosed(1h)) {
      }
      return;
    }
    shell::logf("PC media helper: {} (retrying)", clip(fail, 120));
    // A run of over two minutes counts as a good start, so the pauses begin at 3 s again.
    if (std::chrono::steady_clock::now() - started > 120s) wait = 3s;
    if (restartWait(*ctl, wait)) return;
    if (wait < 60s) wait *= 2;
  }
}
}  // namespace

// ---- the helper's control

void PcHelperCtl::close() {
  {
    // Set under the mutex, so a waiter between its check and its sleep can't miss the change.
    std::scoped_lock l(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}
bool PcHelperCtl::closed() {
  std::scoped_lock l(mu_);
  return closed_;
}
bool PcHelperCtl::tryPush(std::string line) {
  {
    std::scoped_lock l(mu_);
    if (q_.size() >= kSlots) return false;
    q_.push_back(std::move(line));
  }
  // next() and waitClosed() share this condition variable. Waking just one thread could pick a
  // waitClosed() that goes back to sleep, leaving the command unread until next() times out.
  cv_.notify_all();
  return true;
}
std::optional<std::string> PcHelperCtl::next(std::chrono::steady_clock::time_point until) {
  std::unique_lock l(mu_);
  cv_.wait_until(l, until, [&] { return closed_ || !q_.empty(); });
  // The stop signal wins over waiting commands; those are never handed out.
  if (closed_ || q_.empty()) return std::nullopt;
  std::string s = std::move(q_.front());
  q_.pop_front();
  return s;
}
bool PcHelperCtl::waitClosed(std::chrono::milliseconds d) {
  std::unique_lock l(mu_);
  return cv_.wait_for(l, d, [&] { return closed_; });
}

PcRunError pcUnsupported() { return PcRunError{"unsupported", true}; }

// With a limit of 10, writes of 6 and 8 bytes pass on 6 and 4, and later ones nothing. The full
// size is returned each time so the caller doesn't see a short write.
size_t LimitWriter::write(std::string_view b) {
  if (n_ > 0) {
    const size_t take = std::min<size_t>(b.size(), size_t(n_));
    if (take && sink_) sink_(b.substr(0, take));
    n_ -= int64_t(take);
  }
  return b.size();
}

// ---- lines and state

pcLine parsePCLine(std::string_view line) {
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  const std::string t = trimSpace(line);
  if (!t.starts_with("{")) throw Error("not a status line");
  std::string why;
  const json j = parseJSON(t, &why);
  if (j.is_discarded() || !j.is_object()) throw Error(why.empty() ? "not a status line" : why);
  // A missing or null key leaves the default in place and gives false; a wrong type rejects the
  // whole line.
  auto take = [&](const char* k, auto& out) {
    auto it = j.find(k);
    if (it == j.end() || it->is_null()) return false;
    if (!readJSON(j, k, out)) throw Error(std::string("status line: wrong type of ") + k);
    return true;
  };
  pcLine l;
  take("ok", l.ok);
  take("err", l.err);
  take("active", l.active);
  take("status", l.status);
  take("app", l.app);
  take("title", l.title);
  take("artist", l.artist);
  take("album", l.album);
  take("key", l.key);
  take("pos", l.pos);
  take("dur", l.dur);
  take("upd", l.upd);
  take("next", l.next);
  take("prev", l.prev);
  take("toggle", l.toggle);
  take("seek", l.seek);
  // An empty string counts as no picture, so pcMediaLine may still try the web lookup.
  l.hasArt = take("art", l.art) && !l.art.empty();
  take("artErr", l.artErr);
  return l;
}

pcState pcStateFrom(int64_t nowMs, const pcLine& l) {
  pcState s;
  const std::string err = clip(l.err, 200);
  if (!l.ok || !l.active) {
    s.ok = l.ok;
    s.err = err;
    return s;
  }
  s.ok = true;
  s.playing = l.status == 4;
  s.title = phoneText(l.title, 160);
  s.artist = phoneText(l.artist, 120);
  s.album = phoneText(l.album, 120);
  // A session that neither plays nor has a title is shown as none at all; one that plays without a
  // title stays active.
  s.active = !s.title.empty() || s.playing;
  if (!s.active) {
    s.title.clear();
    s.artist.clear();
    s.album.clear();
    s.playing = false;
    return s;
  }
  s.app = pcAppName(l.app);
  s.canNext = l.next;
  s.canPrev = l.prev;
  s.canSeek = l.seek;
  s.canToggle = l.toggle;
  s.err = err;
  if (l.dur >= 1 && l.dur < kMaxDur) {
    s.dur = l.dur;
    int64_t pos = l.pos;
    // The helper's position dates from upd, so the time since is added: 60,000 reported 2,500 ms
    // ago becomes 62,500. A stamp that is missing, in the future or six hours old or more is not
    // used.
    if (s.playing && l.upd > 0 && l.upd < nowMs && nowMs - l.upd < kUpdWithin) pos += nowMs - l.upd;
    // The added time can overshoot: 184,000 in a track of 180,000 becomes 180,000.
    s.pos = std::clamp<int64_t>(pos, 0, s.dur);
  } else {
    // Without a usable length pos and dur stay 0, and there is no scale to seek on.
    s.canSeek = false;
  }
  return s;
}

std::string pcAppName(std::string_view appId) {
  const std::string low = toLowerASCII(appId);
  for (const auto& row : kApps)
    if (low.find(row.has) != std::string::npos) return row.name;
  // For unknown programs the id is peeled step by step: "C:\Tools\foo.exe" gives "foo.exe", then
  // "foo", then "Foo"; "org.mpris.MediaPlayer2.foo" also ends as "Foo". The ".exe" must go before
  // the cut at the last dot, or "exe" would be the name.
  std::string_view s = appId;
  if (auto bang = s.rfind('!'); bang != std::string_view::npos && bang + 1 < s.size()) {
    s = s.substr(bang + 1);
  } else if (auto us = s.find('_'); us != std::string_view::npos && us > 0) {
    s = s.substr(0, us);
  }
  if (auto slash = s.find_last_of("\\/"); slash != std::string_view::npos) s = s.substr(slash + 1);
  if (s.size() >= 4 && toLowerASCII(s.substr(s.size() - 4)) == ".exe") s.remove_suffix(4);
  if (auto dot = s.rfind('.'); dot != std::string_view::npos && dot + 1 < s.size()) s = s.substr(dot + 1);
  const std::string t = trimSpace(s);
  if (t.empty()) return "";
  return clip(upperFirst(t), 32);
}

void pcMediaWrite(const fs::path& V, pcState st) {
  st.time = localStamp(pcm::nowMs());
  XmlElem e("pcmedia");
  e.attr("time", st.time);
  e.attr("ok", st.ok);
  e.attr("active", st.active);
  e.attr("playing", st.playing);
  e.attr("app", st.app);
  e.attr("title", st.title);
  e.attr("artist", st.artist);
  e.attr("album", st.album);
  e.attr("pos", st.pos);
  e.attr("dur", st.dur);
  e.attr("canNext", st.canNext);
  e.attr("canPrev", st.canPrev);
  e.attr("canSeek", st.canSeek);
  e.attr("canToggle", st.canToggle);
  e.attr("art", st.art);
  if (!st.artColor.empty()) e.attr("artColor", st.artColor);
  if (!st.err.empty()) e.attr("err", st.err);
  try {
    // A failed write is only logged, so it doesn't end the helper run; the next status line writes
    // the file anew.
    bridge::writeXMLFile(V / "pcmedia.xml", e);
  } catch (const std::exception& ex) {
    shell::logf("PC media: {}", ex.what());
  }
}

// Updates the shared record under its lock, does the slow art work outside it, then writes the
// state with whatever art the record holds. A line that can't be parsed changes nothing.
void pcMediaLine(const fs::path& V, std::string_view text) {
  pcLine l;
  try {
    l = parsePCLine(text);
  } catch (const std::exception&) {
    return;
  }
  const int64_t now = pcm::nowMs();
  pcState st = pcStateFrom(now, l);
  const bool shown = st.active && !st.title.empty();
  auto& r = pcm::rec();
  bool webLookup = false;
  std::string logArtErr;
  {
    std::scoped_lock lk(r.mu);
    // Kept for pcMediaSupervise, which shows it when this run ends.
    if (!l.ok) {
      r.helperErr = l.err;
      r.hasHelperErr = true;
    }
    if (shown) {
      // A new key means another track: its predecessor's art must not be shown, and the wait
      // before a web lookup starts over.
      if (l.key != r.key) {
        r.key = l.key;
        r.artFile.clear();
        r.artId.clear();
        r.trackSince = now;
      }
      r.titleGoneSince = 0;
    } else if (r.titleGoneSince == 0) {
      // Players can lose the title for a moment. Gone since 100,000, the art is kept up to 110,000
      // and forgotten with the first line after that; a title back in time with the same key finds
      // its art still there.
      r.titleGoneSince = now;
    } else if (now - r.titleGoneSince > kTitleGoneMs) {
      r.key.clear();
      r.artFile.clear();
      r.artId.clear();
    }
    if (shown && r.artFile.empty() && !l.hasArt && now - r.trackSince > kWebArtAfterMs) {
      if (r.webTried.size() > kWebTriedMax) r.webTried.clear();
      // insert() reports true only for a key not yet in the set, so a track is looked up once,
      // until the set passes 500 keys and is emptied.
      webLookup = r.webTried.insert(r.key).second;
    }
    if (!l.artErr.empty() && l.key != r.loggedKey) {
      r.loggedKey = l.key;
      logArtErr = clip(oneLine(l.artErr), 160);
    }
  }
  if (webLookup) {
    pcm::tasks()++;
    // The thread outlives this call, so it takes copies. It changes only the record; art it finds
    // reaches pcmedia.xml with a later status line.
    std::thread([V, key = l.key, artist = st.artist, title = st.title] {
      guarded("PC media art", [&] { pcMediaWebArt(V, key, artist, title); });
      pcm::tasks()--;
    }).detach();
  }
  if (!logArtErr.empty()) shell::logf("PC media: no album art for this track ({})", logArtErr);
  if (st.active && l.hasArt) {
    try {
      // Must run without r.mu held: pcMediaArtBytes locks it itself, and a std::mutex can't be
      // locked twice by one thread.
      auto [file, id] = pcMediaArt(V, l.art);
      std::scoped_lock lk(r.mu);
      r.artFile = file;
      r.artId = id;
    } catch (const std::exception& e) {
      bool log = false;
      {
        std::scoped_lock lk(r.mu);
        // Shares loggedKey with the artErr message above, so a track whose picture keeps failing
        // is logged once, not on every line.
        if (l.key != r.loggedKey) {
          r.loggedKey = l.key;
          log = true;
        }
      }
      if (log) shell::logf("PC media: the album art couldn't be read ({})", e.what());
    }
  }
  {
    std::scoped_lock lk(r.mu);
    st.art = r.artFile;
    if (!r.artFile.empty()) st.artColor = r.artColor;
  }
  pcMediaWrite(V, st);
}

// ---- tick and commands

std::chrono::milliseconds pcMediaTick(const fs::path& V) {
  // The watch file's path, made again only for another exchange folder: this runs on
  // every bus pass.
  thread_local fs::path forV, watchFile;
  if (watchFile.empty() || V.native() != forV.native()) {
    forV = V;
    watchFile = V / "pcmedia_watch.xml";
  }
  std::error_code ec;
  const auto mt = fs::last_write_time(watchFile, ec);
  bool fresh = false;
  // A missing or unreadable watch file counts as stale and so stops the helper.
  if (!ec) {
    const auto age = std::chrono::file_clock::now() - mt;
    fresh = age < kWatchFresh;
  }
  auto& r = pcm::rec();
  std::shared_ptr<PcHelperCtl> start, stop;
  bool runs = false;
  {
    std::scoped_lock l(r.mu);
    if (fresh && !r.running) {
      r.running = true;
      // Each lifetime gets its own control, because a closed one never opens again; an old
      // supervisor still winding down keeps the closed one.
      r.ctl = std::make_shared<PcHelperCtl>();
      start = r.ctl;
    } else if (!fresh && r.running) {
      stop = std::move(r.ctl);
      r.running = false;
    }
    runs = r.running;
  }
  if (stop) stop->close();
  if (start) {
    pcm::tasks()++;
    std::thread([V, start] {
      nameThread("pc media");
      guarded("PC media", [&] { pcMediaSupervise(V, start); });
      pcm::tasks()--;
    }).detach();
  }
  // While the helper runs, every pass looks at the watch file's age; else only a change
  // of the exchange folder (the mod writing the watch file) needs a pass.
  return runs ? std::chrono::milliseconds(0) : std::chrono::hours(1);
}

// The helper gets only a fixed word or a number printed afresh: " 90000 " becomes "seek 90000".
// Text from the phone is never passed through, so it can't add a second command line.
std::string pcMediaCmdLine(const std::string& cmd, const std::string& ms) {
  if (cmd == "toggle" || cmd == "play" || cmd == "pause" || cmd == "next" || cmd == "prev") return cmd;
  if (cmd == "seek") {
    int64_t v = 0;
    if (!parseInt(trimSpace(ms), v) || v < 0 || v > kMaxDur) throw Error("bad position");
    return "seek " + std::to_string(v);
  }
  if (cmd == "volume") throw Error("changing other apps' volume is not allowed");
  throw Error("unknown command " + goQuote(cmd));
}

void pcMediaCommand(const bridge::Request& req) {
  const std::string as = req.get("as");
  if (!as.empty() && as != "host") throw Error("PC media only works for the player on this PC");
  std::string line = pcMediaCmdLine(req.get("cmd"), req.get("ms"));
  std::shared_ptr<PcHelperCtl> ctl;
  {
    auto& r = pcm::rec();
    std::scoped_lock l(r.mu);
    // The shared pointer keeps the control alive if pcMediaTick stops the helper meanwhile; the
    // command then stays unread.
    if (r.running) ctl = r.ctl;
  }
  if (!ctl) throw Error("PC media is not running");
  if (!ctl->tryPush(std::move(line))) throw Error("PC media is busy");
}

namespace testing {
void setRunner(PcRunner r) {
  std::scoped_lock l(pcm::hooksMu());
  pcm::hooks().runner = std::move(r);
}
void setNow(std::function<int64_t()> now) {
  std::scoped_lock l(pcm::hooksMu());
  pcm::hooks().now = std::move(now);
}
void setRestartWait(std::function<bool(PcHelperCtl&, std::chrono::milliseconds)> wait) {
  std::scoped_lock l(pcm::hooksMu());
  pcm::hooks().wait = std::move(wait);
}
// The order matters: close the helper, wait for the threads, then clear the record, since a
// running thread could fill it again. If the limit passes first, the record is cleared all the
// same and the result is false.
bool resetPcMedia(std::chrono::milliseconds limit) {
  auto& r = pcm::rec();
  std::shared_ptr<PcHelperCtl> stop;
  {
    std::scoped_lock l(r.mu);
    stop = std::move(r.ctl);
    r.running = false;
  }
  if (stop) stop->close();
  const auto until = std::chrono::steady_clock::now() + limit;
  while (pcm::tasks() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  std::scoped_lock l(r.mu);
  r.key.clear();
  r.artFile.clear();
  r.artId.clear();
  r.artColor.clear();
  r.loggedKey.clear();
  r.trackSince = r.titleGoneSince = 0;
  r.helperErr.clear();
  r.hasHelperErr = false;
  r.webTried.clear();
  return pcm::tasks() == 0;
}
std::tuple<std::string, std::string, std::string> heldArt() {
  auto& r = pcm::rec();
  std::scoped_lock l(r.mu);
  return {r.artFile, r.artId, r.artColor};
}
bool pcRunning() {
  auto& r = pcm::rec();
  std::scoped_lock l(r.mu);
  return r.running;
}
}  // namespace testing
}  // namespace ov::media
