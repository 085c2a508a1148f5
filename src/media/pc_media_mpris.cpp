// The PC media runner of this platform: the desktop's media players on the session bus
// (MPRIS). It polls in-process and hands PC media the same status lines a helper process
// would print, and passes the phone's commands on with playerctl.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/error.h"
#include "base/http_client.h"
#include "base/text.h"
#include "media/pc_media.h"
#include "media/pc_media_record.h"
#include "platform/mpris.h"
namespace ov::media {
namespace {
using namespace std::chrono_literals;
using nlohmann::json;
// Both times are counted from the end of the last poll or command. The shorter one shows a
// command's effect soon, yet leaves the player a moment to act on it.
constexpr auto kPollEvery = 1500ms, kPollAfterCommand = 300ms;
constexpr int64_t kArtMax = 4 << 20;  // below this, and at least one byte
// Without commands, 30 polls at 1.5 s give a track about 45 s to come up with a readable picture.
constexpr int kFirstArtPolls = 30, kLateArtPoll = 4;

// The value of a busctl {"type", "data"} pair, or null.
const json& dataOf(const json& props, const char* name) {
  // Static, so the reference handed back outlives the call. Any other result points into props,
  // which the caller must keep alive while using it.
  static const json none;
  auto it = props.find(name);
  if (it == props.end() || !it->is_object()) return none;
  auto d = it->find("data");
  return d == it->end() ? none : *d;
}
std::string textOf(const json& v) { return v.is_string() ? v.get<std::string>() : ""; }
bool flagOf(const json& v) { return v.is_boolean() && v.get<bool>(); }
// MPRIS counts in microseconds: 5000000 becomes 5000. A missing or non-numeric value gives 0, and
// a fraction of a millisecond is cut off.
int64_t usToMs(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>() / 1000;
  if (v.is_number_unsigned()) return int64_t(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX) / 1000);
  if (v.is_number_float() && std::isfinite(v.get<double>())) return int64_t(v.get<double>() / 1000);
  return 0;
}
// Takes a plain string as well as a list, since players send both. Empty and non-text entries are
// skipped, so ["Band", "", "Guest"] gives "Band, Guest".
std::string joined(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  std::string out;
  if (v.is_array())
    for (const auto& x : v)
      if (x.is_string() && !x.get<std::string>().empty()) out += (out.empty() ? "" : ", ") + x.get<std::string>();
  return out;
}

// "%20" becomes 2 * 16 + 0 = 32, a space. A percent sign without two hex digits after it stays as
// it is.
std::string pctDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    auto hex = [](char c) { return std::isxdigit((unsigned char)c) ? (std::isdigit((unsigned char)c) ? c - '0' : (c | 0x20) - 'a' + 10) : -1; };
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      // Passes the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The picture an art address names: a regular local file (no link) or a public web
// picture, at least one byte and under 4 MiB.
std::string artBytes(const std::string& url) {
  if (url.starts_with("file://")) {
    std::string path = pctDecode(url.substr(7));
    if (!path.starts_with("/")) throw Error("the art address isn't a local path");
    // A decoded %00 would end the C string early, and lstat would look at a shorter name than the
    // one given.
    if (path.find('\0') != std::string::npos) throw Error("the art address isn't a local path");
    struct stat st {};
    // lstat looks at the last name itself, so a link fails the test just as a folder or a pipe
    // does.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw Error("the album art isn't a file");
    if (st.st_size <= 0 || st.st_size >= kArtMax) throw Error("the album art is empty or too large");
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) throw Error("the album art can't be read");
    // Checked again on the bytes read, because the file can change size after lstat.
    if (b.empty() || int64_t(b.size()) >= kArtMax) throw Error("the album art is empty or too large");
    return b;
  }
  if (url.starts_with("https://") || url.starts_with("http://")) {
    http::FetchOptions o;
    o.timeout = 8s;
    // One less than the limit, so a web picture has the same largest size as a file: 4194303
    // bytes.
    o.maxBody = kArtMax - 1;
    o.failOverMax = true;
    o.reach = http::Reach::Public;
    o.maxRedirects = 5;
    const auto r = http::fetch(url, o);
    if (r.status != 200) throw Error("the album art answered " + std::to_string(r.status));
    if (r.body.empty()) throw Error("the album art is empty");
    return r.body;
  }
  throw Error("the album art address isn't a file or web address");
}

