/*
 * Keeps a list of posts and messages, mirrored to a JSON file, and sends them one at a time.
 * Adding, cancelling and retrying change the list under one mutex and then save it. The tick picks
 * the first item that is due, marks it as sending and starts a thread for it. That thread sends
 * without the lock, then takes the lock to record done, failed or waiting again and to clear the
 * busy flag that holds back the next pick. The entry points that read the list load it first,
 * since nothing loads it at startup.
 */
#include "games/ats/apps/send_queue.h"
#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;
namespace {
constexpr int64_t kQueueKeepS = 24 * 3600, kQueueAheadS = 30 * 86400;

// The items stand in the order they were added, which both the tick and the snapshot rely on. busy
// is set when the tick picks an item and cleared when its outcome is recorded, so no second send
// starts in between.
struct QueueState {
  std::vector<atsQItem> items;
  std::optional<fs::path> loadedFor;
  bool busy = false;
  std::optional<int64_t> lastScan;
};
// Guards queue. It isn't recursive: queueFind and the helpers ending in Locked expect it to be
// held already and must not take it themselves.
std::mutex queueMu;
QueueState queue;

fs::path queueFile() { return atsDataDir() / "queue.json"; }

// Checked when an item is added and again when the file is read, so taking a kind out of this set
// also drops its stored items at the next load.
const std::set<std::string>& queueKinds() {
  static const std::set<std::string> k = {"atsPhotoPost", "atsBoardPost", "atsCbSay",     "atsEventAct", "atsHaulAct",
                                          "atsKudosGive", "atsShareDelivery", "atsDraftPost", "folvPost",  "crofPost",
                                          "storyPost",    "msgSend",      "msgPhoto"};
  return k;
}

// A missing key or another type gives "" instead of the exception json::value would throw on a
// wrong type, so one odd field can't stop the whole load.
std::string queueText(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}
int64_t queueInt(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// Rebuilds one stored item. A missing id, an unknown kind or state, or args that aren't an object
// reject it; the remaining fields fall back to empty or 0, which matches atsQItemJSON leaving
// those out.
std::optional<atsQItem> queueItemOf(const json& j) {
  if (!j.is_object()) return std::nullopt;
  atsQItem it;
  it.id = queueText(j, "id");
  it.kind = queueText(j, "kind");
  it.state = queueText(j, "state");
  if (it.id.empty() || !queueKinds().count(it.kind)) return std::nullopt;
  static const std::set<std::string> states = {"waiting", "sending", "done", "failed", "cancelled"};
  if (!states.count(it.state)) return std::nullopt;
  auto a = j.find("args");
  if (a == j.end() || !a->is_object()) return std::nullopt;
  it.args = a->dump();
  it.label = clip(queueText(j, "label"), 80);
  it.err = clip(queueText(j, "err"), 200);
  it.at = queueInt(j, "at");
  it.tries = std::clamp<int64_t>(queueInt(j, "tries"), 0, kQueueTries);
  it.next = queueInt(j, "next");
  it.added = queueInt(j, "added");
  it.done = queueInt(j, "done");
  if (auto r = j.find("result"); r != j.end() && r->is_object()) it.result = *r;
  return it;
}

// Reads the file once per data folder: later calls return at the first check until the folder
// changes or the state is reset. Broken entries are skipped one by one, and the good ones around
// them stay.
void queueLoadLocked() {
  fs::path dir = atsDataDir();
  if (queue.loadedFor == dir) return;
  queue.loadedFor = dir;
  queue.items.clear();
  json j = atsReadDataFile(queueFile(), 16 << 20);
  if (!j.is_array()) return;
  for (const json& e : j) {
    auto it = queueItemOf(e);
    if (!it) continue;
    if (it->state == "sending") it->state = "waiting";  // cut off by a stop of the program
    queue.items.push_back(std::move(*it));
  }
}

// Drops finished items before writing, so they leave the list at a save and not by the clock
// alone. One that ended at 1000 survives a save at 87400 and goes at 87401.
void queueSaveLocked(int64_t now) {
  std::erase_if(queue.items, [now](const atsQItem& it) {
    return (it.state == "done" || it.state == "failed" || it.state == "cancelled") && it.done < now - kQueueKeepS;
  });
  json list = json::array();
  for (const auto& it : queue.items) list.push_back(atsQItemJSON(it, true));
  try {
    fs::create_directories(atsDataDir());
    // With the replace handler, invalid UTF-8 in one item becomes a replacement character; the
    // default handler would throw and the whole list would go unsaved.
    writeFileAtomic(queueFile(), list.dump(-1, ' ', false, json::error_handler_t::replace));
  } catch (const std::exception&) {
    // Ignored: the list in memory goes on.
  }
}

// The pointer leads into the vector, so it is good only until the next push_back, erase or load,
// and only while queueMu is held.
atsQItem* queueFind(const std::string& id) {
  if (id.empty()) return nullptr;
  for (auto& it : queue.items)
    if (it.id == id) return &it;
  return nullptr;
}

// Doubles from 30 s: tries 1 gives 30, 2 gives 60, 5 gives 480. The clamp keeps the shift within 0
// to 10, and the result stops at 1800.
int64_t queueBackoff(int64_t tries) {
  int64_t shift = std::clamp<int64_t>(tries - 1, 0, 10);
  return std::min<int64_t>(int64_t(30) << shift, 1800);
}

// Runs on its own thread with a copy of the item. The list may change during the send, so the item
// is looked up again by id before its outcome is written.
void queueSendTask(const atsQItem item) {
  std::pair<json, std::string> r;
  // An exception leaving a thread's function would end the program, so whatever is thrown becomes
  // an error text. That text matches no retryable piece, so the item fails at once.
  try {
    r = atsQueueSend(item.kind, item.args);
  } catch (...) {
    r = {nullptr, "that didn't work inside Ostrevane Vorn"};
  }
  int64_t now = atsUnixNow();
  std::optional<atsQItem> after;
  {
    std::scoped_lock l(queueMu);
    queue.busy = false;
    if (atsQItem* it = queueFind(item.id)) {
      if (r.second.empty()) {
        it->state = "done";
        it->err.clear();
        it->result = r.first.is_object() && !r.first.empty() ? r.first : json();
        it->done = now;
      } else if (atsQueueRetryable(r.second) && it->tries < kQueueTries) {
        it->state = "waiting";
        it->err = clip(r.second, 200);
        // The tick has already counted this try, so the first failure arrives with tries at 1 and
        // waits 30 s.
        it->next = now + queueBackoff(it->tries);
      } else {
        it->state = "failed";
        it->err = clip(r.second, 200);
        it->done = now;
      }
      // Copied before the save, which may erase older items and shift this one away from under the
      // pointer.
      after = *it;
    }
    queueSaveLocked(now);
  }
  if (!after) return;
  atsPush("queue", {{"id", after->id},
                    {"state", after->state},
                    {"err", after->err},
                    {"result", after->result},
                    {"label", after->label}});
  if (after->state == "done") {
    atsPush("notify", {{"title", "Posted"}, {"body", after->label}, {"app", "queue"}});
    shell::logf("ATS: a queued {} was sent", after->kind);
  } else if (after->state == "failed") {
    atsPush("notify", {{"title", "Not posted"}, {"body", after->err}, {"app", "queue"}});
    shell::logf("ATS: a queued {} failed ({})", after->kind, oneLine(after->err));
  }
}

std::pair<json, std::string> queueSendDefault(const std::string& kind, const std::string& args) {
  return atsPhoneReq(kind, args);
}
}  // namespace

std::function<std::pair<json, std::string>(const std::string&, const std::string&)> atsQueueSend = queueSendDefault;

// Looks for pieces of text without regard to ASCII case. "server said 5" covers 500 to 599, so
// "server said 503" is retried, while "write something first" matches nothing and fails for good.
bool atsQueueRetryable(const std::string& err) {
  std::string e = toLowerASCII(err);
  for (const char* piece : {"dial", "connection", "timeout", "deadline", "eof", "no such host", "sign in", "no server",
                            "slow down", "busy", "server said 5", "didn't answer", "try again", "network"})
    if (e.find(piece) != std::string::npos) return true;
  return false;
}

// Serves both the file (withArgs true) and the phone, which gets args as null. Fields at 0 or
// empty are left out, except tries, added and args.
json atsQItemJSON(const atsQItem& it, bool withArgs) {
  json j = {{"id", it.id}, {"kind", it.kind}};
  j["args"] = withArgs ? parseJSON(it.args) : json();
  if (!it.label.empty()) j["label"] = it.label;
  j["state"] = it.state;
  if (it.at != 0) j["at"] = it.at;
  j["tries"] = it.tries;
  if (it.next != 0) j["next"] = it.next;
  if (!it.err.empty()) j["err"] = it.err;
  if (it.result.is_object() && !it.result.empty()) j["result"] = it.result;
  j["added"] = it.added;
  if (it.done != 0) j["done"] = it.done;
  return j;
}

json atsXQueueAdd(const std::vector<bridge::Field>& f) {
  std::string kind = atsArg(f, "kind");
  if (!queueKinds().count(kind)) throw Error("that can't wait in the queue");
  std::string args = trimSpace(atsArg(f, "args"));
  if (args.empty()) args = "{}";
  // Oversized args turn into a discarded value, which is neither null nor an object, so they end
  // in "bad args" below without being parsed.
  json a = args.size() <= kQueueArgsMax ? parseJSON(args) : json(json::value_t::discarded);
  if (a.is_null()) {
    a = json::object();
    args = "{}";
  }
  if (!a.is_object()) throw Error("bad args");
  int64_t now = atsUnixNow();
  int64_t at = 0;
  if (auto [ok, v] = atsArgFloat(f, "at"); ok) at = atsTrunc(v);
  if (at > 0 && at > now + kQueueAheadS) throw Error("30 days ahead at most");
  std::string label = clip(trimSpace(atsArg(f, "label")), 80);
  // The caption is used only if text gives nothing: {"text":5,"caption":"x"} is labelled "x", as 5
  // isn't a string.
  for (const char* k : {"text", "caption"})
    if (label.empty()) label = clip(trimSpace(queueText(a, k)), 80);
  atsQItem item;
  {
    std::scoped_lock l(queueMu);
    queueLoadLocked();
    size_t open = size_t(std::count_if(queue.items.begin(), queue.items.end(), [](const atsQItem& it) {
      return it.state == "waiting" || it.state == "sending";
    }));
    if (open >= kQueueWaitingMax) throw Error("50 posts are waiting already");
    item.id = "q" + atsNewID(now).substr(1);
    item.kind = kind;
    item.args = a.dump(-1, ' ', false, json::error_handler_t::replace);
    item.label = label;
    item.state = "waiting";
    item.added = now;
    // A time already past stays 0, which the tick reads as due now.
    if (at > now) item.at = at;
    queue.items.push_back(item);
    queueSaveLocked(now);
  }
  return {{"item", atsQItemJSON(item, false)}};
}

std::vector<atsQItem> atsQueueSnapshot() {
  std::scoped_lock l(queueMu);
  queueLoadLocked();
  return {queue.items.rbegin(), queue.items.rend()};
}

// Cancel works only from waiting, so an item being sent can't be called back; retry works only
// from failed and starts again with a full set of tries.
json atsQueueSet(const std::string& id, const std::string& action) {
  std::scoped_lock l(queueMu);
  queueLoadLocked();
  atsQItem* it = queueFind(id);
  if (!it) throw Error("that isn't in the queue");
  int64_t now = atsUnixNow();
  if (action == "cancel" && it->state == "waiting") {
    it->state = "cancelled";
    it->done = now;
  } else if (action == "retry" && it->state == "failed") {
    it->state = "waiting";
    it->tries = 0;
    it->next = 0;
    it->err.clear();
    it->done = 0;
  } else {
    throw Error("not now: it's " + it->state);
  }
  // Taken before the save, because its erase can move the items that the pointer leads into.
  atsQItem copy = *it;
  queueSaveLocked(now);
  return {{"item", atsQItemJSON(copy, false)}};
}

// Does nothing while a send runs or within 3 s of the last scan. An item is due once both its
// planned time and its retry wait have passed; among several, the one added first goes.
void atsQueueTick() {
  int64_t now = atsUnixNow();
  atsQItem item;
  {
    std::scoped_lock l(queueMu);
    if (queue.busy || (queue.lastScan && now - *queue.lastScan < 3)) return;
    queue.lastScan = now;
    queueLoadLocked();
    auto it = std::find_if(queue.items.begin(), queue.items.end(), [now](const atsQItem& i) {
      return i.state == "waiting" && (i.at == 0 || i.at <= now) && i.next <= now;
    });
    if (it == queue.items.end()) return;
    // State and try count are saved before the send begins. If the program stops midway, the next
    // load finds "sending", makes it waiting again and still has the try counted.
    it->state = "sending";
    ++it->tries;
    queue.busy = true;
    item = *it;
    queueSaveLocked(now);
  }
  // Pushed before the thread starts, so this can't follow the outcome that queueSendTask pushes.
  atsPush("queue", {{"id", item.id}, {"state", "sending"}});
  std::thread(queueSendTask, std::move(item)).detach();
}

void atsQueueReg() {
  using QFields = std::vector<bridge::Field>;
  atsMoreReg("atsQueueAdd", 30, [](const QFields& f) { return atsMoreAnswer([&] { return atsXQueueAdd(f); }); });
  atsMoreReg("atsQueueList", 60, [](const QFields&) {
    return atsMoreAnswer([] {
      json items = json::array();
      for (const auto& it : atsQueueSnapshot()) items.push_back(atsQItemJSON(it, false));
      return json{{"items", std::move(items)}};
    });
  });
  atsMoreReg("atsQueueCancel", 30,
             [](const QFields& f) { return atsMoreAnswer([&] { return atsQueueSet(atsArg(f, "id"), "cancel"); }); });
  atsMoreReg("atsQueueRetry", 30,
             [](const QFields& f) { return atsMoreAnswer([&] { return atsQueueSet(atsArg(f, "id"), "retry"); }); });
}

// Waits up to 20 s for a running send. Finishing after the reset, it would save the emptied list
// over queue.json.
void atsQueueResetForTest() {
  for (int i = 0; i < 2000 && atsQueueBusyForTest(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::scoped_lock l(queueMu);
  queue = QueueState{};
}

bool atsQueueBusyForTest() {
  std::scoped_lock l(queueMu);
  return queue.busy;
}
}  // namespace ov::ats
