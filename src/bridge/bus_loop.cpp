#include "bridge/bus_loop.h"

#include <sys/stat.h>

#include <system_error>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/memory.h"
#include "base/text.h"
#include "bridge/dispatch.h"
#include "bridge/feature_hooks.h"
#include "bridge/game_folder.h"
#include "bridge/game_watch.h"
#include "shell/hub_status.h"
#include "shell/state.h"
#include "shell/version.h"

namespace ov::bridge {
using namespace std::chrono_literals;

namespace {
// The shortest time between two hand-backs of free memory to the system.
constexpr auto kTrimEvery = 5s;
void returnFreeMemory() { returnIdleMemory(); }
}  // namespace

// ---- shared bus state

BusShared& busShared() {
  static BusShared b;
  return b;
}

bool noteSeen(BusShared& b, const std::string& id) {
  std::scoped_lock l(b.mu);
  bool seen = b.seenIDs.count(id) > 0;
  if (b.seenIDs.size() >= kSeenLimit) b.seenIDs.clear();
  b.seenIDs.insert(id);
  return !seen;
}

bool validID(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!(std::isalnum((unsigned char)c) || c == '_' || c == '-')) return false;
  return true;
}

// ---- task pool

TaskPool::TaskPool(size_t cap, size_t core, std::chrono::milliseconds retireAfter)
    : cap_(cap ? cap : 1), core_(std::min(core, cap_)), retireAfter_(retireAfter) {}

TaskPool::~TaskPool() {
  std::unique_lock l(mu_);
  stop_ = true;
  cv_.notify_all();
  // Every worker moves itself to retired_ as it ends; join them outside the lock.
  for (;;) {
    retiredCv_.wait(l, [&] { return !retired_.empty() || threads_.empty(); });
    Threads done = std::move(retired_);
    retired_.clear();
    bool last = threads_.empty();
    l.unlock();
    for (auto& t : done) t.join();
    l.lock();
    if (last && retired_.empty()) break;
  }
}

size_t TaskPool::reapRetired() {
  Threads done;
  {
    std::scoped_lock l(mu_);
    done.swap(retired_);
  }
  for (auto& t : done) t.join();
  return done.size();
}

void TaskPool::submit(std::function<void()> fn) {
  reapRetired();
  std::scoped_lock l(mu_);
  q_.push_back(std::move(fn));
  // Grow only when every worker is busy, so a long request never blocks a short one.
  if (idle_ < q_.size() && threads_.size() < cap_) {
    auto it = threads_.emplace(threads_.end());
    *it = std::thread([this, it] { worker(it); });  // it waits for our lock before using `it`
  } else {
    cv_.notify_one();
  }
}

void TaskPool::worker(Threads::iterator self) {
  nameThread("bus request");
  std::unique_lock l(mu_);
  for (;;) {
    ++idle_;
    auto ready = [&] { return stop_ || !q_.empty(); };
    bool woke = true;
    // Threads beyond the core wait only so long; the core waits without a timer.
    if (threads_.size() > core_) woke = cv_.wait_for(l, retireAfter_, ready);
    else cv_.wait(l, ready);
    --idle_;
    if (q_.empty()) {
      if (stop_ || (!woke && threads_.size() > core_)) {
        retired_.splice(retired_.end(), threads_, self);
        retiredCv_.notify_all();
        return;
      }
      continue;
    }
    auto fn = std::move(q_.front());
    q_.pop_front();
    ++busy_;
    l.unlock();
    try {
      fn();
    } catch (...) {
      // a task's failure stays with its request; the worker carries on
    }
    fn = nullptr;  // the request's copies go before the worker waits again
    l.lock();
    --busy_;
    if (busy_ == 0 && q_.empty()) idleCv_.notify_all();
  }
}

void TaskPool::waitIdle() {
  std::unique_lock l(mu_);
  idleCv_.wait(l, [&] { return busy_ == 0 && q_.empty(); });
}

bool TaskPool::idle() const {
  std::scoped_lock l(mu_);
  return busy_ == 0 && q_.empty();
}

