// The desktop Notifications page (see notif_center.h).
#include "phone/notif_center.h"
#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include "base/error.h"
#include "base/files.h"
#include "base/sync.h"
#include "base/http.h"
#include "base/text.h"
#include "bridge/game_watch.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "phone/friends_page.h"
#include "phone/hub_json.h"
#include "shell/notif_prefs.h"
#include "phone/services.h"
#include "shell/desktop_helpers.h"
#include "shell/desktop_pages.h"
#include "shell/guards.h"
#include "shell/open_url.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::phone {
using nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace {
constexpr size_t kListMax = 200;
constexpr int kMailRounds = 20;
constexpr size_t kMailGroup = 100;
constexpr size_t kSeenMax = 2000;

struct KindText {
  const char* group;
  const char* title;  // "%s" stands for the sender's name; nullptr: the name alone
};
const std::map<std::string, KindText, std::less<>>& kindTexts() {
  static const std::map<std::string, KindText, std::less<>> t = {
      {"like", {"acrefolio", "%s liked your post"}},
      {"react", {"acrefolio", "%s reacted to your post"}},
      {"comment", {"acrefolio", "%s commented on your post"}},
      {"reply", {"acrefolio", "%s replied to your comment"}},
      {"share", {"acrefolio", "%s shared your post"}},
      {"follow", {"acrefolio", "%s started following you"}},
      {"request", {"acrefolio", "%s sent you a friend request"}},
      {"accepted", {"acrefolio", "%s accepted your friend request"}},
      {"mention", {"acrefolio", "%s mentioned you"}},
      {"tagged", {"acrefolio", "%s tagged you"}},
      {"wall", {"acrefolio", "%s wrote on your wall"}},
      {"poke", {"acrefolio", "%s poked you"}},
      {"call", {"game", "%s called you"}},
      {"birthday", {"game", "It's %s's birthday"}},
      {"joinme", {"game", "%s asked you to join them"}},
      {"invite", {"game", "%s joined with your invite"}},
      {"market", {"game", "Marketplace: %s"}},
      {"beam", {"game", "%s"}},
      {"beamsale", {"game", "%s"}},
      {"atskudos", {"game", "%s gave you kudos"}},
      {"atshaul", {"game", "%s"}},
      {"weather", {"game", "%s"}},
      {"auction", {"game", "%s"}},
      {"warn", {"staff", nullptr}},
      {"staff", {"staff", nullptr}},
      {"timeout", {"staff", nullptr}},
      {"unlock", {"unlock", "Unlocked"}},
  };
  return t;
}

bool keyChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == ':' || ch == '-'; }

// The mail cache of the process: one lock for all of it, held through a whole sync.
struct MailCache {
  std::mutex mu;
  std::map<std::string, json> mails;
  int64_t rev = 0;
  std::string hub, hubID;
};
MailCache& mailCache() {
  static MailCache m;
  return m;
}

std::string textOf(const json& o, std::string_view k) {
  try {
    return hub::ciText(o, k);
  } catch (const std::exception&) {
    return "";
  }
}
bool flagOf(const json& o, std::string_view k) {
  try {
    return hub::ciTruth(o, k);
  } catch (const std::exception&) {
    return false;
  }
}
int64_t intOf(const json& o, std::string_view k) {
  try {
    return hubInt(o, k);
  } catch (const std::exception&) {
    return 0;
  }
}

// A Hub reply that must be an object (nothing reads as {}).
json hubObject(const shell::Config& c, std::string_view method, std::string_view path, const hub::Body& body = hub::NoBody{}) {
  json r;
  hub::hubDo(c, method, path, body, &r);
  if (r.is_null()) return json::object();
  if (!r.is_object()) throw hub::BadReply("bad reply from the server: not an object");
  return r;
}

void postMailRead(const shell::Config& c, const std::vector<std::string>& ids) {
  hub::hubDo(c, "POST", "/api/mail/act", json{{"ids", ids}, {"action", "read"}});
  for (const auto& id : ids) noteMailRead(id);
}

