#include "saves/my_stats.h"
#include <charconv>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "saves/services.h"
#include "saves/slots.h"
namespace ov::saves {
namespace {
using nlohmann::json;

bool wordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool numberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

// Within [from, end) of one tag (no '>' in it), the value of the last
// total="<number chars>" that starts at a word boundary; the greedy scan of the tag
// picks the last one, as a backtracking match would. npos when none.
struct Found {
  size_t valueAt = std::string_view::npos, valueLen = 0, matchEnd = 0;
};
Found lastTotal(std::string_view s, size_t from, size_t end) {
  static constexpr std::string_view kKey = "total=\"";
  Found best;
  for (size_t at = s.find(kKey, from); at != std::string_view::npos && at + kKey.size() <= end;
       at = s.find(kKey, at + 1)) {
    if (at > 0 && wordChar(s[at - 1])) continue;
    size_t v = at + kKey.size(), e = v;
    while (e < s.size() && numberChar(s[e])) ++e;
    if (e == v || e >= s.size() || s[e] != '"') continue;
    best = {v, e - v, e + 1};
  }
  return best;
}

bool parseTotal(std::string_view v, double& out) {
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);  // a leading plus is a valid number
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

int64_t intOf(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return 0;
  return it->is_number_float() ? int64_t(it->get<double>()) : it->get<int64_t>();
}
// A count as the Hub gives it; null when it gives none, so the page never shows a 0 the
// Hub didn't send.
json countOf(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return nullptr;
  return intOf(o, key);
}
std::string textOf(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

OdoTotal odoMetersText(std::string_view s) {
  OdoTotal t;
  t.read = true;
  static constexpr std::string_view kTag = "<vehicle";
  size_t pos = 0;
  while ((pos = s.find(kTag, pos)) != std::string_view::npos) {
    size_t after = pos + kTag.size();
    if (after < s.size() && wordChar(s[after])) {  // <vehicles> and the like
      pos = after;
      continue;
    }
    size_t end = s.find('>', after);
    if (end == std::string_view::npos) end = s.size();
    Found f = lastTotal(s, after, end);
    if (f.valueAt == std::string_view::npos) {
      pos = after;
      continue;
    }
    double v = 0;
    if (parseTotal(s.substr(f.valueAt, f.valueLen), v) && v > 0 && v < 1e10) {
      t.count++;
      t.meters += v;
    }
    pos = f.matchEnd;
  }
  return t;
}

OdoTotal odoMeters(const std::filesystem::path& folder) {
  RegularRead r = readRegularFile(folder / "odometer.xml", kOdometerCap);
  if (r.outcome != ReadOutcome::ok) return {};
  return odoMetersText(r.data);
}

json myStatsHub(const shell::Config& c) {
  if (!hub::b3SignedIn(c)) return {{"signedIn", false}};
  json me;
  try {
    hub::hubDo(c, "GET", "/api/me", hub::NoBody{}, &me);
  } catch (const AwayErr& e) {
    // the detail line is what the connection said, in plain words; a reply that couldn't be read has none
    json away = {{"signedIn", true}, {"error", e.headline()}, {"hubAway", true}};
    if (std::string said = e.detail(); !said.empty()) away["detail"] = said;
    return away;
  } catch (const std::exception& e) {
    return {{"signedIn", true}, {"error", std::string("Couldn't reach the Ostrevane Hub: ") + e.what()}};
  }
  if (!me.is_object()) me = json::object();
  json prof = me.contains("me") && me["me"].is_object() ? me["me"] : json::object();
  json out = {{"signedIn", true},
              {"name", clip(textOf(prof, "name"), 40)},
              {"posts", countOf(prof, "posts")},
              {"since", intOf(prof, "since")},
              {"friends", countOf(me, "friends")},
              {"followers", countOf(me, "followers")},
              {"following", countOf(me, "following")}};
  if (std::string member = textOf(prof, "badge"); !member.empty()) out["member"] = clip(member, 40);
  try {
    json b;
    hub::hubDo(c, "GET", "/api/me/badges", hub::NoBody{}, &b);
    if (b.is_object() && b.contains("badges") && b["badges"].is_array() && !b["badges"].empty()) {
      int have = 0;
      for (const auto& x : b["badges"])
        if (x.is_object() && x.value("have", json(false)).is_boolean() && x.value("have", false)) have++;
      out["badges"] = have;
      out["badgesAll"] = b["badges"].size();
    }
  } catch (const std::exception&) {
    // Left out without a word: the counts are only a garnish of the block.
  }
  return out;
}
nlohmann::json myStatsSaves(const std::filesystem::path& gameFolder) {
  nlohmann::json list = nlohmann::json::array();
  double minutes = 0;
  // Every slot that is taken counts, as on the Savegames page: a save that can't be read too.
  const sgSlotList slots = sgListSlots(gameFolder);
  for (const sgSave& s : slots.saves) {
    minutes += s.Minutes;
    list.push_back({{"slot", s.Slot},       {"name", s.Name},       {"map", s.Map},
                    {"farm", s.Farm},       {"money", s.Money},     {"minutes", s.Minutes},
                    {"playTime", s.PlayTime}, {"savedAt", s.SavedAt}});
  }
  return {{"count", list.size() + slots.unreadable.size()},
          {"unreadable", slots.unreadable.size()},
          {"minutes", minutes},
          {"list", std::move(list)}};
}
}  // namespace ov::saves
