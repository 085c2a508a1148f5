/*
 * Holds the app's data: the built-in profiles, read once and then constant, and the player's
 * state, kept in memory and mirrored in one JSON file. The state is read on first use and again
 * when the data folder changes; changes are made in memory and then saved as a whole. Reading
 * repairs or skips what does not fit, so the other code can rely on sane values. The deck and the
 * swipes build on this, mixing a fixed hash of the two names with a random draw. Functions ending
 * in Locked need atsBrambMu() held by the caller.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>
#include "base/embedded.h"
#include "base/error.h"
#include "base/fnv.h"
#include "base/text.h"
#include "games/ats/more_kinds.h"
#include "games/ats/apps/bramb.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/session.h"
#include "updates/download.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// Drops fractions, so 30.9 gives 30. The range check comes first because converting a double that
// does not fit an int64_t is undefined; such values, like missing ones, give 0.
int64_t brambInt(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return 0;
  double d = it->get<double>();
  return d > -1e15 && d < 1e15 ? int64_t(d) : 0;
}
// Only a real JSON true counts; 1 or "true" reads as false.
bool brambBool(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}
// Reads back what brambFlags writes: an object whose keys with the value true form the set.
std::set<std::string> brambKeys(const json& j, const char* key) {
  std::set<std::string> out;
  auto it = j.find(key);
  if (it == j.end() || !it->is_object()) return out;
  for (auto& [k, v] : it->items())
    if (v.is_boolean() && v.get<bool>()) out.insert(k);
  return out;
}

// Never throws for a missing file or bad JSON: it returns what it has so far, possibly nothing.
atsBrambData brambRead() {
  atsBrambData d;
  auto f = embeddedFile("atsbramb/bramblo.json");
  if (!f) return d;
  // With exceptions off, bad JSON gives a discarded value, which fails the object check below.
  json j = json::parse(*f, nullptr, false);
  if (!j.is_object()) return d;
  if (auto t = j.find("text"); t != j.end() && t->is_object())
    for (auto& [k, v] : t->items())
      if (v.is_string()) d.text[k] = v.get<std::string>();
  auto ps = j.find("profiles");
  if (ps == j.end() || !ps->is_array()) return d;
  for (const json& e : *ps) {
    if (!e.is_object()) continue;
    atsBrambProfile p;
    p.photo = atsText(e, "photo");
    p.name = atsText(e, "name");
    // Matches and swipes refer to profiles by name, so a name must be present and unique. Of
    // duplicates, the first one stays.
    if (p.name.empty() || d.byName.count(p.name)) continue;
    p.age = brambInt(e, "age");
    p.g = atsText(e, "g");
    p.job = atsText(e, "job");
    p.town = atsText(e, "town");
    p.miles = brambInt(e, "miles");
    p.looking = atsText(e, "looking");
    if (auto l = e.find("likes"); l != e.end() && l->is_number()) p.likes = l->get<double>();
    p.bio = atsText(e, "bio");
    p.opener = atsText(e, "opener");
    if (auto t = e.find("tags"); t != e.end() && t->is_array())
      for (const json& x : *t)
        if (x.is_string()) p.tags.push_back(x.get<std::string>());
    if (auto t = e.find("prompts"); t != e.end() && t->is_array())
      for (const json& x : *t)
        if (x.is_object()) p.prompts.push_back({atsText(x, "q"), atsText(x, "a")});
    // The size before the push is the index this profile is about to get.
    d.byName[p.name] = d.profiles.size();
    d.profiles.push_back(std::move(p));
  }
  return d;
}

// Turns any JSON into a usable state; input that is no object gives a fresh one. `typing` and
// `queue` are not read, so a reply under way when the program closed is not resumed.
atsBrambState brambStateOf(const json& j) {
  atsBrambState st = atsBrambFresh();
  if (!j.is_object()) return st;
  if (auto me = j.find("me"); me != j.end() && me->is_object()) {
    st.me.made = brambBool(*me, "made");
    st.me.name = atsText(*me, "name");
    // A missing age reads as 0 and replaces the default; the repair at the end turns it into 25.
    st.me.age = brambInt(*me, "age");
    st.me.g = atsText(*me, "g");
    st.me.show = atsText(*me, "show");
    st.me.job = atsText(*me, "job");
  }
  if (auto s = j.find("seen"); s != j.end() && s->is_object())
    for (auto& [k, v] : s->items())
      if (v.is_string()) st.seen[k] = v.get<std::string>();
  if (auto ms = j.find("matches"); ms != j.end() && ms->is_array())
    for (const json& e : *ms) {
      // Without a name a match could be tied to no profile.
      if (!e.is_object() || atsText(e, "name").empty()) continue;
      auto m = std::make_shared<atsBrambMatch>();
      m->name = atsText(e, "name");
      if (auto l = e.find("msgs"); l != e.end() && l->is_array())
        for (const json& x : *l)
          if (x.is_object()) m->msgs.push_back({brambBool(x, "me"), brambBool(x, "sys"), atsText(x, "text"), brambInt(x, "t")});
      m->fresh = brambBool(e, "new");
      m->super = brambBool(e, "super");
      m->t = brambInt(e, "t");
      m->gone = brambBool(e, "gone");
      // Counts below zero in the file become 0.
      m->unread = std::max<int64_t>(0, brambInt(e, "unread"));
      m->said = std::max<int64_t>(0, brambInt(e, "said"));
      m->strikes = std::max<int64_t>(0, brambInt(e, "strikes"));
      m->done = brambBool(e, "done");
      m->scripted = brambBool(e, "scripted");
      m->used = brambKeys(e, "used");
      m->mem = brambKeys(e, "mem");
      st.matches.push_back(std::move(m));
    }
  // Repairs: whatever the file says, the profile is one the app can work with.
  if (st.me.age < 18 || st.me.age > 99) st.me.age = 25;
  if (st.me.g != "f") st.me.g = "m";
  if (st.me.show != "m" && st.me.show != "all") st.me.show = "f";
  return st;
}

json brambFlags(const std::set<std::string>& keys) {
  json o = json::object();
  for (const auto& k : keys) o[k] = true;
  return o;
}

// Flags, counts and sets are written only when set, which keeps the file small; brambStateOf reads
// a missing one as false, 0 or empty.
json brambStateJSON(const atsBrambState& st) {
  json matches = json::array();
  for (const auto& m : st.matches) {
    json msgs = json::array();
    for (const auto& x : m->msgs) msgs.push_back(atsBrambMsgJSON(x));
    json e = {{"name", m->name}, {"msgs", std::move(msgs)}, {"t", m->t}};
    if (m->fresh) e["new"] = true;
    if (m->super) e["super"] = true;
    if (m->gone) e["gone"] = true;
    if (m->unread) e["unread"] = m->unread;
    if (m->said) e["said"] = m->said;
    if (m->strikes) e["strikes"] = m->strikes;
    if (m->done) e["done"] = true;
    if (m->scripted) e["scripted"] = true;
    if (!m->used.empty()) e["used"] = brambFlags(m->used);
    if (!m->mem.empty()) e["mem"] = brambFlags(m->mem);
    matches.push_back(std::move(e));
  }
  return {{"me", atsBrambMeJSON(st.me)},
          {"seen", st.seen},
          {"matches", std::move(matches)}};
}
}  // namespace

json atsBrambMeJSON(const atsBrambMe& me) {
  return {{"made", me.made}, {"name", me.name}, {"age", me.age}, {"g", me.g}, {"show", me.show}, {"job", me.job}};
}
// A message without "me" and "sys" is one from the partner.
json atsBrambMsgJSON(const atsBrambMsg& m) {
  json e = {{"text", m.text}, {"t", m.t}};
  if (m.me) e["me"] = true;
  if (m.sys) e["sys"] = true;
  return e;
}

std::mutex& atsBrambMu() {
  static std::mutex mu;
  return mu;
}
atsBrambApp& atsBrambAppLocked() {
  // Seeded from the clock, so draws differ from run to run; tests put in a fixed seed afterwards.
  static atsBrambApp app = [] {
    atsBrambApp a;
    a.rnd.seed(uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
    return a;
  }();
  return app;
}

const atsBrambData& atsBrambLoad() {
  // Built on the first call and constant from then on, so pointers to profiles stay valid and can
  // be read without the lock.
  static const atsBrambData d = brambRead();
  return d;
}
const atsBrambProfile* atsBrambProf(const std::string& name) {
  const auto& d = atsBrambLoad();
  auto it = d.byName.find(name);
  return it == d.byName.end() ? nullptr : &d.profiles[it->second];
}
std::string atsBrambText(const std::string& key) {
  const auto& t = atsBrambLoad().text;
  auto it = t.find(key);
  return it == t.end() ? "" : it->second;
}

std::string atsBrambPhoto(const std::string& name) {
  // The name becomes part of an embedded path, so it has to be a bare name; the ending is added
  // here.
  if (name.empty() || name.find_first_of("/\\.:") != std::string::npos) throw Error("bad picture");
  auto f = embeddedFile("atsbramb/p/" + name + ".jpg");
  if (!f) throw Error("open " + name + ".jpg: file does not exist");
  return std::string(*f);
}

fs::path atsBrambFile() { return atsDataDir() / "bramb.json"; }

atsBrambState atsBrambFresh() { return atsBrambState{}; }

atsBrambState& atsBrambStLocked() {
  auto& app = atsBrambAppLocked();
  fs::path dir = atsDataDir();
  // The folder is compared on each call, so a changed data folder brings in its own state instead
  // of overwriting it with the old one.
  if (app.st && app.dir == dir) return *app.st;
  app.st = brambStateOf(atsReadDataFile(atsBrambFile(), 16 << 20));
  app.dir = dir;
  return *app.st;
}

// Callers change the state first and save last. Saving also trims long chats in memory: with 125
// messages, the oldest 5 go.
void atsBrambSaveLocked() {
  auto& st = atsBrambStLocked();
  for (auto& m : st.matches)
    if (m->msgs.size() > kBrambKeepMsgs) m->msgs.erase(m->msgs.begin(), m->msgs.end() - kBrambKeepMsgs);
  try {
    fs::create_directories(atsBrambAppLocked().dir);
    fs::permissions(atsBrambAppLocked().dir, fs::perms(0755));
    updates::writeJSONFile(atsBrambFile(), brambStateJSON(st));
  } catch (const std::exception&) {
    // Saving is best effort: the state in memory stays right.
  }
}

// Returns a shared pointer, so a caller may keep the match after the lock is released or the match
// is erased; null when there is none.
atsBrambMatchPtr atsBrambMatchOf(const atsBrambState& st, const std::string& name) {
  for (const auto& m : st.matches)
    if (m->name == name) return m;
  return nullptr;
}

uint32_t atsBrambHash(std::string_view text) {
  return fnv1a32(text) % 1000003u;
}

namespace {
// A profile without a positive value counts as 0.7.
double brambLikes(const atsBrambProfile& p) { return p.likes > 0 ? p.likes : 0.7; }
}  // namespace

// The hash gives each pair of names a fixed number from 0 to 0.999. At 0.7 the limit is 0.315, so
// 0.314 likes the player and 0.316 does not. The answer stays the same until the player changes
// name.
bool atsBrambLikesYou(const atsBrambProfile& p, const atsBrambMe& me) {
  double h = double(atsBrambHash(p.name + "|" + me.name) % 1000) / 1000.0;
  return brambLikes(p) * 0.45 > h;
}

// Counts tags found anywhere in the player's job, ignoring case: the tag "Truck" counts for "truck
// driver". Tags under three bytes are skipped, as they would turn up inside unrelated words.
int atsBrambSharedTags(const atsBrambProfile& p, const atsBrambMe& me) {
  std::string job = " " + lowerText(me.job) + " ";
  int n = 0;
  for (const auto& t : p.tags) {
    std::string tag = lowerText(t);
    if (tag.size() >= 3 && job.find(tag) != std::string::npos) n++;
  }
  return n;
}

std::vector<const atsBrambProfile*> atsBrambDeckLocked(const atsBrambState& st) {
  std::vector<std::pair<int, const atsBrambProfile*>> deck;
  for (const auto& p : atsBrambLoad().profiles) {
    // Any entry in `seen` hides a profile, whether it says like, pass or gone.
    if (st.seen.count(p.name) || p.age < 18) continue;
    if (st.me.show != "all" && p.g != st.me.show) continue;
    deck.emplace_back(atsBrambSharedTags(p, st.me), &p);
  }
  // Most shared tags first. The stable sort keeps data order among equals, so the deck does not
  // reshuffle between requests.
  std::stable_sort(deck.begin(), deck.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const atsBrambProfile*> out;
  out.reserve(deck.size());
  for (auto& [_, p] : deck) out.push_back(p);
  return out;
}

json atsBrambCard(const atsBrambProfile& p) {
  json prompts = json::array();
  for (const auto& x : p.prompts) prompts.push_back({{"q", x.q}, {"a", x.a}});
  return {{"name", p.name}, {"age", p.age},       {"g", p.g},   {"job", p.job},         {"town", p.town},
          {"miles", p.miles}, {"looking", p.looking}, {"bio", p.bio}, {"tags", p.tags}, {"prompts", prompts},
          {"photo", "bramb/" + p.photo + ".jpg"}};
}

double atsBrambUniformLocked() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(atsBrambAppLocked().rnd);
}
size_t atsBrambIndexLocked(size_t n) {
  // Without this, n - 1 would wrap to the largest size_t. The 0 is no valid index then, so a
  // caller with an empty list must not use it.
  if (n == 0) return 0;
  return std::uniform_int_distribution<size_t>(0, n - 1)(atsBrambAppLocked().rnd);
}

// A super like counts as a like even when `like` is false. A like that finds no match is recorded
// too, so the profile does not come back.
bool atsBrambSwipeLocked(const atsBrambProfile& p, bool like, bool super) {
  auto& st = atsBrambStLocked();
  bool matched = false;
  if (!like && !super) {
    st.seen[p.name] = "pass";
  } else {
    st.seen[p.name] = "like";
    // At 0.7, a super like with two shared tags gives 0.7 + 0.25 + 0.10 = 1.05, cut to 0.95 below.
    // The tag bonus stops growing at three tags.
    double base = brambLikes(p) + (super ? 0.25 : 0.0) + std::min(0.15, 0.05 * atsBrambSharedTags(p, st.me));
    // A profile that passes the hash test matches for certain; the random draw is made just for
    // the others.
    matched = atsBrambLikesYou(p, st.me) || atsBrambUniformLocked() < std::min(base, 0.95);
    if (matched) {
      auto m = std::make_shared<atsBrambMatch>();
      m->name = p.name;
      m->fresh = true;
      m->super = super;
      m->t = atsUnixNow();
      // Put in front to keep the list newest first.
      st.matches.insert(st.matches.begin(), std::move(m));
    }
  }
  atsBrambSaveLocked();
  return matched;
}
}  // namespace ov::ats