std::atomic<bool> gLoopStarted{false};

constexpr auto kAwayFresh = std::chrono::seconds(90);  // the page asks every 30 s, a silent Hub costs 45

// One gather per identity at a time, and the finding of the last one. A caller that comes
// while a gather of its identity runs waits for that one's list (at most its remaining
// time) instead of for it and then for its own; a gather for another identity runs on
// its own. Kept in memory only: after a restart the first caller asks the Hub.
struct GatherShare {
  std::mutex mu;
  bool busy = false;
  std::string who;  // the identity of the gather running
  std::shared_future<NoteList> running;
  std::string lastWho;
  std::chrono::steady_clock::time_point lastAt{};
  std::exception_ptr lastAway;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void()> onJoin;
};
GatherShare& gatherShare() {
  static GatherShare g;
  return g;
}
std::string identityOf(const shell::Config& c) { return hub::normHub(hub::hubURL(c)) + "\n" + c.HubID; }
std::chrono::steady_clock::time_point shareNow(const GatherShare& g) {
  return g.now ? g.now() : std::chrono::steady_clock::now();
}
}  // namespace

ojson noteJSON(const B3Note& n) {
  ojson j = ojson::object();
  j["key"] = n.key;
  j["group"] = n.group;
  j["title"] = n.title;
  if (!n.text.empty()) j["text"] = n.text;
  j["time"] = n.time;
  j["read"] = n.read;
  if (n.count != 0) j["count"] = n.count;
  if (n.open) j["open"] = true;
  return j;
}

bool noteKey(std::string_view key) {
  if (key.size() < 3 || key.size() > 62 || key[1] != ':') return false;
  if (key[0] != 'n' && key[0] != 'm' && key[0] != 'c') return false;
  return std::all_of(key.begin() + 2, key.end(), keyChar);
}

B3Note noteFromHub(const std::string& id, const std::string& kind, const std::string& from, const std::string& post,
                   const std::string& text, const std::string& name, int64_t time, bool read) {
  B3Note n;
  n.key = "n:" + id;
  n.time = time;
  n.read = read;
  n.from = from;
  n.kind = kind;
  n.post = post;
  std::string who = clip(trimSpace(name), 40);
  if (who.empty()) who = "Someone";
  const auto& t = kindTexts();
  auto it = t.find(kind);
  n.group = it != t.end() ? it->second.group : "acrefolio";
  if (n.group == "staff") {
    n.title = who;
    n.text = clip(text, 300);
  } else if (n.group == "unlock") {
    n.title = "Unlocked";
    n.text = clip(text, 300);
    n.open = true;
  } else {
    std::string title = it != t.end() ? it->second.title : "%s";
    if (auto at = title.find("%s"); at != std::string::npos) title.replace(at, 2, who);
    n.title = title;
    std::string body = clip(text, 200);
    if (!body.empty() && body != n.title) n.text = body;
    n.open = b3FriendID(from);
  }
  return n;
}

void noteMailSync(const shell::Config& c) {
  auto& m = mailCache();
  std::scoped_lock l(m.mu);
  const std::string who = hub::normHub(hub::hubURL(c));
  if (who != m.hub || c.HubID != m.hubID) {
    m.mails.clear();
    m.rev = 0;
    m.hub = who;
    m.hubID = c.HubID;
  }
  for (int round = 0; round < kMailRounds; round++) {
    const json r = hubObject(c, "GET", "/api/mail?since=" + http::queryEscape(std::to_string(m.rev)));
    const int64_t rev = hubInt(r, "rev");
    const bool more = hub::ciTruth(r, "more");
    const json& gone = hubList(r, "gone");
    const json& mails = hubList(r, "mails");
    for (const auto& v : mails) {
      if (!v.is_object()) continue;
      const std::string id = textOf(v, "id");
      if (!id.empty()) m.mails[id] = v;
    }
    for (const auto& g : gone)
      if (g.is_string()) m.mails.erase(g.get<std::string>());
    if (rev > m.rev) m.rev = rev;
    if (!more || rev == 0) break;
  }
}

