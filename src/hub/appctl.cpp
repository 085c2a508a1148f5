/*
 * Carries farm commands from the Hub to the mod's file, and the mod's answers back. appCtlLoop
 * copies the program's state, hands it to AppCtlRelay::pass and sleeps for as long as pass says. A
 * pass either polls through pollOnce or, when off, clears the watch flag in the file; both end in
 * writeLocked, which writes the whole file anew from pending_ under mu_. A check every second
 * wakes a parked loop. handleAppCtlOp stands apart: it checks a bus request and posts it without
 * touching the relay's state.
 */
#include "hub/appctl.h"
#include <thread>
#include "base/error.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "bridge/game_watch.h"
#include "hub/bus_handlers.h"
#include "hub/hub_hooks.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/kind_fields.h"
#include "hub/services.h"
#include "hub/social_records.h"
#include "shell/state.h"
namespace ov::hub {
namespace {
// The byte limits apply to the fields as received and drop the whole command, while kTextRunes
// cuts the cleaned text: 300 plain letters arrive as 200, but a text of 1201 bytes loses its
// command.
constexpr size_t kIdBytes = 40, kActBytes = 20, kTargetBytes = 48, kTextBytes = 1200;
constexpr size_t kTextRunes = 200;
constexpr size_t kStateBytes = 65536;
constexpr auto kOffPause = std::chrono::seconds(10);
constexpr auto kErrorPause = std::chrono::seconds(10);
constexpr auto kMissingPause = std::chrono::minutes(10);
// A Hub that answers the held poll at once (one that answers every address it does not
// know) is asked again no sooner than this after the last poll began, not at once.
constexpr auto kMinRound = std::chrono::milliseconds(250);

// A check left out would let the relay act on the other game's stand-in folder.
bool isBeamFallbackGame(const fs::path& G) {
  const auto& check = hubHooks().isBeamFallback;
  if (!check) throw Error("the BeamNG stand-in folder check is not wired (hubHooks().isBeamFallback)");
  return check(G);
}

// Covers Unicode blanks as well as ASCII ones, whatever the locale. The zero width space 0x200B
// lies just past the range and counts as text.
bool isSpaceRune(uint32_t cp) {
  switch (cp) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// The first n characters; longer texts get their first n-1 and "…".
std::string cutMarked(const std::string& s, size_t n) {
  // cut is the byte offset where character n starts, used only if one more follows. With n = 40,
  // 40 letters come back unchanged and 41 become 39 and the mark, which is 40 characters but 42
  // bytes.
  size_t runes = 0, cut = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t len = decodeUTF8(s, i, cp);
    if (runes == n - 1) cut = i;
    i += len;
    if (++runes > n) return s.substr(0, cut) + "\xe2\x80\xa6";
  }
  return s;
}
}  // namespace

std::string appCtlText(std::string_view s) {
  std::string out;
  size_t runes = 0;
  // A blank is only noted here and written when the next visible character comes, so a run gives
  // one blank and white space at either end of the text gives none.
  bool blank = false;
  for (size_t i = 0; i < s.size() && runes < kTextRunes;) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    std::string_view ch = s.substr(i, n);
    i += n;
    if (cp != kBadRune && isSpaceRune(cp)) {
      blank = !out.empty();
      continue;
    }
    if (blank) {
      out += ' ';
      blank = false;
      if (++runes == kTextRunes) break;
    }
    out.append(ch);
    ++runes;
  }
  return out;
}

void AppCtlRelay::writeLocked(const fs::path& G) {
  if (G.empty()) throw Error("no game folder");
  const fs::path dir = shell::vornFolder(G) / "appctl";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error(ec.message());
  const auto now = now_();
  std::erase_if(pending_, [&](const Cmd& c) { return now - c.at >= kKeep; });
  // Comes after the folder check, so a folder that cannot be made uses up no number and leaves
  // pending_ whole for the next rewrite.
  ++seq_;
  XmlElem doc("appctl");
  doc.attr("watch", watch_ ? 1 : 0).attr("seq", seq_);
  for (const auto& c : pending_) doc.add("cmd").attr("id", c.id).attr("act", c.act).attr("target", c.target).attrOpt("text", c.text);
  bridge::writeXMLFile(dir / "cmds.xml", doc);
}

void AppCtlRelay::pollOnce(const fs::path& G, int wait, const shell::Config& c) {
  bool watch;
  {
    // Held only for the copy: the request below can last as long as the Hub holds the poll, and
    // mu_ must stay free meanwhile.
    std::scoped_lock l(mu_);
    watch = watch_;
  }
  json r;
  hubDo(c, "GET", "/api/appctl/next?wait=" + std::to_string(wait) + "&watch=" + (watch ? "1" : "0"), NoBody{}, &r);
  const json& o = replyObject(r);
  // Commands are gathered here first, so a malformed reply throws before any of the relay's state
  // has changed.
  std::vector<Cmd> got;
  for (const auto& v : jList(o, "cmds")) {
    const json& x = jRec(v, "cmds");
    Cmd cmd{jText(x, "id"), jText(x, "act"), jText(x, "target"), jText(x, "text"), {}};
    if (cmd.id.empty() || cmd.id.size() > kIdBytes || cmd.act.size() > kActBytes || cmd.target.size() > kTargetBytes ||
        cmd.text.size() > kTextBytes)
      continue;  // dropped without a word
    cmd.text = appCtlText(cmd.text);
    got.push_back(std::move(cmd));
  }
  const bool hubWatch = jTruth(o, "watch");

  std::scoped_lock l(mu_);
  const auto now = now_();
  // An unchanged poll leaves the file and its seq alone. lastG_ starts empty, so the first poll
  // for a game folder writes the file even without commands.
  bool rewrite = hubWatch != watch_ || G != lastG_;
  for (const auto& p : pending_)
    if (now - p.at >= kKeep) rewrite = true;
  watch_ = hubWatch;
  lastG_ = G;
  for (auto& cmd : got) {
    cmd.at = now;
    pending_.push_back(std::move(cmd));
    rewrite = true;
  }
  if (!rewrite) return;
  // A failed write does not fail the poll: the commands are already in pending_ and go out with
  // the next rewrite, unless kKeep has passed by then.
  try {
    writeLocked(G);
  } catch (const std::exception& e) {
    shell::logf("farm control: {}", e.what());
  }
}

