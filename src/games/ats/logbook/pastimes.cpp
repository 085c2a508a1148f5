/*
 * Serves a daily quiz, an opening streak, a joke and a scratch card. The quiz and the joke are
 * derived from the local day number by hashing, so the questions are never stored, just the
 * answers and counters. Requests that change fun.json hold atsFunMu from the read to the save, so
 * that two at once can't lose an update. The scratch card keeps nothing here and asks the Hub.
 */
#include "games/ats/logbook/pastimes.h"
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include "base/error.h"
#include "base/files.h"
#include "base/fnv.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
#include "games/ats/hub_call.h"
namespace ov::ats {
using nlohmann::json;
namespace {
fs::path funPath() { return atsDataDir() / "fun.json"; }
int64_t funToday() { return atsLocalDay(atsSecToMs(atsUnixNow())); }

int64_t funInt(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// A small whole number of a stored key or value in [0, max]; -1 otherwise.
int funSmall(const json& v, int max) {
  // Callers use the result as an index or map key, so anything out of range becomes -1 and is
  // dropped by them.
  if (!v.is_number_integer()) return -1;
  int64_t n = v.get<int64_t>();
  return n >= 0 && n <= max ? int(n) : -1;
}
int funSmallKey(const std::string& k, int max) {
  auto n = atsDecimal(k);
  // Comparing with the number's own text rejects spellings such as "03", so two keys can't stand
  // for one question.
  return n && *n >= 0 && *n <= max && k == std::to_string(*n) ? int(*n) : -1;
}

json funBadges(const atsFunData& d) { return atsTriviaBadges(d); }
// Counters read from a file may hold anything: they stop at the top instead of wrapping.
void funBump(int64_t& n) {
  if (n < INT64_MAX) ++n;
}
}  // namespace

uint32_t atsDayPick(int64_t day, std::string_view label, uint32_t n) {
  if (n == 0) return 0;
  // The hashed text is the label, a colon and the day, such as "joke:100". Changing its form or
  // the hash changes the picks of every day, including a quiz already half answered.
  std::string text = std::string(label) + ":" + std::to_string(day);
  return fnv1a32(text) % n;
}

// The bank's answer 0 is the right one, so this looks for where the shuffle put it: order {2, 0,
// 3, 1} gives 1.
int atsTQDay::right() const {
  for (int k = 0; k < 4; ++k)
    if (order[size_t(k)] == 0) return k;
  return 0;
}

std::vector<atsTQDay> atsTriviaDay(int64_t day) {
  std::vector<atsTQDay> out;
  const auto n = uint32_t(atsTriviaBank().size());
  // A repeated question is skipped and the next j tried under a new label; the cap of 50 tries
  // keeps a small bank from looping forever.
  for (int j = 0; out.size() < 5 && j < 50; ++j) {
    int c = int(atsDayPick(day, "trivia" + std::to_string(j), n));
    if (std::any_of(out.begin(), out.end(), [c](const atsTQDay& t) { return t.c == c; })) continue;
    atsTQDay t;
    t.c = c;
    // A Fisher-Yates shuffle from the end: k = 3 swaps with one of positions 0 to 3, then k = 2
    // with 0 to 2, then k = 1 with 0 or 1. The label holds both the question and k, so each swap
    // has its own draw.
    for (int k = 3; k >= 1; --k) {
      auto i = atsDayPick(day, "shuf" + std::to_string(c) + "_" + std::to_string(k), uint32_t(k + 1));
      std::swap(t.order[size_t(k)], t.order[i]);
    }
    out.push_back(t);
  }
  return out;
}

std::mutex& atsFunMu() {
  static std::mutex m;
  return m;
}

atsFunData atsFunReadLocked() {
  atsFunData d;
  json j = atsReadDataFile(funPath());
  if (!j.is_object()) return d;
  d.right = funInt(j, "right");
  d.played = funInt(j, "played");
  d.streak = funInt(j, "streak");
  d.best = funInt(j, "best");
  d.lastDay = funInt(j, "lastDay");
  d.perfect = funInt(j, "perfect");
  if (auto a = j.find("answers"); a != j.end() && a->is_object())
    for (const auto& [day, picks] : a->items()) {
      // Damaged entries are skipped one by one, so the rest of the file still counts.
      if (!atsDecimal(day) || !picks.is_object()) continue;
      auto& m = d.answers[day];
      for (const auto& [q, pos] : picks.items())
        if (int qi = funSmallKey(q, 4), pi = funSmall(pos, 3); qi >= 0 && pi >= 0) m[qi] = pi;
    }
  if (auto o = j.find("opened"); o != j.end() && o->is_array())
    for (const json& day : *o)
      if (day.is_number_integer()) d.opened.push_back(day.get<int64_t>());
  return d;
}

void atsFunSaveLocked(const atsFunData& d) {
  json j = json::object();
  if (!d.answers.empty()) {
    // With 62 days stored, the first 2 in key order are left out of the file; the caller's data is
    // unchanged.
    json a = json::object();
    // The text order of the keys decides which days go, as the file's readers expect.
    size_t skip = d.answers.size() > kFunDaysKept ? d.answers.size() - kFunDaysKept : 0;
    for (auto it = std::next(d.answers.begin(), std::ptrdiff_t(skip)); it != d.answers.end(); ++it) {
      json picks = json::object();
      for (auto [q, pos] : it->second) picks[std::to_string(q)] = pos;
      a[it->first] = std::move(picks);
    }
    j["answers"] = std::move(a);
  }
  // Zero counters are left out, as a missing key reads back as 0.
  for (auto [key, v] : {std::pair{"right", d.right}, {"played", d.played}, {"streak", d.streak}, {"best", d.best},
                        {"lastDay", d.lastDay}, {"perfect", d.perfect}})
    if (v != 0) j[key] = v;
  if (!d.opened.empty()) {
    size_t skip = d.opened.size() > kFunOpenedKept ? d.opened.size() - kFunOpenedKept : 0;
    j["opened"] = std::vector<int64_t>(d.opened.begin() + std::ptrdiff_t(skip), d.opened.end());
  }
  try {
    fs::create_directories(atsDataDir());
    writeFileAtomic(funPath(), j.dump());
  } catch (const std::exception&) {
    // Ignored: the reply still tells what was answered.
  }
}

std::vector<std::string> atsTriviaBadges(const atsFunData& d) {
  std::vector<std::string> out;
  // The streak badges look at the best streak, so they stay after the current one breaks.
  for (auto [name, earned] : {std::pair{"First answer", d.played >= 1}, {"Quiz regular", d.played >= 25},
                              {"Trivia trucker", d.right >= 100}, {"3-day streak", d.best >= 3},
                              {"Week streak", d.best >= 7}, {"Month streak", d.best >= 30},
                              {"Perfect day", d.perfect >= 1}, {"10 perfect days", d.perfect >= 10}})
    if (earned) out.emplace_back(name);
  return out;
}

json atsTriviaReq() {
  int64_t today = funToday();
  atsFunData d;
  {
    std::scoped_lock l(atsFunMu());
    d = atsFunReadLocked();
  }
  // This may add an empty entry for today, but to a local copy that is never saved.
  const auto& picks = d.answers[std::to_string(today)];
  json qs = json::array();
  auto day = atsTriviaDay(today);
  for (size_t q = 0; q < day.size(); ++q) {
    const auto& e = atsTriviaBank()[size_t(day[q].c)];
    json answers = json::array();
    for (int k : day[q].order) answers.push_back(e.a[size_t(k)]);
    json row = {{"q", q}, {"text", e.q}, {"answers", std::move(answers)}};
    // The right position is sent just for questions already answered, so the reply doesn't give
    // away the others.
    if (auto it = picks.find(int(q)); it != picks.end()) {
      row["picked"] = it->second;
      row["right"] = day[q].right();
    }
    qs.push_back(std::move(row));
  }
  return {{"day", today},     {"questions", std::move(qs)}, {"streak", d.streak}, {"best", d.best},
          {"right", d.right}, {"played", d.played},         {"badges", funBadges(d)}};
}

json atsTriviaAnswerReq(const std::vector<bridge::Field>& f) {
  int64_t today = funToday();
  // The phone may still show yesterday's quiz after midnight, and its positions would be wrong for
  // today's questions. A blank day is taken as today.
  if (std::string day = trimSpace(atsArg(f, "day")); !day.empty() && day != std::to_string(today))
    throw Error("that quiz is over - here's today's");
  int64_t q = atsArgInt(f, "q", -1, -1, 4), a = atsArgInt(f, "a", -1, -1, 3);
  auto questions = atsTriviaDay(today);
  if (q < 0 || a < 0 || size_t(q) >= questions.size()) throw Error("pick an answer");
  int r = questions[size_t(q)].right();
  std::scoped_lock l(atsFunMu());
  atsFunData d = atsFunReadLocked();
  auto& picks = d.answers[std::to_string(today)];
  // The first answer is final: a repeat is judged by the stored pick, not the new one, and changes
  // no counter.
  if (auto it = picks.find(int(q)); it != picks.end())
    return {{"correct", it->second == r}, {"right", r},           {"already", true},
            {"streak", d.streak},         {"badges", funBadges(d)}};
  picks[int(q)] = int(a);
  funBump(d.played);
  if (a == r) funBump(d.right);
  // The streak moves when the fifth answer completes the day, not at the first. With lastDay 99
  // and today 100, a streak of 4 becomes 5; with lastDay 97 it restarts at 1. The INT64_MAX test
  // keeps lastDay + 1 from overflowing on a value read from the file.
  if (picks.size() == 5) {
    if (d.lastDay < INT64_MAX && today == d.lastDay + 1) funBump(d.streak);
    else if (today != d.lastDay)
      d.streak = 1;
    d.lastDay = today;
    d.best = std::max(d.best, d.streak);
    // A perfect day needs all the day's questions right, so one wrong or missing pick clears the
    // flag.
    bool all = true;
    for (size_t i = 0; i < questions.size(); ++i)
      if (auto it = picks.find(int(i)); it == picks.end() || it->second != questions[i].right()) all = false;
    if (all) funBump(d.perfect);
  }
  atsFunSaveLocked(d);
  return {{"correct", a == r}, {"right", r}, {"streak", d.streak}, {"best", d.best}, {"badges", funBadges(d)}};
}

json atsStreakReq() {
  int64_t today = funToday();
  std::scoped_lock l(atsFunMu());
  atsFunData d = atsFunReadLocked();
  // Comparing the last entry is enough because days are appended as they come; opening again on
  // the same day writes nothing.
  if (d.opened.empty() || d.opened.back() != today) {
    d.opened.push_back(today);
    atsFunSaveLocked(d);
  }
  int64_t run = 0, best = 0;
  for (size_t i = 0; i < d.opened.size(); ++i) {
    // Days 10, 11 and 13 give runs of 1, 2 and 1. Today is the last entry, so the run left after
    // the loop is the current streak, here 1, and best is 2.
    run = i > 0 && d.opened[i - 1] < INT64_MAX && d.opened[i] == d.opened[i - 1] + 1 ? run + 1 : 1;
    best = std::max(best, run);
  }
  return {{"streak", run}, {"best", best}, {"days", d.opened.size()}, {"trivia", funBadges(d)}};
}

json atsJokeReq() {
  int64_t today = funToday();
  return {{"day", today}, {"text", atsJokes()[atsDayPick(today, "joke", uint32_t(atsJokes().size()))]}};
}

json atsScratchReq() {
  json r = atsXHubJSON("POST", "/api/beam/scratch", json::object());
  // A field the Hub leaves out is passed on as null, so both keys are present in the reply.
  return {{"won", r.contains("won") ? r["won"] : json()},
          {"cash", r.contains("cash") ? r["cash"] : json()},
          {"currency", "OV Cash"},
          {"note", "OV Cash is Ostrevane game money (it's also BeamNG's). Never real money, and it can't change your "
                   "ATS money."}};
}
}  // namespace ov::ats