std::vector<B3Note> noteMailUnread() {
  auto& m = mailCache();
  std::scoped_lock l(m.mu);
  std::vector<B3Note> out;
  for (const auto& [id, v] : m.mails) {
    if (textOf(v, "box") != "in" || flagOf(v, "read") || flagOf(v, "spam") || !b3FriendID(id)) continue;
    B3Note n;
    n.key = "m:" + id;
    n.group = "mail";
    std::string from = clip(textOf(v, "fromName"), 40);
    if (from.empty()) from = clip(textOf(v, "fromAddr"), 60);
    n.title = from + ": " + clip(textOf(v, "subject"), 120);
    n.text = clip(trimSpace(textOf(v, "body")), 160);
    n.time = intOf(v, "time");
    out.push_back(std::move(n));
  }
  return out;
}

void noteMailRead(const std::string& id) {
  auto& m = mailCache();
  std::scoped_lock l(m.mu);
  if (auto it = m.mails.find(id); it != m.mails.end()) {
    // The cached copy keeps the Hub's own spelling of its members; drop any "read".
    for (auto k = it->second.begin(); k != it->second.end();) {
      if (toLowerASCII(k.key()) == "read") k = it->second.erase(k);
      else ++k;
    }
    it->second["read"] = true;
  }
}

void resetNoteMailForTests() {
  {
    auto& m = mailCache();
    std::scoped_lock l(m.mu);
    m.mails.clear();
    m.rev = 0;
    m.hub.clear();
    m.hubID.clear();
  }
  auto& g = gatherShare();
  std::scoped_lock l(g.mu);
  g.lastWho.clear();
  g.lastAway = nullptr;
}

NoteList noteGather(const shell::Config& c) {
  NoteList out;
  // The three lists are asked side by side: a Hub that never answers costs the page one
  // request's wait, not one per list.
  struct Part {
    std::vector<B3Note> items;
    bool read = false, missing = false;
    std::exception_ptr failed;
  };
  auto hubNotes = [&c] {
    Part p;
    try {
      const json r = hubObject(c, "GET", "/api/notifications");
      for (const auto& v : hubList(r, "notifications")) {
        if (!v.is_object()) continue;
        const std::string id = textOf(v, "id");
        if (!b3FriendID(id)) continue;
        p.items.push_back(noteFromHub(id, textOf(v, "kind"), textOf(v, "from"), textOf(v, "post"), textOf(v, "text"),
                                      textOf(v, "name"), intOf(v, "time"), flagOf(v, "read")));
      }
      p.read = true;
    } catch (const std::exception&) {
      p.failed = std::current_exception();
    }
    return p;
  };
  auto chats = [&c] {
    Part p;
    try {
      const json r = hubObject(c, "GET", "/api/me/chatunread");
      for (const auto& v : hubList(r, "chats")) {
        if (!v.is_object()) continue;
        B3Note n;
        n.key = "c:" + textOf(v, "with");
        if (!noteKey(n.key)) continue;
        n.group = flagOf(v, "ai") ? "ai" : "chat";
        n.title = clip(textOf(v, "name"), 40);
        n.text = clip(textOf(v, "text"), 160);
        const std::string writer = textOf(v, "from");
        if (flagOf(v, "group") && !writer.empty()) n.text = clip(writer, 40) + ": " + n.text;
        n.time = intOf(v, "time");
        n.count = intOf(v, "count");
        p.items.push_back(std::move(n));
      }
      p.read = true;
    } catch (const std::exception& e) {
      // The Hub's bare "server said 404" (or 405): a refusal in its own words is a failure,
      // and so is a request that got no answer, whose words name the address (a port 40404).
      const std::string_view msg = e.what();
      if (!dynamic_cast<const AwayErr*>(&e) &&
          (msg.find("404") != msg.npos || msg.find("405") != msg.npos || msg.find("POST only") != msg.npos))
        p.missing = true;
      else
        p.failed = std::current_exception();
    }
    return p;
  };
  auto mail = [&c] {
    Part p;
    try {
      noteMailSync(c);
      p.read = true;
    } catch (const std::exception&) {
      p.failed = std::current_exception();
    }
    return p;
  };
  auto chatsAsked = std::async(std::launch::async, chats);
  auto mailAsked = std::async(std::launch::async, mail);
  Part parts[] = {hubNotes(), chatsAsked.get(), mailAsked.get()};
  const char* names[] = {"Acrefolio notifications", "Chats", "Quillet"};
  for (size_t i = 0; i < std::size(parts); ++i) {
    Part& p = parts[i];
    for (auto& n : p.items) out.items.push_back(std::move(n));
    out.read = out.read || p.read;
    out.chatMissing = out.chatMissing || p.missing;
    if (!p.failed) continue;
    // A list that failed: in the page's words when the Hub gave no usable answer.
    try {
      std::rethrow_exception(p.failed);
    } catch (const std::exception& e) {
      const std::string away = hub::hubAwayText(e);
      if (!away.empty() && out.away.empty()) {
        out.away = away;
        out.awayDetail = hub::hubAwayDetail(e);
      }
      if (!away.empty() && i == 0) out.notesAway = p.failed;
      out.errors.push_back(std::string(names[i]) + ": " + (away.empty() ? std::string(e.what()) : away));
    }
  }
  for (auto& n : noteMailUnread()) out.items.push_back(std::move(n));
  std::stable_sort(out.items.begin(), out.items.end(), [](const B3Note& a, const B3Note& b) { return a.time > b.time; });
  if (out.items.size() > kListMax) out.items.resize(kListMax);
  return out;
}

