/*
 * Builds the HTML of the Live TV row on the TV home page and of the whole Live TV page. Both
 * builders call ltvEnsure first, then ask ltvQuery for channels, turn each one into a card and
 * wrap the cards of a group in a titled row. A card holds no page address: its link goes to the
 * browser's event host with an app id such as "ovtv" or "ovtv_" plus a channel key. Text is
 * escaped where a card or row is put together, so callers pass it raw.
 */
#include "livetv/tv_rows.h"

#include <set>

#include "base/http.h"
#include "base/text.h"
#include "browser/engine.h"
#include "livetv/loader.h"
#include "livetv/pages.h"
#include "livetv/prefs.h"
#include "livetv/services.h"
namespace ov::livetv {
namespace {
constexpr std::string_view kLtvColours[10] = {"#2D6CDF", "#8E4EC6", "#12A594", "#E5484D", "#F76B15",
                                              "#30A46C", "#0091FF", "#D6409F", "#AD7F58", "#3E63DD"};

std::string ltvEventURL(std::string_view appID) {
  return "https://" + std::string(browser::kTVEventHost) + "/ev?k=open&v=" + http::queryEscape(appID);
}

std::string ltvGuideCard(std::string_view subtitle) {
  return ltvHomeCard(ltvEventURL("ovtv"), "Channel guide", subtitle, "tv", true, "#1F6FEB");
}

// Takes the filter by copy, so the caller's arguments keep their own offset and limit; the result
// starts at the first match and is asked for at most n rows.
std::vector<ltvChannelPtr> ltvRowQuery(ltvQueryArgs a, int64_t n) {
  a.off = 0;
  a.limit = n;
  return ltvQuery(a).rows;
}
}  // namespace

// Address, colour, title and subtitle are escaped here. The glyph's markup goes in as fwTVGlyph
// returns it, and an empty subtitle leaves out its element altogether.
std::string ltvHomeCard(std::string_view address, std::string_view title, std::string_view subtitle,
                        std::string_view glyph, bool big, std::string_view colour) {
  std::string s = "<a class=\"";
  s += big ? "f card big" : "f card";
  s += "\" href=\"" + ltvHTMLEsc(address) + "\" style=\"--c:" + ltvHTMLEsc(colour) + "\"><div class=\"art\">";
  s += browser::fwTVGlyph(glyph);
  s += "</div><div class=\"lbl\"><b>" + ltvHTMLEsc(title) + "</b>";
  if (!subtitle.empty()) s += "<i>" + ltvHTMLEsc(subtitle) + "</i>";
  s += "</div></a>";
  return s;
}

// The hash wraps at 32 bits. "AB" gives 65 * 31 + 66 = 2081, so entry 1, "#8E4EC6"; an empty name
// gives entry 0.
std::string_view ltvChanColour(std::string_view name) {
  uint32_t h = 0;
  for (size_t i = 0; i < name.size();) {
    uint32_t cp;
    i += decodeUTF8(name, i, cp);
    // Undecodable input counts as the replacement character, so the sum doesn't depend on the
    // value of kBadRune.
    if (cp == kBadRune) cp = 0xFFFD;
    h = h * 31u + cp;
  }
  return kLtvColours[h % 10];
}

std::string ltvChanCard(const ltvChannel& c, std::string_view subtitle) {
  return ltvHomeCard(ltvEventURL("ovtv_" + c.Key), c.Name, subtitle, "tv", false, ltvChanColour(c.Name));
}

// The cards must be finished HTML, as only the title is escaped. No cards gives an empty string,
// so a caller can append the result without leaving a bare heading.
std::string ltvHomeRowHTML(std::string_view title, const std::vector<std::string>& cards) {
  if (cards.empty()) return "";
  std::string s = "<section class=\"row\"><h2>" + ltvHTMLEsc(title) + "</h2><div class=\"strip\">";
  for (const auto& c : cards) s += c;
  s += "</div></section>";
  return s;
}

std::string fwTVLiveRow() {
  ltvEnsure();
  std::vector<std::string> cards{ltvGuideCard("Live TV")};
  std::set<std::string> shown;
  // The set of keys spans all groups: a channel that is both favorite and recent appears once, as
  // "Favorite". A duplicate doesn't count towards the limit, but it does use up one of the rows
  // queried.
  auto addFrom = [&](const std::vector<ltvChannelPtr>& rows, std::string_view sub, size_t most) {
    size_t added = 0;
    for (const auto& c : rows) {
      if (added == most) break;
      if (!shown.insert(c->Key).second) continue;
      cards.push_back(ltvChanCard(*c, sub));
      ++added;
    }
  };
  ltvQueryArgs fav;
  fav.fav = true;
  addFrom(ltvRowQuery(fav, 6), "Favorite", 6);
  ltvQueryArgs recent;
  recent.recent = true;
  addFrom(ltvRowQuery(recent, 6), "Recent", 6);
  // The guide card counts too, so news and sports fill in when fewer than three channels were
  // found.
  if (cards.size() < 4) {
    ltvQueryArgs news;
    news.cat = "news";
    addFrom(ltvRowQuery(news, 4), "Live", 4);
    ltvQueryArgs sports;
    sports.cat = "sports";
    addFrom(ltvRowQuery(sports, 3), "Live", 3);
  }
  return ltvHomeRowHTML("Live TV", cards);
}

std::string fwTVLivePage() {
  ltvEnsure();
  std::shared_ptr<const std::vector<ltvCat>> cats;
  std::string status;
  size_t free = 0;
  {
    // Everything needed is copied under the lock, which is released before the queries. The shared
    // pointer keeps this category list alive while the rows are built.
    auto& s = ltvS();
    std::scoped_lock l(s.mu);
    cats = s.cats;
    status = s.status;
    free = s.channels ? s.channels->size() : 0;
  }
  std::string guideSub = free > 0                                   ? std::to_string(free) + " free channels"
                         : (status == "loading" || status.empty()) ? "Getting channels..."
                                                                   : "Free channels";
  std::string out = ltvHomeRowHTML(
      "Live TV", {ltvGuideCard(guideSub),
                  ltvHomeCard(ltvEventURL("ovtv_setup"), "My channels", "Your own list", "star", true, "#8E4EC6")});
  auto cardsOf = [](const std::vector<ltvChannelPtr>& rows, std::string_view sub) {
    std::vector<std::string> cards;
    for (const auto& c : rows) cards.push_back(ltvChanCard(*c, sub));
    return cards;
  };
  ltvQueryArgs fav;
  fav.fav = true;
  out += ltvHomeRowHTML("Favorites", cardsOf(ltvRowQuery(fav, 10), "Favorite"));
  ltvQueryArgs recent;
  recent.recent = true;
  out += ltvHomeRowHTML("Recently watched", cardsOf(ltvRowQuery(recent, 10), ""));
  int rows = 0;
  // Only categories that yield a row count towards the four. Unlike the home row, nothing is
  // deduplicated here: a favorite can show again under its category.
  if (cats)
    for (const auto& c : *cats) {
      if (rows == 4) break;
      if (c.Count == 0) continue;
      ltvQueryArgs a;
      a.cat = c.ID;
      auto found = ltvRowQuery(a, 8);
      if (found.empty()) continue;
      out += ltvHomeRowHTML(c.Name, cardsOf(found, ""));
      ++rows;
    }
  return out;
}
}  // namespace ov::livetv