namespace {
// Nothing to poll until the settings or the game change.
bool lacksWhatItNeeds(const shell::Config& c, bool found) { return !found || hubURL(c).empty() || hubToken(c).empty(); }
}  // namespace

bool AppCtlRelay::wakeWanted(const shell::Config& c, bool found) const {
  // parked_ is atomic because the watch reads it on the ticker's thread, without mu_, while the
  // loop sets it in pass.
  return parked_.load() && !lacksWhatItNeeds(c, found);
}

std::chrono::milliseconds AppCtlRelay::pass(const AppCtlInput& in) {
  const bool lacking = lacksWhatItNeeds(in.cfg, in.found);
  parked_ = lacking;
  if (lacking || in.beamFallback || in.idle) {
    std::scoped_lock l(mu_);
    // Switching off rewrites the file once; with watch_ cleared, further passes that are off skip
    // this. It goes to lastG_ because in.G may now be empty or the other game's folder.
    if (watch_ && !lastG_.empty()) {
      watch_ = false;
      try {
        writeLocked(lastG_);
      } catch (const std::exception&) {
        // the next rewrite tries again
      }
    }
    return lacking ? kAppCtlParked : kOffPause;
  }
  try {
    pollOnce(in.G, kWait, in.cfg);
  } catch (const std::exception& e) {
    if (hubSaidMissing(e)) return kMissingPause;
    return kErrorPause;
  }
  return std::chrono::milliseconds(0);
}

AppCtlRelay& appCtlRelay() {
  static AppCtlRelay r;
  return r;
}

bool appCtlWatchPass(AppCtlRelay& relay, Wake& wake) {
  {
    auto& st = shell::state();
    ReadOnlyScope quiet;
    std::scoped_lock l(st.mu);
    if (!relay.wakeWanted(st.cfg, st.gameOK)) return false;
  }
  // Sent after the state lock is released, as the woken loop takes that lock first for its copy.
  wake.notify();
  return true;
}

void appCtlLoop() {
  // Never destroyed: the loop waits on it until the process ends.
  static Wake* wake = new Wake();
  // Only waits between passes: it shares the ticker's thread with the other watches.
  sharedTicker().every("farm control watch", std::chrono::seconds(1), [] { appCtlWatchPass(appCtlRelay(), *wake); });
  runLoop(
      "farm control",
      [] {
        AppCtlInput in;
        {
          ReadOnlyScope quiet;  // a copy changes nothing
          std::scoped_lock l(shell::state().mu);
          in.cfg = shell::state().cfg;
          in.G = shell::state().game;
          in.found = shell::state().gameOK;
        }
        in.beamFallback = !in.G.empty() && isBeamFallbackGame(in.G);
        in.idle = bridge::vornIdle();
        const auto began = std::chrono::steady_clock::now();
        auto pause = appCtlRelay().pass(in);
        if (pause.count() > 0) return pause;
        // A poll answered after 40 ms leaves about 210 ms to wait; one held longer than kMinRound
        // gives a negative value, with nothing left to wait.
        return std::chrono::duration_cast<std::chrono::milliseconds>(began + kMinRound - std::chrono::steady_clock::now());
      },
      wake, kErrorPause);
}

void handleAppCtlOp(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  (void)reply;  // a success adds nothing
  if (hubURL(settings).empty()) throw Error("not connected to a Ostrevane Hub server");
  if (req.has("as") && !isHostKey(req.get("as"))) throw Error("only the game running Ostrevane Vorn can do this");
  if (G.empty() || isBeamFallbackGame(G)) throw Error("FS25 only");
  if (req.Kind == "appCtlResult") {
    const std::string state = req.get("state");
    if (state != "sent" && state != "applied" && state != "failed") throw Error("bad state");
    json body = {{"id", cutMarked(req.get("id"), 40)}, {"state", state}, {"text", cutMarked(req.get("text"), 160)}};
    hubDo(settings, "POST", "/api/appctl/result", body);
    return;
  }
  if (req.Kind == "appCtlState") {
    const std::string text = req.get("json");
    // Checked before parsing, so an oversized text costs no parse; exactly 65536 bytes still pass.
    if (text.size() > kStateBytes) throw Error("too big");
    // With exceptions turned off, broken JSON comes back as a discarded value and gets the same
    // "bad state" as an array or null.
    json state = json::parse(text, nullptr, false);
    if (state.is_discarded() || !state.is_object()) throw Error("bad state");
    hubDo(settings, "POST", "/api/appctl/state", json{{"state", state}});
    return;
  }
  throw Error("unknown");
}
}  // namespace ov::hub