NoteList noteGatherShared(const shell::Config& c) {
  auto& g = gatherShare();
  const std::string who = identityOf(c);
  std::promise<NoteList> mine;
  std::shared_future<NoteList> theirs;
  std::function<void()> joined;
  bool owner = false;
  {
    std::scoped_lock l(g.mu);
    if (g.busy && g.who == who) {
      theirs = g.running;
      joined = g.onJoin;
    } else if (!g.busy) {
      owner = true;
      g.busy = true;
      g.who = who;
      g.running = mine.get_future().share();
    }
    // else another identity's gather runs: this one asks on its own
  }
  if (theirs.valid()) {
    if (joined) joined();
    return theirs.get();
  }
  NoteList out;
  try {
    out = noteGather(c);
  } catch (...) {
    if (owner) {
      {
        std::scoped_lock l(g.mu);
        g.busy = false;
        g.running = {};
      }
      mine.set_exception(std::current_exception());
    }
    throw;
  }
  {
    std::scoped_lock l(g.mu);
    if (owner) {
      g.busy = false;
      g.running = {};
    }
    g.lastWho = who;
    g.lastAt = shareNow(g);
    g.lastAway = out.notesAway;
  }
  if (owner) mine.set_value(out);
  return out;
}

std::exception_ptr noteHubAwayNow(const shell::Config& c) {
  auto& g = gatherShare();
  std::scoped_lock l(g.mu);
  if (!g.lastAway || g.lastWho != identityOf(c) || shareNow(g) - g.lastAt >= kAwayFresh) return nullptr;
  return g.lastAway;
}

namespace testing {
void noteClock(std::function<std::chrono::steady_clock::time_point()> now) {
  std::scoped_lock l(gatherShare().mu);
  gatherShare().now = std::move(now);
}
void noteOnJoin(std::function<void()> f) {
  std::scoped_lock l(gatherShare().mu);
  gatherShare().onJoin = std::move(f);
}
}  // namespace testing

