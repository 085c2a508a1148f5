/*
 * Decodes Hub answers into ordered reply fields. The typed readers at the top treat an absent or
 * null key as zero, false or empty and throw Error for a wrong type, and the exported decoders are
 * built on them. Lists are cut and filtered only after an entry's values have been read, so a
 * mistyped key fails the answer even in an entry that would be dropped. Fields are gathered in a
 * local vector and returned at the end, so a throw hands back nothing partial.
 */
#include "phone/creators/zuvo_profile.h"
#include <string>
#include "base/error.h"
#include "base/text.h"
namespace ov::phone::creators {
namespace {
constexpr size_t kZuvoChallenges = 10, kZuvoCosts = 5, kZuvoByChars = 40, kZuvoDateChars = 12;
constexpr size_t kZuvoBoardRows = 50, kZuvoWinners = 7, kZuvoNameChars = 40, kZuvoTraceChars = 12000;

// The value under key, or null when absent (null reads as absent too).
const json* zuvoKey(const json& o, const char* key) {
  // Finding no key in a non-object lets a null answer read as an empty record. The pointer
  // returned points into o and is valid only while o lives unchanged.
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() || it->is_null() ? nullptr : &*it;
}
[[noreturn]] void zuvoBadKey(const char* key, const char* want) {
  throw Error(std::string(key) + " is not " + want);
}
int64_t zuvoInt(const json& o, const char* key) {
  const json* v = zuvoKey(o, key);
  if (!v) return 0;
  // An unsigned value above INT64_MAX would wrap to a negative number in the cast, so it is
  // refused. Floating-point values are refused even when whole: 2.0 and 1e308 both throw.
  if (v->is_number_integer() && (!v->is_number_unsigned() || v->get<uint64_t>() <= uint64_t(INT64_MAX)))
    return v->get<int64_t>();
  zuvoBadKey(key, "a whole number");
}
bool zuvoBool(const json& o, const char* key) {
  const json* v = zuvoKey(o, key);
  if (!v) return false;
  if (!v->is_boolean()) zuvoBadKey(key, "true or false");
  return v->get<bool>();
}
std::string zuvoText(const json& o, const char* key) {
  const json* v = zuvoKey(o, key);
  if (!v) return "";
  if (!v->is_string()) zuvoBadKey(key, "a text");
  return v->get<std::string>();
}
const json& zuvoList(const json& o, const char* key) {
  // The fallback is static because the function returns a reference; a local empty list would be
  // gone by the time the caller loops over it.
  static const json empty = json::array();
  const json* v = zuvoKey(o, key);
  if (!v) return empty;
  if (!v->is_array()) zuvoBadKey(key, "a list");
  return *v;
}
const json& zuvoObj(const json& o, const char* key) {
  static const json empty = json::object();
  const json* v = zuvoKey(o, key);
  if (!v) return empty;
  if (!v->is_object()) zuvoBadKey(key, "an object");
  return *v;
}
// An entry of a list read as the record it must be.
const json& zuvoEntry(const json& e, const char* list) {
  static const json empty = json::object();
  // A null entry becomes an empty record, so it still counts as an entry whose values are all
  // zero, false or empty.
  if (e.is_null()) return empty;
  if (!e.is_object()) zuvoBadKey(list, "a list of objects");
  return e;
}
// Declared ahead because zuvoMeFields calls it before its definition further down.
void zuvoUpFields(std::vector<bridge::Field>& f, const json& up);
}  // namespace

bool isZuvoID(std::string_view s) {
  if (s.empty() || s.size() > 24) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::vector<bridge::Field> zuvoMeFields(const json& me) {
  // A null answer passes and decodes as an empty profile; a list, text or number is refused here,
  // since zuvoKey would otherwise quietly read it as having no keys.
  if (!me.is_null() && !me.is_object()) throw Error("the answer is not an object");
  std::vector<bridge::Field> f;
  f.push_back(bridge::fI("unlocked", zuvoInt(me, "unlocked")));
  f.push_back(bridge::fI("points", zuvoInt(me, "points")));
  f.push_back(bridge::fB("canCh", zuvoBool(me, "canChallenge")));
  const json& levels = zuvoList(me, "levels");
  // Counts the entries as received, including those the range check below drops: levels 0, 1, 21
  // and 20 give ln 4 but fields for l1_ and l20_ only.
  f.push_back(bridge::fI("ln", int64_t(levels.size())));
  for (const auto& e : levels) {
    const json& l = zuvoEntry(e, "levels");
    int64_t n = zuvoInt(l, "level");
    int64_t best = zuvoInt(l, "best"), loads = zuvoInt(l, "loads"), target = zuvoInt(l, "target");
    bool open = zuvoBool(l, "open"), depth = zuvoBool(l, "depth");
    // Tested after the entry's other keys are read, so a mistyped value still throws for a level
    // outside 1 to 20. A missing level reads as 0 and is dropped here. Fields are named by the
    // level's number, not by its place in the list.
    if (n < 1 || n > 20) continue;
    std::string p = "l" + std::to_string(n) + "_";
    f.push_back(bridge::fI(p + "best", best));
    f.push_back(bridge::fI(p + "loads", loads));
    f.push_back(bridge::fI(p + "target", target));
    f.push_back(bridge::fB(p + "open", open));
    f.push_back(bridge::fB(p + "depth", depth));
  }
  zuvoUpFields(f, zuvoObj(me, "up"));
  const json& costs = zuvoList(me, "costs");
  for (size_t i = 0; i < costs.size(); ++i) {
    // Wrapping the element in a one-key object lets zuvoInt do the work: a null cost reads as 0,
    // and an error names costs. Elements past the fifth are checked too but add no field, so seven
    // costs give k0 to k4.
    json one = {{"costs", costs[i]}};
    int64_t v = zuvoInt(one, "costs");
    if (i < kZuvoCosts) f.push_back(bridge::fI("k" + std::to_string(i), v));
  }
  std::string skins;
  for (const auto& s : zuvoList(me, "skins")) {
    if (!s.is_string()) zuvoBadKey("skins", "a list of texts");
    const std::string& name = s.get_ref<const std::string&>();
    // A text that is not a valid id is left out, while an element that is no text fails the whole
    // answer.
    if (!isZuvoID(name)) continue;
    // An id holds only lower-case letters and digits, so the comma can't occur inside a name and
    // the list splits back cleanly.
    if (!skins.empty()) skins += ',';
    skins += name;
  }
  f.push_back({"skins", skins});
  const json& st = zuvoObj(me, "stats");
  f.push_back(bridge::fI("st_loads", zuvoInt(st, "loads")));
  f.push_back(bridge::fI("st_finds", zuvoInt(st, "finds")));
  f.push_back(bridge::fI("st_combos", zuvoInt(st, "combos")));
  f.push_back(bridge::fI("st_ch", zuvoInt(st, "challenges")));
  size_t chn = 0;
  for (const auto& e : zuvoList(me, "challenges")) {
    const json& c = zuvoEntry(e, "challenges");
    std::string id = zuvoText(c, "id"), kind = zuvoText(c, "kind"), by = zuvoText(c, "by");
    int64_t level = zuvoInt(c, "level"), goal = zuvoInt(c, "goal"), prog = zuvoInt(c, "prog");
    bool done = zuvoBool(c, "done");
    // Dropped entries take no number, because chn grows only when one is kept. With ids c-0, c1,
    // c2 the reply has ch0_id c1 and ch1_id c2, and the indexes stay without gaps up to chn.
    if (chn >= kZuvoChallenges || !isZuvoID(id) || !isZuvoID(kind)) continue;
    std::string p = "ch" + std::to_string(chn++) + "_";
    f.push_back({p + "id", id});
    f.push_back({p + "kind", kind});
    f.push_back(bridge::fI(p + "level", level));
    f.push_back(bridge::fI(p + "goal", goal));
    f.push_back(bridge::fI(p + "prog", prog));
    f.push_back(bridge::fB(p + "done", done));
    f.push_back({p + "by", clip(by, kZuvoByChars)});
  }
  // Sent after the loop because it is the number kept, at most 10, unlike ln, which is the size of
  // the list.
  f.push_back(bridge::fI("chn", int64_t(chn)));
  const json& d = zuvoObj(me, "daily");
  f.push_back({"d_date", clip(zuvoText(d, "date"), kZuvoDateChars)});
  f.push_back(bridge::fI("d_level", zuvoInt(d, "level")));
  f.push_back(bridge::fB("d_played", zuvoBool(d, "played")));
  f.push_back(bridge::fI("d_best", zuvoInt(d, "best")));
  f.push_back(bridge::fI("d_streak", zuvoInt(d, "streak")));
  f.push_back(bridge::fI("d_streakBest", zuvoInt(d, "streakBest")));
  return f;
}

std::vector<bridge::Field> zuvoUpgradeFields(const json& a) {
  if (!a.is_null() && !a.is_object()) throw Error("the answer is not an object");
  std::vector<bridge::Field> f;
  f.push_back({"kind", zuvoText(a, "kind")});
  f.push_back(bridge::fI("tier", zuvoInt(a, "tier")));
  f.push_back(bridge::fI("points", zuvoInt(a, "points")));
  return f;
}

// period is echoed from the caller and not read from the answer. The daily flag decides only what
// is sent: the date, daily level and winners are decoded either way, so a mistyped one fails an
// ordinary board as well.
std::vector<bridge::Field> zuvoBoardFields(const std::string& period, bool daily, const json& a) {
  if (!a.is_null() && !a.is_object()) throw Error("the answer is not an object");
  std::vector<bridge::Field> f;
  f.push_back({"period", period});
  f.push_back(bridge::fI("level", zuvoInt(a, "level")));
  size_t n = 0;
  for (const auto& e : zuvoList(a, "rows")) {
    const json& r = zuvoEntry(e, "rows");
    std::string name = zuvoText(r, "name"), ghost = zuvoText(r, "ghost");
    int64_t rank = zuvoInt(r, "rank"), score = zuvoInt(r, "score"), loads = zuvoInt(r, "loads");
    bool me = zuvoBool(r, "me"), zuvo = zuvoBool(r, "zuvo"), ch = zuvoBool(r, "ch"), up = zuvoBool(r, "up");
    // Rows past the fiftieth are still decoded for their types before being skipped, so this
    // continues rather than leaving the loop.
    if (n >= kZuvoBoardRows) continue;
    std::string p = "r" + std::to_string(n++) + "_";
    f.push_back(bridge::fI(p + "rank", rank));
    f.push_back({p + "name", clip(name, kZuvoNameChars)});
    f.push_back(bridge::fI(p + "score", score));
    f.push_back(bridge::fI(p + "loads", loads));
    f.push_back(bridge::fB(p + "me", me));
    f.push_back(bridge::fB(p + "zuvo", zuvo));
    f.push_back(bridge::fB(p + "ch", ch));
    f.push_back(bridge::fB(p + "up", up));
    // A ghost id that fails isZuvoID is sent as an empty text, so the row keeps its place and its
    // full set of fields.
    f.push_back({p + "ghost", isZuvoID(ghost) ? ghost : std::string()});
  }
  f.push_back(bridge::fI("n", int64_t(n)));
  // The own-row fields appear only when the answer has a non-null me. Their absence tells a player
  // without a row from one whose rank reads as 0.
  if (const json* me = zuvoKey(a, "me")) {
    const json& m = zuvoEntry(*me, "me");
    f.push_back(bridge::fI("mrank", zuvoInt(m, "rank")));
    f.push_back(bridge::fI("mscore", zuvoInt(m, "score")));
    f.push_back(bridge::fI("mloads", zuvoInt(m, "loads")));
  }
  std::string date = zuvoText(a, "date");
  int64_t dailyLevel = zuvoInt(a, "dailyLevel");
  // Winners are collected apart so that they can be checked now and still land after date and
  // dlevel, or be discarded when daily is off.
  std::vector<bridge::Field> winners;
  size_t wn = 0;
  for (const auto& e : zuvoList(a, "winners")) {
    const json& w = zuvoEntry(e, "winners");
    std::string wdate = zuvoText(w, "date"), wname = zuvoText(w, "name");
    int64_t wscore = zuvoInt(w, "score");
    if (wn >= kZuvoWinners) continue;
    std::string p = "w" + std::to_string(wn++) + "_";
    winners.push_back({p + "date", clip(wdate, kZuvoDateChars)});
    winners.push_back({p + "name", clip(wname, kZuvoNameChars)});
    winners.push_back(bridge::fI(p + "score", wscore));
  }
  if (daily) {
    f.push_back({"date", clip(date, kZuvoDateChars)});
    f.push_back(bridge::fI("dlevel", dailyLevel));
    for (auto& w : winners) f.push_back(std::move(w));
    f.push_back(bridge::fI("wn", int64_t(wn)));
  }
  return f;
}

// The types are read first, so a mistyped key throws a plain Error, while a trace that is too long
// or has other characters throws ZuvoRefusal. Callers can tell the two apart only by catching
// ZuvoRefusal before its base Error.
std::vector<bridge::Field> zuvoGhostFields(const json& a) {
  if (!a.is_null() && !a.is_object()) throw Error("the answer is not an object");
  int64_t seed = zuvoInt(a, "seed"), score = zuvoInt(a, "score");
  std::string skin = zuvoText(a, "skin"), name = zuvoText(a, "name"), data = zuvoText(a, "data");
  // Exactly 12,000 bytes pass. An over-long trace is refused rather than clipped, and an empty one
  // is accepted.
  if (data.size() > kZuvoTraceChars) throw ZuvoRefusal("bad ghost");
  for (char c : data)
    if (!((c >= '0' && c <= '9') || c == ',' || c == ';' || c == '-')) throw ZuvoRefusal("bad ghost");
  std::vector<bridge::Field> f;
  f.push_back(bridge::fI("seed", seed));
  // An empty or invalid skin id falls back to stock: "Red" fails on its capital letter.
  f.push_back({"skin", isZuvoID(skin) ? skin : std::string("stock")});
  f.push_back(bridge::fI("score", score));
  f.push_back({"name", clip(name, kZuvoNameChars)});
  f.push_back({"data", data});
  return f;
}

namespace {
// Pairs each reply name with the Hub's key. All four are sent each time, so a missing tier shows
// as 0.
void zuvoUpFields(std::vector<bridge::Field>& f, const json& up) {
  const char* ups[][2] = {{"ub", "bucket"}, {"us", "swing"}, {"ua", "arm"}, {"ut", "tracks"}};
  for (auto& u : ups) f.push_back(bridge::fI(u[0], zuvoInt(up, u[1])));
}
// Valid ids of a list as <letter>0…<letter>9, then <letter>n.
void zuvoIDList(std::vector<bridge::Field>& f, const json& a, const char* key, const std::string& letter) {
  size_t n = 0;
  for (const auto& v : zuvoList(a, key)) {
    if (!v.is_string()) zuvoBadKey(key, "a list of texts");
    const std::string& id = v.get_ref<const std::string&>();
    // The type check above runs for the whole list, and a null element counts as a wrong type
    // here. The index moves on only for kept ids, so "s0", "Bad", "s2" gives s0=s0, s1=s2 and
    // sn=2.
    if (n >= 10 || !isZuvoID(id)) continue;
    f.push_back({letter + std::to_string(n++), id});
  }
  f.push_back(bridge::fI(letter + "n", int64_t(n)));
}
}  // namespace

std::vector<bridge::Field> zuvoStartFields(const json& a) {
  // Unlike the profile and board decoders, the two round decoders refuse null too.
  if (!a.is_object()) throw Error("the answer is not an object");
  std::vector<bridge::Field> f;
  // Clipping keeps the token within 24 characters, the ellipsis included: 30 letters become 23 and
  // an ellipsis.
  f.push_back({"round", clip(zuvoText(a, "round"), 24)});
  f.push_back(bridge::fI("seed", zuvoInt(a, "seed")));
  f.push_back(bridge::fI("level", zuvoInt(a, "level")));
  f.push_back(bridge::fB("daily", zuvoBool(a, "daily")));
  zuvoUpFields(f, zuvoObj(a, "up"));
  return f;
}

std::vector<bridge::Field> zuvoRoundFields(const json& a) {
  if (!a.is_object()) throw Error("the answer is not an object");
  std::vector<bridge::Field> f;
  f.push_back(bridge::fI("score", zuvoInt(a, "score")));
  f.push_back(bridge::fI("best", zuvoInt(a, "best")));
  f.push_back(bridge::fB("newBest", zuvoBool(a, "newBest")));
  // For these four the reply name is the Hub's key itself.
  for (const char* k : {"unlocked", "newLevel", "points", "gained"}) f.push_back(bridge::fI(k, zuvoInt(a, k)));
  f.push_back(bridge::fB("daily", zuvoBool(a, "daily")));
  zuvoIDList(f, a, "newSkins", "s");
  zuvoIDList(f, a, "chDone", "c");
  return f;
}
}  // namespace ov::phone::creators
