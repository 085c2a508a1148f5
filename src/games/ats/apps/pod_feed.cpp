/*
 * Turns the body of a podcast feed into a show title, an explicit mark and a list of episodes,
 * newest first. atsPodParse runs a streaming XML reader whose callbacks drive PodReader; that
 * follows the element path, fills one item at a time and turns it into an episode when the item
 * closes. Dates and lengths that can't be read become 0, and atsPodEpJSON leaves such fields out.
 * A body that is no feed gives an error text in the result, not an exception.
 */
#include "games/ats/apps/pod_feed.h"
#include <time.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include "base/error.h"
#include "base/text.h"
#include "base/xml_lenient.h"
#include "games/ats/apps/web_guard.h"
namespace ov::ats {
using nlohmann::json;
namespace {
constexpr size_t kPodFieldCap = 65536;  // text kept of one element (a title, a description)

// Any other text, "no" and an empty one included, counts as not marked.
bool podYes(std::string_view s) {
  std::string t = toLowerASCII(trimSpace(s));
  return t == "yes" || t == "true";
}

// Days since 1970-01-01 of a civil date.
int64_t podDaysFrom(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day comes last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Division rounds toward zero, so years below 0 are shifted first: -1 falls in era -1, as its
  // year 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Days since 1 March. The -3 wraps as unsigned and the sum wraps back, so March gives 0; January
  // gives 10, which is day 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, and the last number makes 1970-01-01 day 0. For 2000-03-01 it
  // is 5 * 146097 - 719468 = 11017.
  return era * 146097 + int64_t(doe) - 719468;
}
bool podLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A reader over the date text.
struct PodDateReader {
  // A view, so the text must outlive the reader.
  std::string_view s;
  size_t at = 0;
  bool lit(char c) {
    if (at < s.size() && s[at] == c) return ++at, true;
    return false;
  }
  bool blanks() {
    size_t from = at;
    while (at < s.size() && s[at] == ' ') at++;
    return at > from;
  }
  // min..max digits.
  bool num(int minD, int maxD, int64_t& out) {
    // Reading stops at maxD digits, so a third digit in a day is left over and makes the following
    // blanks() fail. The position moves even on failure; a caller must then give up this reader,
    // as podDateAs does.
    size_t from = at;
    out = 0;
    while (at < s.size() && int(at - from) < maxD && std::isdigit(static_cast<unsigned char>(s[at]))) out = out * 10 + (s[at++] - '0');
    return int(at - from) >= minD;
  }
  std::string word() {
    size_t from = at;
    while (at < s.size() && std::isalpha(static_cast<unsigned char>(s[at]))) at++;
    return std::string(s.substr(from, at - from));
  }
};

// One layout: dayName (with comma) or not, day of 2 digits or 1-2, numeric zone or a name.
int64_t podDateAs(std::string_view text, bool dayName, bool twoDigitDay, bool numericZone, bool& ok) {
  // Success is told by ok alone, since 0 is also the value of a real moment, the start of 1970.
  ok = false;
  PodDateReader r{text};
  static const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (dayName) {
    std::string w = r.word();
    // The name must be a weekday, in either case, but is not compared with the date.
    if (std::none_of(std::begin(days), std::end(days), [&](const char* d) { return strcasecmp(d, w.c_str()) == 0; })) return 0;
    if (!r.lit(',') || !r.blanks()) return 0;
  }
  int64_t day = 0, year = 0, hh = 0, mm = 0, ss = 0;
  if (!r.num(twoDigitDay ? 2 : 1, 2, day) || !r.blanks()) return 0;
  std::string mon = r.word();
  unsigned month = 0;
  for (unsigned i = 0; i < 12; i++)
    if (strcasecmp(months[i], mon.c_str()) == 0) month = i + 1;
  if (!month || !r.blanks() || !r.num(4, 4, year) || !r.blanks()) return 0;
  if (!r.num(2, 2, hh) || !r.lit(':') || !r.num(2, 2, mm) || !r.lit(':') || !r.num(2, 2, ss) || !r.blanks()) return 0;
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int maxDay = mdays[month - 1] + (month == 2 && podLeap(year) ? 1 : 0);
  // The day is checked against its month, so 29 Feb passes in 2024 and not in 2023. A second of 60
  // is refused.
  if (day < 1 || day > maxDay || hh > 23 || mm > 59 || ss > 59) return 0;
  int64_t local = podDaysFrom(year, month, unsigned(day)) * 86400 + hh * 3600 + mm * 60 + ss;
  if (numericZone) {
    int sign = r.lit('+') ? 1 : r.lit('-') ? -1 : 0;
    int64_t z = 0;
    // Nothing may follow the zone, or the layout does not count as matched.
    if (!sign || !r.num(4, 4, z) || r.at != text.size()) return 0;
    ok = true;
    // The zone is read as one number: +0530 is 530, so 5 hours and 30 minutes, 19800 seconds, are
    // taken off to get UTC. With a minus they are added.
    return local - sign * ((z / 100) * 3600 + (z % 100) * 60);
  }
  std::string zone = r.word();
  if (zone.empty() || r.at != text.size()) return 0;
  ok = true;
  // Fills tzname, which the next line compares with.
  tzset();
  if (zone == tzname[0] || zone == tzname[1]) {
    // A name of the local zone: the time is local.
    struct tm t {};
    t.tm_year = int(year - 1900);
    t.tm_mon = int(month - 1);
    t.tm_mday = int(day);
    t.tm_hour = int(hh);
    t.tm_min = int(mm);
    t.tm_sec = int(ss);
    t.tm_isdst = zone == tzname[1] ? 1 : 0;
    return int64_t(mktime(&t));
  }
  return local;  // any other name counts as UTC
}

// The element path of the reader and the fields it collects.
struct PodReader {
  // The names of the open elements, outermost first. The root may have any name, but the second
  // must be "channel", so items sit at depth 3 and their fields at depth 4.
  std::vector<std::string> path;
  atsPodFeed feed;
  std::string chanTitle, chanExplicit;
  bool inItem = false;
  struct Item {
    std::string title, date, desc, dur, expl, url, type;
    bool enclosure = false;
  } item;
  // Points into this same object, at a channel field or one of item's, so the reader must not be
  // copied or moved during a parse. Null while no field is open.
  std::string* into = nullptr;  // the field whose text is being read
  size_t intoDepth = 0;
  std::vector<atsPodEp> eps;

