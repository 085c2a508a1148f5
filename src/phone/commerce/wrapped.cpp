// The yearly recap of the farm: a deck of cards the Hub prepares, opening on its date.
#include <string>
#include "base/error.h"
#include "base/text.h"
#include "hub/social_records.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/live_map.h"
#include "phone/commerce/text_rules.h"
namespace ov::phone::commerce {
namespace {
// The first cap limits the cards taken from the answer, the second the list rows kept on one card;
// what lies beyond them is dropped without an error.
constexpr size_t kWrapCards = 12, kWrapRows = 6;
constexpr int64_t kWrapDayMs = 86400000;

std::string wrapClean(const std::string& s, size_t n) { return clip(hub::cleanPlayText(s), n); }

// Packs a card's list into one field, such as "Corn: 12|Wheat: 7". A bar inside a row becomes a
// slash, since the bar is what separates rows: label "A|B" with value "3" gives "A/B: 3".
std::string wrapList(const json& card) {
  std::string out;
  size_t i = 0;
  for (const auto& row : jList(card, "list")) {
    if (i++ >= kWrapRows) break;
    std::string r = wrapClean(jText(row, "label"), 40) + ": " + wrapClean(jText(row, "value"), 30);
    for (char& ch : r)
      if (ch == '|') ch = '/';
    if (i > 1) out += "|";
    out += r;
  }
  return out;
}
}  // namespace

// The year is rebuilt from the parsed number, so the caller's own text does not reach the query.
std::string wrappedPath(std::string_view year) {
  std::string y = trimSpace(year);
  if (y.empty()) return "/api/wrapped";
  int64_t v = 0;
  if (!parseInt(y, v) || v < 2026 || v > 2100) throw Error("bad year");
  return "/api/wrapped?year=" + std::to_string(v);
}

std::vector<bridge::Field> wrappedFields(const json& a, int64_t nowMs) {
  const bool open = jBool(a, "open");
  std::vector<bridge::Field> out = {bridge::fB("open", open), bridge::fI("year", jInt(a, "year")),
                                    {"note", clip(dropControlChars(jText(a, "note")), 240)}};
  const int64_t opens = jInt(a, "opens");
  if (!open && opens > 0) {
    // Rounds up to whole days, so 1 ms left gives (1 + 86399999) / 86400000 = 1. The 128-bit type
    // keeps the subtraction from overflowing on extreme times, and a date already past gives 0.
    __int128 days = (__int128(hubTimeMs(opens)) - nowMs + (kWrapDayMs - 1)) / kWrapDayMs;
    out.push_back(bridge::fI("opens", days < 0 ? 0 : int64_t(days)));
  }
  size_t n = 0;
  for (const auto& c : jList(a, "cards")) {
    if (n >= kWrapCards) break;
    std::string p = "c" + std::to_string(n++) + "_";
    appendFields(out, {{p + "k", wrapClean(jText(c, "key"), 20)},
                       {p + "t", wrapClean(jText(c, "title"), 60)},
                       {p + "b", wrapClean(jText(c, "big"), 40)},
                       {p + "u", wrapClean(jText(c, "unit"), 60)},
                       {p + "s", clip(dropControlChars(jText(c, "sub")), 160)},
                       {p + "l", wrapList(c)}});
  }
  out.push_back(bridge::fI("n", int64_t(n)));
  return out;
}
}  // namespace ov::phone::commerce
