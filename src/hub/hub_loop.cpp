#include "hub/hub_loop.h"
#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include "base/crypto.h"
#include "base/error.h"
#include "base/json.h"
#include "base/sync.h"
#include "base/text.h"
#include "bridge/game_watch.h"
#include "hub/bus_handlers.h"
#include "hub/hub_ai_weather.h"
#include "hub/hub_hooks.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/neighbours.h"
#include "hub/services.h"
#include "hub/social_sync.h"
#include "hub/sync.h"
#include "shell/state.h"
namespace ov::hub {
namespace {
using namespace std::chrono_literals;

// Never destroyed: the Hub loop waits on it until the process ends, and a destroyed
// condition variable with a waiter would hold up the exit.
Wake& wakeSignal() {
  static Wake* w = new Wake();
  return *w;
}

// Set while the loop waits for its wake alone (kHubParked).
std::atomic<bool> parked{false};

// Whether the loop has work: the settings name a Hub and the game's folder is known.
// With the state lock held.
bool hubHasWork(const shell::State& st) { return !hubURL(st.cfg).empty() && st.gameOK && !st.game.empty(); }

std::string ciText(const nlohmann::json& o, std::string_view key) {
  if (!o.is_object()) return "";
  for (auto& [k, v] : o.items())
    if (toLowerASCII(k) == toLowerASCII(key) && v.is_string()) return v.get<std::string>();
  return "";
}

bool contains(std::string_view s, std::string_view w) { return s.find(w) != std::string_view::npos; }

void saveQuietly() {
  try {
    shell::saveCurrentConfig();
  } catch (const std::exception& e) {
    shell::logf("save settings: {}", e.what());
  }
}

// Leaving a Hub: its info, features and errors, and what the host's run cached of it.
void forgetHub() {
  {
    auto& s = hubStatusRecord();
    std::scoped_lock l(s.mu);
    s.info = nlohmann::json::object();
    s.features.clear();
    s.error.clear();
    s.headline.clear();
    s.detail.clear();
    s.nameError.clear();
    s.lastSync = {};
    s.aiLeft = 0;
  }
  {
    auto& r = runFor("host");
    std::scoped_lock l(r.mu);
    r.rev = 0;
    r.syncAt = r.feedsAt = r.boardsAt = r.pollAt = r.dealerAt = {};
    r.feeds.reset();
    r.boards.reset();
    r.err.clear();
  }
  clearHostMessages();
}

// The pause before the next connect: 10 s, doubled for every attempt in a row (a connect
// or a host poll) that got no usable answer, up to 160 s.
Clock::duration connectPause(int unusable) {
  return std::chrono::seconds(10 << std::clamp(unusable - 1, 0, 4));
}

// Which host identity a settings copy acts as: its token and the Hub it is for, as a
// digest (the loop keeps no second copy of the token).
std::string identityOf(const Config& c) { return sha256(c.HubToken + '\n' + normHub(c.HubFor)); }

int64_t unixSeconds(Clock::time_point t) {
  if (t == Clock::time_point{}) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}
}  // namespace

void hubWake() { wakeSignal().notify(); }

void pokeRun(const std::string& key) {
  auto& r = runFor(key);
  {
    std::scoped_lock l(r.mu);
    r.poked = true;
  }
  hubWake();
}

void pokeOtherRuns(const std::string& key) {
  std::string self = isHostKey(key) ? "host" : key;
  for (auto& k : runKeys()) {
    if (k == self) continue;
    auto& r = runFor(k);
    std::scoped_lock l(r.mu);
    r.poked = true;
  }
}

void hubConnect() {
  Config c = shell::c0();
  std::string hub = hubURL(c);
  if (hub.empty()) throw Error("no server set");
  // No account is made or used over a connection others can read.
  if (!hubSecure(hub)) throw Error(std::string(kPlainHub));
  nlohmann::json info;
  hubDo(c, "GET", "/api/info", NoBody{}, &info, kHubSmallReply);
  if (!info.is_object()) throwHubUnreadable(hub, "reply of /api/info is not an object");
  std::map<std::string, bool> features;
  if (auto it = info.find("features"); it != info.end() && it->is_object())
    for (auto& [k, v] : it->items()) features[k] = v.is_boolean() && v.get<bool>();
  {
    auto& s = hubStatusRecord();
    std::scoped_lock l(s.mu);
    s.info = info;
    s.features = features;
  }
  if (c.HubToken.empty() || !sameHub(c.HubFor, hub)) {
    std::string name = c.PlayerName.empty() ? "Farmer" : c.PlayerName;
    Config bare = shell::emptyConfig();
    bare.HubURL = hub;
    nlohmann::json rep;
    try {
      hubDo(bare, "POST", "/api/register", nlohmann::json{{"name", name}, {"farm", c.FarmName}}, &rep, kHubSmallReply);
    } catch (const Error& e) {
      std::string w = e.what();
      if (!contains(w, "taken") && !contains(w, "changed")) throw;
      rep = nlohmann::json();
      hubDo(bare, "POST", "/api/register", nlohmann::json{{"name", name}, {"farm", c.FarmName}, {"auto", true}}, &rep,
            kHubSmallReply);
    }
    std::string token = ciText(rep, "token");
    if (token.empty()) throw Error("the server didn't answer right");
    bool kept = true;
    {
      std::scoped_lock l(shell::state().mu);
      auto& s = shell::state().cfg;
      // A sign-in that landed while we registered wins; this account is dropped.
      if (s.HubToken != c.HubToken || s.HubFor != c.HubFor) {
        kept = false;
      } else {
        // The account this replaces is kept among the remembered ones, not lost.
        if (!sameHub(s.HubFor, hub)) fileHostIdentity(s);
        s.HubToken = token;
        s.HubID = ciText(rep, "id");
        s.HubCode = ciText(rep, "code");
        s.HubFor = hub;
        s.HubName = s.PlayerName = ciText(rep, "name");
        s.HubDiscord.clear();  // a new account has no Discord name of its own yet
      }
      c = s;
    }
    if (kept) {
      saveQuietly();
      clearHostMessages();
      std::string hubName;
      readJSON(info, "name", hubName);
      shell::logf("joined {} as {} ({})", oneLine(hubName), oneLine(c.HubName), oneLine(c.HubCode));
    }
  }
  nlohmann::json me{{"farm", c.FarmName}, {"shareStats", c.ShareStats}};
  std::string nameErr;
  nlohmann::json rep;
  if (!c.PlayerName.empty() && !c.HubName.empty() && c.PlayerName != c.HubName) {
    me["name"] = c.PlayerName;
    try {
      hubDo(c, "POST", "/api/me", me, &rep, kHubSmallReply);
    } catch (const std::exception& e) {
      nameErr = e.what();
      me.erase("name");
      rep = nlohmann::json();
      hubDo(c, "POST", "/api/me", me, &rep, kHubSmallReply);
    }
  } else {
    hubDo(c, "POST", "/api/me", me, &rep, kHubSmallReply);
  }
  {
    auto& s = hubStatusRecord();
    std::scoped_lock l(s.mu);
    s.nameError = nameErr;
  }
  if (!nameErr.empty()) shell::logf("name not changed: {}", oneLine(nameErr));
  nlohmann::json who = rep.is_object() && rep.contains("me") ? rep["me"] : nlohmann::json::object();
  std::string code = ciText(who, "code"), name = ciText(who, "name");
  if ((!code.empty() && code != c.HubCode) || (!name.empty() && (name != c.HubName || name != c.PlayerName))) {
    bool same;
    {
      std::scoped_lock l(shell::state().mu);
      auto& s = shell::state().cfg;
      // Only for the identity this profile belongs to, not one signed in meanwhile.
      same = s.HubToken == c.HubToken;
      if (same && !code.empty()) s.HubCode = code;
      if (same && !name.empty()) s.HubName = s.PlayerName = name;
    }
    if (same) saveQuietly();
  }
  int64_t left = 0;
  if (rep.is_object() && readJSON(rep, "aiLeft", left)) {
    auto& s = hubStatusRecord();
    std::scoped_lock l(s.mu);
    s.aiLeft = left;
  }
}

SyncPlan planSync(const RunAges& a) {
  SyncPlan p;
  p.sync = a.poked || (a.revChanged && a.sinceSync >= 5s) || a.sinceSync >= 30s;
  p.feeds = a.poked || !a.haveFeeds || a.sinceFeeds >= 30s || (a.revChanged && a.sinceFeeds >= 10s);
  p.boards = !a.haveBoards || a.sinceBoards >= 60s;
  return p;
}

bool dealerDue(bool poked, Clock::duration sinceDealer) { return poked || sinceDealer >= 30s; }

bool tickRun(const fs::path& G, const std::string& key, const Config& c, Clock::time_point now) {
  auto& run = runFor(key);
  Config me = identCfg(key, "", "", c);
  fs::path D = idFolder(G, key);
  bool host = isHostKey(key);
  bool poked;
  Clock::duration sincePoll;
  {
    std::scoped_lock l(run.mu);
    poked = run.poked;
    run.poked = false;
    sincePoll = now - run.pollAt;
  }
  bool polled = sincePoll >= 4s || poked;
  if (polled) {
    nlohmann::json poll;
    try {
      hubDo(me, "GET", "/api/poll", NoBody{}, &poll, kHubSmallReply);
    } catch (const std::exception& e) {
      std::scoped_lock l(run.mu);
      run.err = e.what();
      run.pollAt = now;
      throw;
    }
    if (!poll.is_object()) poll = nlohmann::json::object();
    int64_t rev = 0;
    readJSON(poll, "rev", rev);
    {
      std::scoped_lock l(run.mu);
      run.pollAt = now;
    }
    writeCalls(D, poll.value("calls", nlohmann::json::array()), run, host, me);
    if (host) {
      int64_t ch = 0;
      readJSON(poll, "char", ch);
      if (const auto& charPoll = hubHooks().charPoll) charPoll(G, ch, me);
      for (const auto& hook : hubHooks().afterHostPoll) hook(D, poll, me);
    }
    SyncPlan plan;
    {
      std::scoped_lock l(run.mu);
      plan = planSync({poked, rev != run.rev, now - run.syncAt, now - run.feedsAt, now - run.boardsAt,
                       run.feeds.has_value(), run.boards.has_value()});
    }
    if (plan.sync) {
      runSync(D, run, plan.feeds, plan.boards, host, me);
      std::scoped_lock l(run.mu);
      run.rev = rev;
    }
  }
  if (host && hubFeatureRaw("dealer")) {
    bool due;
    {
      std::scoped_lock l(run.mu);
      due = dealerDue(poked, now - run.dealerAt);
      if (due) run.dealerAt = now;
    }
    if (due) {
      try {
        dealerSync(D, me);
      } catch (const std::exception& e) {
        shell::logf("dealer sync: {}", oneLine(e.what()));
      }
    }
  }
  return polled;
}

HubLoop::HubLoop() : idle([] { return bridge::vornIdle(); }) {}

std::chrono::milliseconds HubLoop::tick(Clock::time_point now) {
  const auto wait = step(now);
  parked = wait == kHubParked;
  return wait;
}

std::chrono::milliseconds HubLoop::step(Clock::time_point now) {
  if (idle && idle()) return 10s;
  Config c;
  std::string game;
  bool noHub;
  {
    auto& st = shell::state();
    ReadOnlyScope quiet;
    std::scoped_lock l(st.mu);
    game = st.game;
    // Without a Hub the tick ends here: the settings are copied only for work.
    noHub = !hubHasWork(st);
    if (!noHub) c = st.cfg;
  }
  if (noHub) {
    connected_ = false;
    return kHubParked;
  }
  std::string hub = normHub(hubURL(c));
  if (tried_ && hub != hub_) {
    // Another Hub: it is connected to (its info asked, its identity used or registered) and
    // nothing the old one told carries over.
    connected_ = false;
    hub_ = hub;
    unusable_ = 0;
    forgetHub();
  }
  if (const std::string who = identityOf(c); tried_ && who != who_) {
    // Another identity (a sign-in): the pause of the old one's unusable answers does not
    // hold it up; it is tried at the next tick, or within the usual 10 s of the last try.
    who_ = who;
    unusable_ = 0;
  }
  if (!connected_ && (!tried_ || now - lastAttempt_ > connectPause(unusable_))) {
    tried_ = true;
    lastAttempt_ = now;
    hub_ = hub;
    try {
      hubConnect();
      connected_ = true;
    } catch (const std::exception& e) {
      if (dynamic_cast<const HubNoReply*>(&e)) unusable_++;
      auto& s = hubStatusRecord();
      std::scoped_lock l(s.mu);
      s.error = e.what();
      s.headline = hubAwayText(e);
      s.detail = hubAwayDetail(e);
    }
    // The connect may have registered the host: that identity is the loop's own doing.
    c = shell::c0();
    who_ = identityOf(c);
  }
  if (!connected_) return 1s;
  std::vector<std::string> keys{"host"};
  for (auto& k : runKeys()) {
    if (k == "host") continue;
    auto& r = runFor(k);
    std::scoped_lock l(r.mu);
    if (r.lastUse != Clock::time_point{} && now - r.lastUse < kGuestActive) keys.push_back(k);
  }
  fs::path G = game;
  for (auto& k : keys) {
    if (k != "host") {
      try {
        tickRun(G, k, c, now);
      } catch (const std::exception&) {
        // Kept in that identity's err; guests do not touch the Hub status.
      }
      continue;
    }
    std::string err;
    std::string headline, detail;
    bool polled = false, failed = false, refused = false, unreadable = false;
    try {
      polled = tickRun(G, k, c, now);
    } catch (const HubResponseError& e) {
      failed = true;
      err = e.what();
      refused = e.status == 401;
    } catch (const std::exception& e) {
      failed = true;
      err = e.what();
      headline = hubAwayText(e);
      detail = hubAwayDetail(e);
      // An answer that came and could not be read (or was too large), as opposed to a
      // connection's failure: the Hub is not asked again at once.
      if (auto* away = dynamic_cast<const HubNoReply*>(&e); away && away->detail().empty()) unreadable = true;
    }
    if (polled && !failed) unusable_ = 0;
    if (failed && err.empty()) err = "hub poll failed";
    // A tick without a poll tells nothing new: the error stays until a poll succeeds.
    if (!failed && !polled) continue;
    bool save = false;
    {
      auto& s = hubStatusRecord();
      std::scoped_lock l(s.mu);
      s.error = err;
      s.headline = headline;
      s.detail = detail;
      if (contains(err, "unknown player")) {
        // Keep the dead identity among the remembered accounts instead of losing it;
        // the next connect registers a new one.
        std::scoped_lock sl(shell::state().mu);
        auto& cfg = shell::state().cfg;
        fileHostIdentity(cfg);
        cfg.HubToken.clear();
        save = true;
        connected_ = false;
      } else if (refused || contains(err, "connection refused") || contains(err, "no such host")) {
        // A refused token connects again (which checks the account) instead of polling on with it.
        connected_ = false;
      } else if (unreadable) {
        // As after an answer that did not come: connected again after the pause, which
        // grows while the answers stay unusable.
        connected_ = false;
        lastAttempt_ = now;
        unusable_++;
      }
    }
    if (save) saveQuietly();
  }
  return 1s;
}

bool hubWatchPass() {
  if (!parked.load()) return false;
  {
    auto& st = shell::state();
    ReadOnlyScope quiet;
    std::scoped_lock l(st.mu);
    if (!hubHasWork(st)) return false;
  }
  hubWake();
  return true;
}

void hubLoop() {
  // The host's wallpapers follow each sync.
  setWallpaperSync(syncWallpapers);
  // Only waits between passes: it shares the ticker's thread with the other watches.
  sharedTicker().every("hub watch", 1s, [] { hubWatchPass(); });
  HubLoop loop;
  runLoop("hub", [&] { return loop.tick(Clock::now()); }, &wakeSignal());
}

nlohmann::json hubStatus() {
  nlohmann::json out;
  {
    auto& s = hubStatusRecord();
    std::scoped_lock l(s.mu);
    out = {{"info", s.info},   {"error", s.error},         {"lastSync", unixSeconds(s.lastSync)},
           {"aiLeft", s.aiLeft}, {"nameError", s.nameError}};
    // The error's headline when the Hub gave no usable reply, and below it what the
    // connection said, when it said something (the error itself is for the log).
    if (!s.headline.empty() && !s.error.empty()) {
      out["reach"] = s.headline;
      if (!s.detail.empty()) out["detail"] = s.detail;
    }
  }
  // Told at once, also before the loop tried (no game folder yet).
  if (std::string note = plainHubNote(shell::c0()); !note.empty()) out["error"] = note;
  std::map<std::string, Ident> ids = shell::c0().Ids;
  auto now = Clock::now();
  auto known = runKeys();
  nlohmann::json players = nullptr;
  for (auto& [key, id] : ids) {
    // Only runs that exist: the status never makes one (nor reads a cache) for a key.
    Clock::time_point used{};
    if (std::find(known.begin(), known.end(), key) != known.end()) {
      auto& r = runFor(key);
      std::scoped_lock l(r.mu);
      used = r.lastUse;
    }
    bool active = used != Clock::time_point{} && now - used < kGuestActive;
    players.push_back({{"name", id.Name}, {"code", id.Code}, {"active", active}, {"lastUse", unixSeconds(used)}});
  }
  out["players"] = players;
  return out;
}
}  // namespace ov::hub