  void start(const std::string& name, const std::vector<LxAttr>& attrs) {
    path.push_back(name);
    const size_t d = path.size();
    if (d < 3 || path[1] != "channel") return;
    if (d == 3 && name == "item") {
      inItem = true;
      // Starts empty, so an item without a date or text does not inherit the one before.
      item = {};
      return;
    }
    // Markup inside a field, such as a bold word in a description, does not change the target; its
    // text joins the field.
    if (into) return;
    if (d == 3) {
      // Only at depth 3: the title inside a channel's image element is one deeper and does not
      // replace the show's.
      if (name == "title") into = &chanTitle;
      else if (name == "explicit") into = &chanExplicit;
    } else if (d == 4 && inItem) {
      if (name == "title") into = &item.title;
      else if (name == "pubDate") into = &item.date;
      else if (name == "description") into = &item.desc;
      else if (name == "duration") into = &item.dur;
      else if (name == "explicit") into = &item.expl;
      else if (name == "enclosure" && !item.enclosure) {
        // The first enclosure decides, even if it has no address; later ones are ignored. Its data
        // is in the attributes, so no text is collected.
        item.enclosure = true;
        for (const auto& a : attrs) {
          if (a.name == "url") item.url = a.value;
          else if (a.name == "type") item.type = a.value;
        }
      }
    }
    if (into) {
      // A repeated element replaces the earlier text.
      into->clear();
      intoDepth = d;
    }
  }
  void text(std::string_view t) {
    if (into && into->size() < kPodFieldCap) into->append(t.substr(0, kPodFieldCap - into->size()));
  }
  void end() {
    const size_t d = path.size();
    // Only the field's own end closes it; an inner element ends at a greater depth.
    if (into && d == intoDepth) into = nullptr;
    if (d == 3 && inItem && path.back() == "item" && path[1] == "channel") {
      inItem = false;
      // An item without a usable web address, or marked explicit, is dropped here, so it takes no
      // place in the episode limit later.
      if (!item.url.empty() && atsWebURL(item.url) && !podYes(item.expl)) {
        atsPodEp e;
        e.title = clip(cleanText(item.title), 160);
        e.url = item.url;
        e.type = clip(item.type, 40);
        e.text = clip(cleanText(item.desc), 300);
        e.secs = atsDurSecs(item.dur);
        e.date = atsPodDate(item.date);
        eps.push_back(std::move(e));
      }
    }
    // Last, because the checks above need the closing element still on the path.
    path.pop_back();
  }
};
}  // namespace

json atsPodEpJSON(const atsPodEp& e) {
  json o = {{"title", e.title}, {"url", e.url}};
  if (e.date) o["date"] = e.date;
  if (!e.type.empty()) o["type"] = e.type;
  if (e.secs) o["secs"] = e.secs;
  if (!e.text.empty()) o["text"] = e.text;
  if (e.fresh) o["new"] = true;
  return o;
}

int64_t atsDurSecs(std::string_view text) {
  std::string t = trimSpace(text);
  if (t.empty()) return 0;
  int64_t result = 0;
  size_t from = 0;
  for (;;) {
    size_t colon = t.find(':', from);
    std::string part = trimSpace(std::string_view(t).substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    int64_t v = 0;
    if (!parseInt(part, v)) return 0;
    if (result > (INT64_MAX / 61) || result < -(INT64_MAX / 61)) return 0;  // absurd lengths
    // Each part moves the earlier ones up by 60: "1:02:03" gives 1, 62, then 3723, and a plain
    // "90" stays 90 seconds. One unreadable part makes the whole length 0.
    result = result * 60 + v;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return result;
}

int64_t atsPodDate(std::string_view textIn) {
  std::string text = trimSpace(textIn);
  // Tried in order until one fits the whole text. Without a day name only a numeric zone is read,
  // so "5 Mar 2024 10:00:00 GMT" gives 0.
  struct Layout {
    bool dayName, twoDigit, numeric;
  } layouts[] = {{true, true, true}, {true, true, false}, {true, false, true}, {true, false, false}, {false, false, true}};
  for (const auto& l : layouts) {
    bool ok = false;
    int64_t v = podDateAs(text, l.dayName, l.twoDigit, l.numeric, ok);
    if (ok) return v;
  }
  return 0;
}

atsPodFeed atsPodParse(std::string_view body) {
  PodReader r;
  LxStream xml;
  xml.onStart = [&r](const std::string& n, const std::vector<LxAttr>& a) { r.start(n, a); };
  xml.onText = [&r](std::string_view t) { r.text(t); };
  xml.onEnd = [&r](const std::string&) { r.end(); };
  bool sawRoot = false;
  // Copied before onStart is replaced; calling xml.onStart from the new handler would call itself
  // without end.
  auto rootSeen = xml.onStart;
  xml.onStart = [&](const std::string& n, const std::vector<LxAttr>& a) {
    sawRoot = true;
    rootSeen(n, a);
  };
  try {
    xml.feed(body);
    xml.finish();
  } catch (const std::exception&) {
    return {"", false, {}, "that isn't a podcast feed"};
  }
  // Text without a single element may pass the reader without an error, but is still refused. Some
  // other XML gets through as a feed with no episodes.
  if (!sawRoot) return {"", false, {}, "that isn't a podcast feed"};
  atsPodFeed f;
  f.title = clip(cleanText(r.chanTitle), 100);
  f.explicitShow = podYes(r.chanExplicit);
  // Undated episodes have date 0 and sink below the dated ones; equal dates keep the feed's order.
  // Sorting has to come before the cut, or new episodes at the end of a feed would be lost.
  std::stable_sort(r.eps.begin(), r.eps.end(), [](const atsPodEp& a, const atsPodEp& b) { return a.date > b.date; });
  if (r.eps.size() > kPodEpisodes) r.eps.resize(kPodEpisodes);
  f.episodes = std::move(r.eps);
  return f;
}
}  // namespace ov::ats