size_t TaskPool::threads() const {
  std::scoped_lock l(mu_);
  return threads_.size();
}

// ---- status file

namespace {
std::string localTime(Clock::time_point now) {
  std::time_t t = Clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}
}  // namespace

XmlElem statusRecord(const shell::Config& c, Clock::time_point now, int64_t seq) {
  bool ownAI = c.AIOn && !trimSpace(c.AIKey).empty();
  bool connected = false, hubAI = false;
  std::string hubName, errText;
  std::map<std::string, bool> feats;
  int64_t aiLeft = 0;
  {
    auto& h = shell::hubStatusRecord();
    ReadOnlyScope quiet;
    std::scoped_lock l(h.mu);
    errText = h.error;
    connected = h.error.empty() && h.lastSync != Clock::time_point{};
    if (connected) {
      auto it = h.info.find("name");
      if (it != h.info.end() && it->is_string()) hubName = it->get<std::string>();
      feats = h.features;
      aiLeft = h.aiLeft;
      auto f = feats.find("ai");
      hubAI = f != feats.end() && f->second;
    }
  }
  bool ai = ownAI;
  std::string aiName = c.AIProvider == "openai" ? "ChatGPT" : "Claude";
  if (!ownAI && connected && hubAI) {
    ai = true;
    aiName = hubName;
  }
  XmlElem s("status");
  s.attr("time", localTime(now)).attr("version", shell::kVersion).attr("ai", ai).attr("aiName", aiName);
  s.attr("video", c.VideoOn).attr("hub", connected).attr("hubName", hubName);
  s.attr("hubCode", connected ? c.HubCode : std::string());
  for (const char* f : {"crof", "messages", "boards", "dealer", "folv", "stories", "calls", "games"}) {
    auto it = feats.find(f);
    s.attr(f, connected && it != feats.end() && it->second);
  }
  s.attr("aiLeft", connected ? aiLeft : int64_t(0));
  std::string low = toLowerASCII(errText);
  if (low.find("banned") != std::string::npos) s.attr("hubBlocked", "banned");
  else if (low.find("suspended") != std::string::npos) s.attr("hubBlocked", "suspended");
  s.attr("seq", seq).attr("epoch", int64_t(Clock::to_time_t(now))).attr("proto", 2);
  {
    auto& b = busShared();
    ReadOnlyScope quiet;
    std::scoped_lock l(b.mu);
    for (const auto& id : b.downloadOrder) {
      auto it = b.downloads.find(id);
      if (it == b.downloads.end()) continue;
      const Download& d = it->second;
      XmlElem e("download");
      e.attr("id", d.id).attr("title", d.title).attr("progress", d.progress).attr("state", d.state);
      e.attr("file", d.file).attrOpt("error", d.error);
      s.children.push_back(std::move(e));
    }
  }
  return s;
}

bool StatusWriter::write(const fs::path& V, const shell::Config& c, Clock::time_point now, Steady::time_point mono) {
  if (any_ && mono - last_ < kEvery) return false;
  any_ = true;
  last_ = mono;  // taken first, so a failed write also waits its 3 s
  ++seq_;
  XmlElem rec = statusRecord(c, now, seq_);
  std::optional<std::string> err;
  try {
    // Rewritten every 3 s, yet waited for each time: the game reads it at its own start,
    // which may come after a power cut and before this program runs again, and takes an
    // empty file for a broken one. So the new file is on the disk before it takes the name.
    writeXMLFile(V / kStatusFile, rec);
  } catch (const std::exception& e) {
    err = e.what();
  }
  noteWrite(V, err);
  return true;
}

namespace {
StatusWriter& mainStatus() {
  static StatusWriter w;
  return w;
}
}  // namespace

void writeStatus(const fs::path& V, const shell::Config& c) { mainStatus().write(V, c, Clock::now(), Steady::now()); }

// ---- clean-up

