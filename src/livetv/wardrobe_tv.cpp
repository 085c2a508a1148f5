// The wardrobe TV's folder, kept in step with the Hub's channel once a minute; every
// video it keeps passes the frame-rate gate (hub/video_gate.h).
#include "livetv/wardrobe_tv.h"

#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"
#include "base/xml.h"
#include "bridge/bus.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "livetv/loader.h"
#include "shell/state.h"
namespace ov::livetv {
namespace {
namespace fs = std::filesystem;
// 80 MiB (80 * 1024 * 1024), the limit given to fetchFile for one video.
constexpr size_t kVideoLimit = 83886080;

struct Channel {
  std::mutex mu;  // the channel lock: the last failure that was logged
  std::string told;
};
Channel& channel() {
  static Channel c;
  return c;
}

// The stem becomes both a file name and part of a download address, so only 16 lowercase hex
// digits pass: no slash, dot or capital letter.
bool stemOK(const std::string& s) {
  if (s.size() != 16) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string localStamp() {
  const time_t t = std::chrono::system_clock::to_time_t(ltvNow());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// A missing key or another type reads as empty, so one malformed field doesn't make the whole pass
// throw.
std::string textOf(const nlohmann::json& v, const char* k) {
  auto it = v.find(k);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whole numbers only: a value sent as 640.0 reads as 0.
int64_t intOf(const nlohmann::json& v, const char* k) {
  auto it = v.find(k);
  return it != v.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}
}  // namespace

// The Hub is asked before the folder is touched, so a failed request leaves the files and the list
// as they were. After that the videos are checked or fetched in the Hub's order, the list is
// written and leftovers are removed.
void tvSync(const fs::path& folder, const shell::Config& c) {
  nlohmann::json answer;
  try {
    hub::hubDo(c, "GET", "/api/tv/channel", hub::NoBody{}, &answer);
  } catch (const std::exception& e) {
    if (hub::hubSaidMissing(e)) return;  // no channel
    throw;
  }
  std::error_code ec;
  shell::keepRealFolder(folder);  // in the game's folder: never swept or written through a link
  fs::permissions(folder, fs::perms(0755), ec);
  XmlElem doc("tv");
  doc.attr("rev", answer.is_object() ? intOf(answer, "rev") : int64_t(0));
  doc.attr("updated", "");
  std::set<std::string> wanted;
  const fs::path xml = folder / "channel.xml";
  auto write = [&] {
    // Index 1 is "updated" because it is added right after "rev"; keep that order.
    doc.attrs[1].second = localStamp();
    bridge::writeXMLFile(xml, doc);
  };
  int fresh = 0;
  const std::string base = hub::hubURL(c);
  auto videos = answer.is_object() ? answer.find("videos") : answer.end();
  if (answer.is_object() && videos != answer.end() && videos->is_array()) {
    for (const auto& v : *videos) {
      if (!v.is_object()) continue;
      const std::string stem = textOf(v, "stem");
      if (!stemOK(stem)) continue;
      const std::string name = stem + ".ogv";
      // Noted before the download and the gate, so the cleanup below spares a file the Hub still
      // lists even if this pass leaves it out of channel.xml.
      wanted.insert(name);
      const fs::path file = folder / name;
      const std::string id = "tv-" + stem;
      // The status is that of the entry itself, not of a link's target. A file already here goes
      // through the gate again on each pass.
      if (fs::exists(fs::symlink_status(file, ec))) {
        if (!hub::checkGameVideo(id, file)) continue;
      } else {
        // An id the gate has blocked isn't downloaded again while the block lasts.
        if (hub::videoBlocked(id)) continue;
        try {
          hub::fetchFile(base + "/vid/" + name, file, kVideoLimit);
        } catch (const std::exception& e) {
          // One failed download costs only this video; the others go on.
          shell::logf("wardrobe TV: \"{}\": {}", oneLine(textOf(v, "title")), oneLine(e.what()));
          continue;
        }
        if (!hub::checkGameVideo(id, file)) continue;
        ++fresh;
      }
      double dur = 0;
      if (auto d = v.find("dur"); d != v.end() && d->is_number()) dur = d->get<double>();
      XmlElem e("video");
      // The duration is rounded to whole seconds: 12.5 becomes 13 and 12.4 becomes 12.
      e.attr("file", "tv/" + name)
          .attr("title", clip(textOf(v, "title"), 60))
          .attr("by", clip(textOf(v, "byName"), 40))
          .attr("dur", int64_t(dur + 0.5))
          .attr("w", intOf(v, "w"))
          .attr("h", intOf(v, "h"));
      doc.children.push_back(std::move(e));
      // The mod sees new videos while later ones still download.
      if (fresh > 0) write();
    }
  }
  // Also covers a pass with nothing new, and comes before the cleanup so that the list stops
  // naming a video before its file goes.
  write();
  // A younger .part file is left alone, as it may belong to a download still under way.
  const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  // Collected first and removed after the loop, so the folder doesn't change while it is being
  // iterated.
  std::vector<fs::path> gone;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    std::error_code e2;
    if (n.size() > 4 && n.ends_with(".ogv") && !wanted.count(n)) gone.push_back(it->path());
    else if (n.ends_with(".part") && it->last_write_time(e2) < dayAgo && !e2) gone.push_back(it->path());
  }
  for (const auto& p : gone) fs::remove(p, ec);
  if (fresh > 0)
    shell::logf("wardrobe TV: {} new video(s), {} on the channel", fresh, doc.children.size());
}

void tvTick() {
  shell::Config c;
  std::string game;
  bool found = false;
  {
    auto& s = shell::state();
    std::scoped_lock l(s.mu);
    // Copied under the lock so that the state isn't held during the network calls and downloads of
    // the pass.
    c = s.cfg;
    game = s.game;
    found = s.gameOK;
  }
  if (!found || game.empty() || hub::hubURL(c).empty() || hub::hubToken(c).empty()) return;
  std::string err;
  try {
    tvSync(shell::vornFolder(game) / "tv", c);
  } catch (const std::exception& e) {
    err = hub::hubLogText(e);
    // An empty text means success in the comparison below, so a failure without a message needs
    // one.
    if (err.empty()) err = "failed";
  }
  bool log = false;
  {
    auto& ch = channel();
    std::scoped_lock l(ch.mu);
    log = !err.empty() && err != ch.told;
    // Success stores the empty text, which makes the same failure count as new when it comes back
    // later.
    ch.told = err;
  }
  // A failure that repeats every minute is logged once.
  if (log) shell::logf("wardrobe TV: {}", oneLine(err));
}

// Never returns, so it needs a thread of its own. The 60 seconds start when a pass ends, so a long
// download delays the next pass instead of overlapping it.
void tvLoop() {
  std::this_thread::sleep_for(std::chrono::seconds(15));
  for (;;) {
    tvTick();
    std::this_thread::sleep_for(std::chrono::seconds(60));
  }
}

void tvResetForTest() {
  {
    auto& ch = channel();
    std::scoped_lock l(ch.mu);
    ch.told.clear();
  }
  hub::videoGateResetForTest();
}
}  // namespace ov::livetv