// What one run remembers from poll to poll. The loop below calls poll and command in turn on one
// thread, so no lock is needed.
struct Poller {
  // Commands go here. Empty when no player could be read; a failed listing leaves it as it was.
  std::string current;                     // bus name of the player shown
  std::map<std::string, std::string> app;  // bus name -> its desktop entry or name
  std::string artKey;                      // the helper's track memory for pictures
  // Both count for the track in artKey: pictures sent, and polls made, including those without a
  // picture address.
  int artSent = 0, artPolls = 0;

  // Asks a player for its name once and keeps the answer, fallback included, until poll sees that
  // the player has left the bus. The fallback needs a name with the full MPRIS prefix, as substr
  // throws on a shorter one.
  std::string appOf(const std::string& name) {
    if (auto it = app.find(name); it != app.end()) return it->second;
    std::string a;
    try {
      a = textOf(dataOf(platform::mprisProperties(name, "org.mpris.MediaPlayer2"), "DesktopEntry"));
    } catch (const std::exception&) {
    }
    if (a.empty()) {
      a = name.substr(std::string_view("org.mpris.MediaPlayer2.").size());
      // Players started more than once add ".instance<pid>" to their name.
      if (auto at = a.find(".instance"); at != std::string::npos && at > 0) a.resize(at);
    }
    return app[name] = a;
  }

  json poll() {
    std::vector<std::string> names;
    try {
      names = platform::mprisPlayers();
    } catch (const std::exception& e) {
      return json{{"ok", false}, {"err", e.what()}};
    }
    std::string pick;
    json props;
    // Worse than any real rank, so the first readable player is taken even when stopped. Only a
    // strictly better rank replaces it, so among equals the first listed wins.
    int rank = 3;
    for (const auto& n : names) {
      json p;
      try {
        p = platform::mprisProperties(n, "org.mpris.MediaPlayer2.Player");
      } catch (const std::exception&) {
        continue;  // gone between the list and the read
      }
      const std::string st = textOf(dataOf(p, "PlaybackStatus"));
      const int r = st == "Playing" ? 0 : st == "Paused" ? 1 : 2;
      if (r < rank) {
        rank = r;
        pick = n;
        props = std::move(p);
      }
    }
    // Forgets players that have left, so a bus name taken again later is asked afresh.
    for (auto it = app.begin(); it != app.end();)
      it = std::find(names.begin(), names.end(), it->first) == names.end() ? app.erase(it) : std::next(it);
    current = pick;
    if (pick.empty()) return json{{"ok", true}, {"active", false}};
    const int64_t now = pcm::nowMs();
    const std::string st = textOf(dataOf(props, "PlaybackStatus"));
    const json& meta = dataOf(props, "Metadata");
    const json none;
    auto m = [&](const char* k) -> const json& { return meta.is_object() ? dataOf(meta, k) : none; };
    // A player that doesn't report CanControl counts as controllable; one that says false loses
    // all four buttons.
    const bool control = !props.contains("CanControl") || flagOf(dataOf(props, "CanControl"));
    json l{{"ok", true}, {"active", true}};
    l["app"] = appOf(pick);
    l["status"] = st == "Playing" ? 4 : st == "Paused" ? 5 : st == "Stopped" ? 3 : 0;
    l["next"] = control && flagOf(dataOf(props, "CanGoNext"));
    l["prev"] = control && flagOf(dataOf(props, "CanGoPrevious"));
    l["seek"] = control && flagOf(dataOf(props, "CanSeek"));
    l["toggle"] = control && (flagOf(dataOf(props, "CanPause")) || flagOf(dataOf(props, "CanPlay")));
    l["pos"] = usToMs(dataOf(props, "Position"));
    l["dur"] = usToMs(m("mpris:length"));
    // Goes with pos: the reader adds the time since then while the track plays.
    l["upd"] = now;
    const std::string title = textOf(m("xesam:title"));
    std::string artist = joined(m("xesam:artist"));
    if (artist.empty()) artist = joined(m("xesam:albumArtist"));
    const std::string album = textOf(m("xesam:album"));
    l["title"] = title;
    l["artist"] = artist;
    l["album"] = album;
    const std::string key = l["app"].get<std::string>() + "|" + title + "|" + artist + "|" + album;
    l["key"] = key;
    // Pictures go out on a track's first polls until one is sent, and once more on its
    // 4th poll (players often hand over the right picture late).
    if (key != artKey) {
      artKey = key;
      artSent = artPolls = 0;
    }
    artPolls++;
    const std::string artUrl = textOf(m("mpris:artUrl"));
    // A picture sent on poll 1 goes out again on poll 4, and then artSent is 2 and ends it. One
    // first sent on poll 4 or later isn't repeated.
    if (!artUrl.empty() && ((artSent == 0 && artPolls <= kFirstArtPolls) || (artSent == 1 && artPolls == kLateArtPoll))) {
      try {
        l["art"] = base64Encode(artBytes(artUrl));
        artSent++;
      } catch (const std::exception& e) {
        // artSent stays as it was, so a first picture that failed is tried again on the next poll,
        // up to the 30th.
        l["artErr"] = e.what();
      }
    }
    return l;
  }