std::string noteAct(const std::string& action, const std::string& key, const shell::Config& c) {
  // Hub errors are shown in their own words.
  auto asked = [](auto&& f) {
    try {
      f();
    } catch (const BadErr&) {
      throw;
    } catch (const AwayErr&) {
      throw;
    } catch (const std::exception& e) {
      throw BadErr(e.what());
    }
  };
  if (action == "readall" || action == "clearall") {
    // A Hub that gave the list no usable answer just now is said so at once: asked again,
    // it would most likely keep the user waiting the same way, and so would its marks.
    if (auto away = noteHubAwayNow(c)) std::rethrow_exception(away);
    const NoteList list = noteGatherShared(c);
    if (list.notesAway) std::rethrow_exception(list.notesAway);
    std::vector<std::string> mails;
    for (const auto& n : list.items) {
      const std::string id = n.key.substr(2);
      try {
        if (n.group == "chat" || n.group == "ai") hub::hubDo(c, "POST", "/api/messages/read", json{{"with", id}});
      } catch (const std::exception&) {
        // Not reported: the Hub's notifications are what this action is judged by.
      }
      if (n.group == "mail") mails.push_back(id);
    }
    for (size_t i = 0; i < mails.size(); i += kMailGroup) {
      std::vector<std::string> group(mails.begin() + i, mails.begin() + std::min(mails.size(), i + kMailGroup));
      try {
        postMailRead(c, group);
      } catch (const std::exception&) {
      }
    }
    asked([&] {
      hub::hubDo(c, "POST", "/api/notifications", action == "readall" ? json::object() : json{{"action", "clear"}});
    });
    return "";
  }
  if (!noteKey(key)) throw BadErr("which one?");
  const char sort = key[0];
  const std::string id = key.substr(2);
  if (action == "open") {
    const std::string base = hub::hubURL(c);
    if (sort == 'c') return base + "/app#/messages/" + http::pathEscape(id);
    if (sort == 'm') throw BadErr("read it in the game: phone > Quillet");
    for (const auto& n : noteGatherShared(c).items) {
      if (n.key != key) continue;
      if (n.kind == "unlock") return base + "/app#/style";
      if (n.open && b3FriendID(n.from)) {
        const bool chat = n.kind == "joinme" || n.kind == "call" || n.kind == "birthday";
        return base + (chat ? "/app#/messages/" : "/app#/profile/") + http::pathEscape(n.from);
      }
      break;
    }
    throw BadErr("that one has no page on the website");
  }
  if (action == "read" || action == "clear") {
    asked([&] {
      if (sort == 'c') hub::hubDo(c, "POST", "/api/messages/read", json{{"with", id}});
      else if (sort == 'm') postMailRead(c, {id});
      else if (action == "read") hub::hubDo(c, "POST", "/api/notifications", json::object());
      else hub::hubDo(c, "POST", "/api/notifications", json{{"action", "delete"}, {"id", id}});
    });
    return "";
  }
  throw BadErr("unknown action");
}

void b3SavePrefs(bool toast) {
  const fs::path dir = shell::configDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  writeFileAtomic(dir / "notifications.json", json{{"toast", toast}}.dump());
}

int noteToastTick(ToastMemory& mem, const std::function<bool()>& gameRunning, const ShowNote& show) {
  if (!shell::b3LoadPrefs()) {
    mem.first = true;
    return 0;
  }
  const shell::Config c = shell::c0();
  if (!hub::b3SignedIn(c) || gameRunning()) return 0;
  const NoteList list = noteGatherShared(c);
  std::vector<const B3Note*> fresh;
  for (const auto& n : list.items) {
    if (n.read) continue;
    if (mem.seen.insert(n.key + "|" + std::to_string(n.time)).second) fresh.push_back(&n);
  }
  if (mem.seen.size() > kSeenMax) mem.seen.clear();
  if (mem.first) {
    mem.first = false;
    return int(fresh.size());
  }
  if (!fresh.empty()) {
    std::string text = fresh.size() == 1 ? fresh[0]->title : std::to_string(fresh.size()) + " new: " + fresh[0]->title;
    show("Ostrevane", clip(text, 200));
  }
  return int(fresh.size());
}

void skipNoteToastLoop() { gLoopStarted = true; }