namespace {
constexpr auto kRepliesKeep = 600s, kThumbsKeep = 86400s;

void cleanFolders(const OpenFolder& inbox, const OpenFolder& thumbs, const fs::path& V, Clock::time_point now) {
  inbox.removeOlder(now, kRepliesKeep);  // errors: tried again next pass
  if (thumbs.ok()) thumbs.removeOlder(now, kThumbsKeep);
  // Not opened: missing (nothing to clean), or a link or file in its place.
  else shell::keepRealFolder(V / "thumbs", false);
}
}  // namespace

void cleanInbox(const fs::path& V, Clock::time_point now) {
  OpenFolder v(V);
  OpenFolder inbox = v.sub("inbox");
  if (!inbox.ok()) {
    shell::keepRealFolder(V / "inbox", false);
    inbox = v.sub("inbox");
  }
  cleanFolders(inbox, v.sub("thumbs"), V, now);
}

void cleanDeadTemps(const fs::path& V) {
  removeOrphanAtomicTemps(V, true);
  removeOrphanAtomicTemps(shell::configDir());
}

// ---- the loop

Bus::Bus(BusDeps deps, BusShared* shared, size_t poolCap)
    : deps_(std::move(deps)), shared_(shared ? *shared : busShared()), pool_(poolCap) {
  if (!deps_.now) deps_.now = [] { return Clock::now(); };
  if (!deps_.mono) deps_.mono = [] { return Steady::now(); };
  if (!deps_.waitChange && deps_.sleep)  // the caller's clock
    deps_.waitChange = [sleep = deps_.sleep](std::chrono::milliseconds d) {
      sleep(d);
      return false;
    };
  if (!deps_.sleep) deps_.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  if (!deps_.waitChange)
    deps_.waitChange = [this](std::chrono::milliseconds d) {
      return watch_.waitForChange(d, [this](const std::string& dir, std::string_view name) { return wakes(dir, name); });
    };
  if (!deps_.idle) deps_.idle = [] { return vornIdle(); };
  if (!deps_.fast) deps_.fast = [] {
    for (const auto& fast : featureHooks().fastScans)
      if (fast()) return true;
    return false;
  };
  if (!deps_.handle) deps_.handle = handleRes;
}