  // Turns one command line into playerctl arguments for the player last shown. Unknown words and
  // bad positions are dropped without a report.
  void command(const std::string& line) {
    if (current.empty()) return;
    std::vector<std::string> w;
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && line[i] == ' ') i++;
      size_t j = line.find(' ', i);
      if (j == std::string::npos) j = line.size();
      if (j > i) w.push_back(line.substr(i, j - i));
      i = j;
    }
    if (w.empty()) return;
    std::vector<std::string> args;
    if (w[0] == "toggle") args = {"play-pause"};
    else if (w[0] == "play" || w[0] == "pause" || w[0] == "next") args = {w[0]};
    else if (w[0] == "prev") args = {"previous"};
    else if (w[0] == "seek" && w.size() > 1) {
      int64_t ms = 0;
      if (!parseInt(w[1], ms) || ms < 0) return;
      // playerctl wants seconds. The zero padding matters: 5050 ms must read 5.050, not 5.50.
      args = {"position", fmt::format("{}.{:03}", ms / 1000, ms % 1000)};
    } else {
      return;
    }
    try {
      platform::mprisCommand(current, args);
    } catch (const std::exception&) {
      // A failing command changes nothing; the next poll shows the player as it is.
    }
  }
};
}  // namespace

// Runs until ctl is closed, which returns no error. Without a session bus it returns at once with
// the unsupported error.
std::optional<PcRunError> pcMediaRunPlatform(PcHelperCtl& ctl, const std::function<void(std::string_view)>& onLine) {
  if (!platform::sessionBusAvailable()) return pcUnsupported();
  Poller p;
  auto due = std::chrono::steady_clock::now();
  for (;;) {
    if (ctl.closed()) return std::nullopt;
    if (std::chrono::steady_clock::now() >= due) {
      const json l = p.poll();
      // Player texts may hold broken UTF-8, on which the default dump would throw; replace writes
      // U+FFFD instead.
      onLine(l.dump(-1, ' ', false, json::error_handler_t::replace));
      due = std::chrono::steady_clock::now() + kPollEvery;
      continue;
    }
    if (auto cmd = ctl.next(due)) {
      p.command(trimSpace(*cmd));
      // Each command moves the poll on again, so a quick run of commands is followed by one poll,
      // not one each.
      due = std::chrono::steady_clock::now() + kPollAfterCommand;
    }
  }
}
}  // namespace ov::media