namespace {
[[noreturn]] void noteToastLoop() {
  nameThread("note toasts");
  ToastMemory mem;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(90));
    try {
      noteToastTick(mem, bridge::gameRunningNow, shell::noteToast);
    } catch (const std::exception&) {
      // The next pass tries again.
    }
  }
}

void notesListRoute(const http::Request&, http::Response& res) {
  const shell::Config c = shell::c0();
  const bool toast = shell::b3LoadPrefs();
  if (!hub::b3SignedIn(c))
    return shell::b3JSON(res, {{"ok", false}, {"signedOut", true},
                               {"error", "Sign in to the Ostrevane Hub to see your notifications (Ostrevane Hub page)."},
                               {"toast", toast}});
  const NoteList list = noteGatherShared(c);
  if (!list.read && !list.away.empty()) {
    // Nothing came from the Hub: no counts, no "nothing new".
    json away = shell::sgErr(AwayErr(list.away, list.awayDetail));
    away["toast"] = toast;
    return shell::b3JSON(res, away);
  }
  ojson items = ojson::array();
  int unread = 0;
  for (const auto& n : list.items) {
    items.push_back(noteJSON(n));
    unread += !n.read;
  }
  // "read" false: none of the lists came, so there is nothing to count.
  ojson out = {{"ok", true}, {"items", std::move(items)}, {"unread", unread}, {"chatMissing", list.chatMissing},
               {"read", list.read}};
  out["errors"] = list.errors.empty() ? ojson(nullptr) : ojson(list.errors);
  out["toast"] = toast;
  out["canToast"] = true;
  res.setHeader("Cache-Control", "no-store");
  res.send("application/json", out.dump(-1, ' ', false, ojson::error_handler_t::replace));
}

std::string bodyText(const json& body, std::string_view k) {
  const json* v = hub::ciFind(body, k);
  return v && v->is_string() ? v->get<std::string>() : "";
}

void notesActRoute(const http::Request& req, http::Response& res) {
  json body = json::object();
  shell::sgBody(req, body);
  const shell::Config c = shell::c0();
  if (!hub::b3SignedIn(c)) return shell::b3JSON(res, shell::sgErr(BadErr("sign in to the Ostrevane Hub first (Ostrevane Hub page)")));
  const std::string act = bodyText(body, "act");
  std::string url;
  try {
    url = noteAct(act, bodyText(body, "key"), c);
  } catch (const std::exception& e) {
    return shell::b3JSON(res, hub::hubErrReply(e));
  }
  if (act == "open" && !url.empty()) {
    try {
      shell::openBrowser(url);
    } catch (const std::exception&) {
      // Not looked at: the page shows the address it asked for.
    }
  }
  shell::b3JSON(res, {{"ok", true}, {"url", url}});
}

void notesPrefsRoute(const http::Request& req, http::Response& res) {
  if (req.method == "POST") {
    if (!shell::sameOrigin(req)) return res.text(403, "no");
    json body = json::object();
    shell::sgBody(req, body);
    const json* t = hub::ciFind(body, "toast");
    try {
      b3SavePrefs(t && t->is_boolean() && t->get<bool>());
    } catch (const std::exception&) {
      return shell::b3JSON(res, shell::sgErr(BadErr("couldn't save that")));
    }
  }
  shell::b3JSON(res, {{"ok", true}, {"toast", shell::b3LoadPrefs()}, {"canToast", true}});
}
}  // namespace

void notifCenterRoutes(http::Mux& mux) {
  mux.handle("/api/b3notifs", notesListRoute);
  mux.handle("/api/b3notifs/act", notesActRoute, shell::postRule(shell::kBodyLimit));
  http::RouteRule prefs;
  prefs.maxBody = shell::kBodyLimit;
  mux.handle("/api/b3notifs/prefs", notesPrefsRoute, prefs);
  if (!gLoopStarted.exchange(true)) std::thread(noteToastLoop).detach();
}
}  // namespace ov::phone