namespace {
// How long an outbox entry that is no request (a file that does not parse, a link, a
// FIFO) stays after the bus first saw it, on the program's own clock.
constexpr auto kJudgedStays = 30s;

FileStamp stampOf(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
          int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
}  // namespace

namespace {
// What counts in the exchange folder itself: the folders the bus keeps there, not the
// files it and the features rewrite every few seconds.
bool keptEntry(std::string_view name) { return name == "outbox" || name == "inbox" || name == "thumbs"; }
}  // namespace

bool Bus::exchangeUnchanged() {
  return deps_.unchanged ? deps_.unchanged(ex_.V) : watch_.unchanged(ex_.V, keptEntry);
}

bool Bus::boxUnchanged(const fs::path& dir, bool quiet) {
  if (deps_.unchanged) return deps_.unchanged(dir);
  return quiet ? watch_.unchangedInside(dir) : watch_.unchanged(dir);
}

int Bus::scanOutbox(const OpenFolder& outbox, const fs::path& V, const fs::path& G,
                    const std::shared_ptr<const shell::Config>& c) {
  looked_.retry = false;
  looked_.judgedDue = Steady::time_point::max();
  auto names = outbox.names();
  if (!names) {
    looked_.retry = true;
    return 0;
  }
  std::erase_if(*names, [](const std::string& n) { return !n.ends_with(".xml"); });
  std::sort(names->begin(), names->end());
  // What left the folder is forgotten.
  std::erase_if(judged_, [&](const auto& j) { return !std::binary_search(names->begin(), names->end(), j.first); });
  if (names->empty()) return 0;
  const fs::path dir = V / "outbox";
  const Steady::time_point mono = deps_.mono();
  int started = 0;
  for (const auto& name : *names) {
    const fs::path f = dir / name;
    struct stat st{};
    if (::lstat(f.c_str(), &st) != 0) {
      looked_.retry = true;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      auto [it, fresh] = judged_.try_emplace(name, Judged{stampOf(st), mono, true});
      if (fresh) shell::logf("outbox: {} is a folder, not a request; left alone", oneLine(name));
      continue;
    }
    // A link (to /dev/zero, say), a FIFO or a device is never opened: once its time is
    // up the entry itself goes (unlink never follows a link).
    if (!S_ISREG(st.st_mode)) {
      auto it = judged_.try_emplace(name, Judged{stampOf(st), mono}).first;
      if (mono - it->second.since >= kJudgedStays && ::unlink(f.c_str()) == 0) judged_.erase(it);
      continue;
    }
    // A file that did not make a request is read again only once it changed, and goes
    // 30 s after it first failed, whatever time it claims.
    auto known = judged_.find(name);
    if (known != judged_.end() && known->second.file == stampOf(st)) {
      if (mono - known->second.since >= kJudgedStays) {
        std::error_code ec;
        if (fs::remove(f, ec) || !fs::exists(fs::symlink_status(f, ec))) judged_.erase(known);
      }
      continue;
    }
    auto read = readRegularFile(f, kRequestCap);
    if (read.outcome == ReadOutcome::notRegular || read.outcome == ReadOutcome::failed) {
      looked_.retry = true;
      continue;
    }
    std::optional<Request> req;
    if (read.outcome == ReadOutcome::ok) {
      try {
        ++parses_;
        req = parseRequestInPlace(read.data);
      } catch (const std::exception&) {
      }
    }
    read.data = std::string();  // a large file's text is not kept while the scan goes on
    std::error_code e2;
    if (req && !req->ID.empty() && !validID(req->ID)) {
      fs::remove(f, e2);
      if (known != judged_.end()) judged_.erase(known);
      continue;
    }
    if (!req || req->ID.empty()) {
      if (known != judged_.end()) known->second.file = stampOf(st);  // changed, and failed again: its first time stays
      else judged_.emplace(name, Judged{stampOf(st), mono});
      continue;
    }
    if (known != judged_.end()) judged_.erase(known);
    fs::remove(f, e2);  // a failed delete is caught by the seen set
    if (!noteSeen(shared_, req->ID)) continue;
    ++started;
    ++sinceTrim_;
    pool_.submit([this, V, G, c, r = std::move(*req)] { handle(V, G, *c, r); });
  }
  for (const auto& [name, j] : judged_)
    if (!j.folder) looked_.judgedDue = std::min(looked_.judgedDue, j.since + kJudgedStays);
  return started;
}

void Bus::handle(const fs::path& V, const fs::path& G, const shell::Config& c, const Request& r) {
  Response res = deps_.handle(V, G, c, r);
  try {
    writeXMLFile(V / "inbox" / (r.ID + ".xml"), res.toXml());
  } catch (const std::exception&) {
    // a reply that cannot be written is lost; status.xml reports an unwritable folder
  }
}

PassPlan Bus::pass() {
  PassPlan plan;
  std::string game;
  bool ok;
  {
    auto& st = shell::state();
    ReadOnlyScope quiet;
    std::scoped_lock l(st.mu);
    // Whoever changes the settings holds this lock, and its unlock counts the change.
    if (!cfg_ || st.mu.changes() != cfgStamp_) {
      cfg_ = std::make_shared<const shell::Config>(st.cfg);
      cfgStamp_ = st.mu.changes();
    }
    game = st.game;
    ok = st.gameOK;
  }
  const shell::Config& cfg = *cfg_;
  if (!ok) {
    auto [g, good] = findGameFolder(cfg);
    if (good) game = g.string(), ok = true;
  }
  Clock::time_point now = deps_.now();
  plan.cfg = cfg_;
  bool mayWait = false;
  Steady::time_point featuresDue = Steady::time_point::max();
  if (ok) {
    if (game != ex_.game || ex_.V.empty()) {
      ex_.game = game;
      ex_.G = game;
      ex_.V = shell::vornFolder(ex_.G);
      ex_.outbox = ex_.V / "outbox";
      ex_.inbox = ex_.V / "inbox";
      ex_.thumbs = ex_.V / "thumbs";
    }
    plan.folder = true;
    plan.G = ex_.G;
    plan.V = ex_.V;
    const Steady::time_point mono = deps_.mono();
    // Quiet: none of outbox, inbox and thumbs was made, removed or moved since the last
    // look, so they are still what that look found.
    bool quiet = exchangeUnchanged();
    if (ex_.V.native() != looked_.V.native() || mono >= looked_.nextFull) {
      quiet = false;
      looked_ = Looked{.V = ex_.V, .nextFull = mono + kFullLookEvery};
    }
    // The long path is walked once; outbox and inbox are looked up from it. Both are
    // made again (with any missing parents) whenever one is missing or not a real
    // folder: replies never go through a link, nor is a request read through one.
    // A quiet pass opens them only when it has something to read.
    OpenFolder V, outbox, inbox;
    bool opened = false;
    auto open = [&] {
      if (opened) return;
      opened = true;
      V = OpenFolder(ex_.V), outbox = V.sub("outbox"), inbox = V.sub("inbox");
      if (!outbox.ok() || !inbox.ok()) {
        shell::keepRealFolder(ex_.outbox);
        shell::keepRealFolder(ex_.inbox);
        V = OpenFolder(ex_.V), outbox = V.sub("outbox"), inbox = V.sub("inbox");
      }
    };
    if (!quiet) open();
    status_.write(plan.V, cfg, now, mono);
    // The outbox is listed after a change, and while an entry waits to be read again or
    // to go. The watch is asked before each listing it vouches for.
    const bool outboxSame = boxUnchanged(ex_.outbox, quiet);
    if (!quiet || !outboxSame || looked_.retry || mono >= looked_.judgedDue) {
      open();
      plan.accepted = scanOutbox(outbox, plan.V, plan.G, cfg_);
    }
    // Old replies and thumbnails go; a folder found empty is listed again only once it
    // changed. Errors: tried again at the next look.
    if (!(boxUnchanged(ex_.inbox, quiet) && quiet)) {
      open();
      auto names = inbox.names();
      looked_.inboxEmpty = names && names->empty();
    }
    if (!looked_.inboxEmpty) {
      open();
      inbox.removeOlder(now, kRepliesKeep);
    }
    // No thumbs folder stays none while the exchange folder is quiet.
    if (!quiet || !looked_.noThumbs) {
      const bool same = boxUnchanged(ex_.thumbs, quiet) && quiet;
      if (!same || !looked_.thumbsEmpty) {
        open();
        OpenFolder thumbs = V.sub("thumbs");
        looked_.noThumbs = !thumbs.ok();
        if (!thumbs.ok()) {
          // Not opened: missing (nothing to clean), or a link or file in its place.
          shell::keepRealFolder(ex_.thumbs, false);
        } else {
          if (!same) {
            auto names = thumbs.names();
            looked_.thumbsEmpty = names && names->empty();
          }
          if (!looked_.thumbsEmpty) thumbs.removeOlder(now, kThumbsKeep);
        }
      }
    }
    // The whole folder is walked, so not on every pass.
    if (plan.V != sweptV_ || mono >= nextSweep_) {
      cleanDeadTemps(plan.V);
      sweptV_ = plan.V;
      nextSweep_ = mono + kTempSweepEvery;
    }
    // Each feature's work, and how long it can do without the next.
    if (deps_.ticks)
      for (const auto& work : featureHooks().busPass)
        featuresDue = std::min(featuresDue, mono + std::clamp<std::chrono::milliseconds>(work(plan.V, plan.G), 0ms, 1h));
    // Nothing changed (the watch vouches for the exchange folder and its outbox), no
    // outbox entry waits to be read again, no request runs and no burst's memory waits to
    // go back: the next pass may wait for a change instead of coming round to look.
    if (quiet && outboxSame && !looked_.retry && pool_.idle() && sinceTrim_ == 0) mayWait = true;
  }
  if (deps_.idle()) {
    plan.sleep = 3000ms;
  } else if (plan.folder && deps_.fast()) {
    plan.fastScans = 20;
    plan.sleep = 0ms;
  } else {
    plan.sleep = kPassEvery;
    if (mayWait) plan.quiet = quietFor(deps_.mono(), featuresDue);
  }
  return plan;
}

// A quiet wait ends at a request as soon as the watch tells it (sooner than the next
// look came before), and otherwise when the first duty is due: on a busy machine it may
// end late, as the sleep did, never early. It keeps nothing on the disk: after a power cut
// or at a second start the first pass looks at everything again.
std::chrono::milliseconds Bus::quietFor(Steady::time_point mono, Steady::time_point featuresDue) const {
  const Steady::time_point due = std::min({featuresDue, status_.due(), looked_.nextFull, looked_.judgedDue, nextSweep_});
  if (due == Steady::time_point::max()) return kFullLookEvery;
  if (due <= mono + kPassEvery) return 0ms;
  // On the rhythm's grid: a duty due between two passes came on the later one before,
  // and still does (the status every fifth pass, 3.5 s apart).
  const auto steps = (due - mono + kPassEvery - std::chrono::nanoseconds(1)) / kPassEvery;
  return std::min<std::chrono::milliseconds>(kPassEvery * steps, kFullLookEvery);
}

bool Bus::wakes(const std::string& dir, std::string_view name) const {
  if (dir == ex_.outbox.native()) return true;  // a request came (or went)
  if (dir != ex_.V.native()) return false;       // inbox, thumbs: the replies and pictures the program writes
  // The files the bus's own pass rewrites every few seconds, and any file's temporary
  // name while it is written, wake nobody; the mod's watch files and the folders do.
  return name != kStatusFile && name != kNetRadioFile && !isAtomicTempName(name);
}

PassPlan Bus::runOnce() {
  PassPlan plan = pass();
  if (plan.fastScans > 0) {
    for (int i = 0; i < plan.fastScans; ++i) {
      deps_.sleep(35ms);
      plan.accepted += scanOutbox(OpenFolder(ex_.outbox), plan.V, plan.G, plan.cfg);
    }
  }
  if (plan.quiet > plan.sleep)
    plan.woke = deps_.waitChange(plan.quiet);
  else if (plan.sleep.count() > 0)
    deps_.sleep(plan.sleep);
  return plan;
}

bool Bus::loopPass() {
  if (guard_.run([&] { runOnce(); })) {
    // After a burst of requests the allocator keeps the freed pages; hand them back
    // once the pool has gone quiet, so the resident size returns to the idle one. The
    // burst's extra threads end a while later; theirs go back once they are joined.
    if (pool_.reapRetired() > 0) ++sinceTrim_;
    auto mono = deps_.mono();
    if (sinceTrim_ > 0 && pool_.idle() && mono - lastTrim_ >= kTrimEvery) {
      sinceTrim_ = 0;
      lastTrim_ = mono;
      returnFreeMemory();
    }
    return true;
  }
  deps_.sleep(kPassEvery);  // a failed pass keeps the normal rhythm instead of spinning
  return false;
}

void busLoop() {
  static Bus bus;
  awaitFirstFolderPass(std::chrono::seconds(2));
  for (;;) bus.loopPass();
}
}  // namespace ov::bridge

namespace ov::bridge {
nlohmann::json downloadsList() {
  auto& b = busShared();
  std::scoped_lock l(b.mu);
  if (b.downloadOrder.empty()) return nullptr;
  nlohmann::json out = nlohmann::json::array();
  // Most recently listed first; "error" is always there ("" while none).
  for (auto id = b.downloadOrder.rbegin(); id != b.downloadOrder.rend(); ++id) {
    auto it = b.downloads.find(*id);
    if (it == b.downloads.end()) continue;
    const Download& d = it->second;
    out.push_back({{"id", d.id}, {"title", d.title}, {"progress", d.progress}, {"state", d.state}, {"file", d.file}, {"error", d.error}});
  }
  return out;
}

int aiCount() {
  auto& b = busShared();
  std::scoped_lock l(b.mu);
  return b.aiCount;
}
}  // namespace ov::bridge
