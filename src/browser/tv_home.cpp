// The home page of an in-game TV: a side bar of pages and rows of cards and app tiles,
// moved through with the TV remote's arrows, Enter and Back. Every choice on it is an
// event address that the TV's view cancels and hands to the TV as an event; the page's
// script only moves the focus.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "base/http.h"
#include "browser/engine.h"
#include "browser/input.h"
#include "browser/sites.h"
#include "browser/live_tv.h"
namespace ov::browser {
namespace {

// The app ids the rows look for, in the order they are shown.
constexpr std::string_view kFeatured[] = {"ovtube", "flix", "livetv", "stream", "movies", "freetv"};
// An id in these lists is only a wish: pick() skips those that are hidden or absent from the site
// list. The lists overlap on purpose of display, so livetv can appear in several rows of one page.
constexpr std::string_view kFreeToWatch[] = {"livetv", "freetv",  "classics", "kids",     "newstv",
                                             "docs",   "comedy",  "cooking",  "outdoors", "concerts"};
constexpr std::string_view kLiveChannels[] = {"livetv", "freetv", "newstv", "sports", "livestreams", "scanner"};
constexpr std::string_view kFreeTVSites[] = {"livetv", "freetv", "newstv", "sports", "livestreams", "classics",
                                             "kids",   "docs",   "comedy", "cooking", "scanner"};

// Both parts are query-escaped, so an ampersand or equals sign in a value cannot start another
// parameter. evURL("set", "sc1") ends in /ev?k=set&v=sc1. The result still holds a bare ampersand,
// so callers pass it through fwHTMLEscape before putting it in an href.
std::string evURL(std::string_view kind, std::string_view value) {
  return "https://" + std::string(kTVEventHost) + "/ev?k=" + http::queryEscape(kind) + "&v=" + http::queryEscape(value);
}

// The outline drawings, each in a 24 x 24 box.
std::string svg(std::string_view body) {
  // The body goes in unescaped, so pass only fixed drawing markup, never text from a site or the
  // options. The stroke uses currentColor and so follows the text colour of the element around it.
  return "<svg viewBox=\"0 0 24 24\" width=\"24\" height=\"24\" fill=\"none\" stroke=\"currentColor\" "
         "stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" +
         std::string(body) + "</svg>";
}

// Builds the page bodies from one filtered view of the sites. It keeps a reference to the options
// and pointers into the caller's site vector, so both must outlive it and the vector must not
// change meanwhile; fwTVHomeHTML creates and drops it within one call.
struct Home {
  const fwTVHomeOpts& o;
  std::vector<const fwSite*> visible;  // in the list's order
  // The transparent std::less<> lets app() look up a string_view without building a string.
  std::map<std::string, const fwSite*, std::less<>> byID;

  Home(const std::vector<fwSite>& sites, const fwTVHomeOpts& opts) : o(opts) {
    for (const auto& s : sites) {
      // The one place where hidden sites and sites without an Open value are dropped. Recent apps,
      // fixed rows and shortcuts all resolve through what is kept here, so none of them can bring
      // such a site back.
      if (!s.Hidden.empty() || s.Open.empty()) continue;
      visible.push_back(&s);
      // emplace keeps the first site when two share an id; both still stand in visible.
      byID.emplace(s.ID, &s);
    }
  }
  const fwSite* app(std::string_view id) const {
    auto it = byID.find(id);
    return it == byID.end() ? nullptr : it->second;
  }
  static bool isBrowser(const fwSite& s) { return s.Kind == "browser" || s.ID == "browser"; }
  // Keeps the order of the site list. The browser is left out whatever its folder, because
  // homePage() places it separately and only when parental controls are off.
  std::vector<const fwSite*> inFolder(std::string_view folder) const {
    std::vector<const fwSite*> out;
    for (auto* s : visible)
      if (s->Folder == folder && !isBrowser(*s)) out.push_back(s);
    return out;
  }
  // The result follows the order of the ids, not of the site list. max counts the apps found and
  // not the ids tried: with kFeatured and a limit of 5, the sixth id, freetv, is shown only when
  // one of the first five is missing.
  template <class Ids>
  std::vector<const fwSite*> pick(const Ids& ids, size_t max = SIZE_MAX) const {
    std::vector<const fwSite*> out;
    std::set<std::string_view> seen;
    for (std::string_view id : ids) {
      if (out.size() >= max) break;
      // The set holds views of the ids stored in the sites, which stay valid because the site
      // vector outlives this call.
      if (auto* s = app(id); s && seen.insert(s->ID).second) out.push_back(s);
    }
    return out;
  }

  // The f class is what the script collects as focusable items, and the --c property carries the
  // site's colour to the style sheet. Name, colour, tag and address are escaped; the icon name
  // needs no escaping, since fwTVGlyph uses it only to choose among fixed drawings.
  static std::string card(const fwSite& s, bool big, std::string_view tag) {
    std::string h = "<a class=\"f card" + std::string(big ? " big" : "") + "\" href=\"" +
                    fwHTMLEscape(evURL("open", s.ID)) + "\" style=\"--c:" + fwHTMLEscape(s.Color) +
                    "\"><div class=\"art\">" + fwTVGlyph(s.Icon) + "</div><div class=\"lbl\"><b>" +
                    fwHTMLEscape(s.Name) + "</b>";
    if (!tag.empty()) h += "<i>" + fwHTMLEscape(tag) + "</i>";
    return h + "</div></a>";
  }
  static std::string tile(const fwSite& s) {
    return "<a class=\"f app\" href=\"" + fwHTMLEscape(evURL("open", s.ID)) + "\"><div class=\"dot\" style=\"--c:" +
           fwHTMLEscape(s.Color) + "\">" + fwTVGlyph(s.Icon) + "</div><span>" + fwHTMLEscape(s.Name) + "</span></a>";
  }
  // No content means no heading either, so a row whose apps are all missing vanishes from the
  // page. inner must be finished markup, while the title is escaped here. strip adds a class, such
  // as wrap for a row that may break into several lines.
  static std::string row(std::string_view title, const std::string& inner, std::string_view strip = "") {
    if (inner.empty()) return "";
    return "<section class=\"row\"><h2>" + fwHTMLEscape(title) + "</h2><div class=\"strip" +
           (strip.empty() ? std::string() : " " + std::string(strip)) + "\">" + inner + "</div></section>";
  }
  static std::string cards(const std::vector<const fwSite*>& list, bool big, std::string_view tag) {
    std::string h;
    for (auto* s : list) h += card(*s, big, tag);
    return h;
  }
  static std::string tiles(const std::vector<const fwSite*>& list) {
    std::string h;
    for (auto* s : list) h += tile(*s);
    return h;
  }
  // A row of a list page; an empty event makes an item that opens nothing.
  static std::string item(std::string_view title, std::string_view help, std::string_view value,
                          std::string_view setting = "") {
    // A bare # is the mark the script checks: Enter does nothing on such a link and its click is
    // cancelled, yet it can still take the focus because it has the f class.
    std::string h = "<a class=\"f item\" href=\"" + (setting.empty() ? std::string("#") : fwHTMLEscape(evURL("set", setting))) +
                    "\"><div><b>" + fwHTMLEscape(title) + "</b>";
    if (!help.empty()) h += "<small>" + fwHTMLEscape(help) + "</small>";
    h += "</div>";
    if (!value.empty()) h += "<span class=\"val\">" + fwHTMLEscape(value) + "</span>";
    return h + "</a>";
  }
  // The heading is escaped but items is inserted as it stands, so it has to be built with item().
  static std::string listPage(std::string_view heading, const std::string& items) {
    return "<h1>" + fwHTMLEscape(heading) + "</h1><div class=\"list\">" + items + "</div>";
  }

  // Recent apps keep the order given in the options, and ids that no longer resolve are skipped.
  std::string homePage() const {
    std::vector<const fwSite*> recent;
    for (const auto& id : o.Recent)
      if (auto* s = app(id)) recent.push_back(s);
    std::vector<const fwSite*> mine;
    // The first browser entry leads My apps, and the break keeps a second one out. With parental
    // controls on the row holds only the apps of the watch folder.
    if (!o.Parental)
      for (auto* s : visible)
        if (isBrowser(*s)) {
          mine.push_back(s);
          break;
        }
    for (auto* s : inFolder("watch")) mine.push_back(s);
    // Rows are joined in screen order, which is also the order in which the script finds items:
    // the first item of the first row that has content gets the focus when nothing else is asked
    // for.
    return row("Continue watching", cards(recent, true, "Recently watched")) + fwLiveTVRow() +
           row("Featured", cards(pick(kFeatured, 5), true, "Installed")) + row("My apps", tiles(mine), "apps") +
           row("Free to watch", cards(pick(kFreeToWatch), false, "Free")) +
           row("Live channels", cards(pick(kLiveChannels), false, "Live")) +
           row("Listen", cards(inFolder("listen"), false, ""));
  }
  std::string livePage() const {
    return fwLiveTVPage() + row("Free TV sites", cards(pick(kFreeTVSites), false, "Free"), "wrap");
  }
  // Watch apps come before listen apps. The browser has no tile here, since inFolder() leaves it
  // out.
  std::string appsPage() const {
    auto all = inFolder("watch");
    for (auto* s : inFolder("listen")) all.push_back(s);
    return row("All apps", tiles(all), "wrap");
  }
  std::string searchPage() const {
    // With parental controls on the form is not written at all, so this page offers no field for
    // an address.
    if (o.Parental) return "<h1>Search</h1><p class=\"note\">Typed addresses are off (Parental controls).</p>";
    // Submitting the form produces the same kind of address as evURL: the hidden field gives
    // k=search and the text field gives v, encoded by the web engine. Inside the field the script
    // leaves Enter alone, so the form's own submission works.
    return "<form class=\"search\" method=\"get\" action=\"" + fwHTMLEscape("https://" + std::string(kTVEventHost) + "/ev") +
           "\"><input type=\"hidden\" name=\"k\" value=\"search\"><input class=\"f\" type=\"text\" name=\"v\" "
           "autocomplete=\"off\" placeholder=\"Search the web or type an address\"></form>"
           "<p class=\"note\">Press OK, then type with your keyboard (or the TV Remote app's Search key) and press "
           "Enter.</p>";
  }
  std::string settingsPage() const {
    std::string vol;
    // A negative volume leaves the text empty, and item() then shows no value at all. Otherwise
    // mute wins over the number: 35 shows as 35%, or as Muted when muted.
    if (o.Vol >= 0) vol = o.Muted ? "Muted" : std::to_string(o.Vol) + "%";
    std::string h = item("Picture", "TV screen or the whole game window", o.Big ? "Full window" : "TV screen", "picture") +
                    item("Sleep timer", "The TV turns itself off", o.Sleep > 0 ? std::to_string(o.Sleep) + " min" : "Off",
                         "sleep") +
                    item("Volume", "The same as the phone's browser volume", vol, "volume") +
                    item("TV name", "", o.Name, "name");
    // Four rows appear however many shortcuts are stored. A missing entry, or one whose app is not
    // visible, shows a dash, and the bounds check must come before the index. Index 0 becomes key
    // 1 and sends the event value sc1.
    for (size_t i = 0; i < 4; ++i) {
      const fwSite* s = i < o.SC.size() ? app(o.SC[i]) : nullptr;
      const std::string n = std::to_string(i + 1);
      h += item("Remote shortcut " + n, "The app on remote key " + n, s ? s->Name : "-", "sc" + n);
    }
    h += item("About", "OV TV, running RIRE 1.0", "");
    return listPage("Settings", h);
  }

  // One side bar entry. The icon is raw drawing markup for svg(), and small picks the compact
  // style.
  struct Nav {
    std::string_view id, name, icon;
    bool small;
  };
  // Each id must match a page element named p- plus that id in fwTVHomeHTML, because the script's
  // show() returns without doing anything when the page is not found. The array order is the order
  // on screen and the order of the arrow keys.
  static constexpr Nav kNav[] = {
      {"search", "Search", "<circle cx=\"11\" cy=\"11\" r=\"6.5\"/><path d=\"M16 16l4.5 4.5\"/>", false},
      {"live", "Live TV", "<rect x=\"3\" y=\"5\" width=\"18\" height=\"12\" rx=\"2\"/><path d=\"M8 21h8M12 17v4\"/>", false},
      {"apps", "Apps",
       "<rect x=\"4\" y=\"4\" width=\"6\" height=\"6\" rx=\"1\"/><rect x=\"14\" y=\"4\" width=\"6\" height=\"6\" rx=\"1\"/>"
       "<rect x=\"4\" y=\"14\" width=\"6\" height=\"6\" rx=\"1\"/><rect x=\"14\" y=\"14\" width=\"6\" height=\"6\" rx=\"1\"/>",
       false},
      {"inputs", "Inputs", "<rect x=\"3\" y=\"6\" width=\"18\" height=\"12\" rx=\"2\"/><path d=\"M8 12h7M12 9l3 3-3 3\"/>",
       false},
      {"home", "Home", "<path d=\"M4 11l8-7 8 7v9h-5v-6H9v6H4z\"/>", false},
      {"devices", "Connected devices", "<rect x=\"7\" y=\"3\" width=\"10\" height=\"18\" rx=\"2\"/><path d=\"M11 18h2\"/>",
       true},
      {"settings", "Settings",
       "<circle cx=\"12\" cy=\"12\" r=\"3\"/><path d=\"M12 3v3M12 18v3M3 12h3M18 12h3M5.6 5.6l2.1 2.1M16.3 16.3l2.1 2.1"
       "M5.6 18.4l2.1-2.1M16.3 7.7l2.1-2.1\"/>",
       true},
      {"parental", "Parental controls", "<path d=\"M12 3l8 3v5c0 5-3.5 8.5-8 10-4.5-1.5-8-5-8-10V6z\"/>", true},
  };

  std::string sideBar() const {
    // The fallback name also guarantees at least one byte, which reading player[0] below depends
    // on.
    const std::string player = o.Player.empty() ? "Farmer" : o.Player;
    // The badge holds the name's first character (a whole UTF-8 sequence), upper-cased.
    size_t len = 1;
    // Plain char may be signed, in which case a lead byte such as 0xC3 would be negative and fail
    // every comparison below.
    const auto lead = static_cast<unsigned char>(player[0]);
    // The tests run from the highest range down, since a four-byte lead is also above the lower
    // limits. A name starting with é has the lead byte 0xC3 and gives 2, so the badge never holds
    // half a character.
    if (lead >= 0xF0) len = 4;
    else if (lead >= 0xE0) len = 3;
    else if (lead >= 0xC0) len = 2;
    // substr stops at the end of the string, so a name that breaks off inside a sequence causes no
    // read past it.
    std::string letter = player.substr(0, len);
    // Only ASCII letters are raised: anna gives A, while é stays as it is.
    if (len == 1 && letter[0] >= 'a' && letter[0] <= 'z') letter[0] = char(letter[0] - 'a' + 'A');
    std::string h = "<nav id=\"side\"><div class=\"who\"><div class=\"badge\">" + fwHTMLEscape(letter) +
                    "</div><div><b>" + fwHTMLEscape(player) + "</b><small>" + fwHTMLEscape(o.Name) +
                    "</small></div></div>";
    for (const auto& n : kNav) {
      // The rule separates the main pages from the small entries, which start with devices.
      if (n.id == "devices") h += "<hr>";
      h += "<a class=\"nav" + std::string(n.small ? " small" : "") + "\" href=\"#\" data-p=\"" + std::string(n.id) +
           "\">" + svg(n.icon) + "<span>" + std::string(n.name) + "</span></a>";
    }
    return h + "<div class=\"foot\">OV TV \xC2\xB7 RIRE 1.0</div></nav>";
  }
};

// The layout is fixed at 1280 by 720 with overflow hidden, so there are no scroll bars and content
// beyond the edge is reached only when the script scrolls the focused item into view. A page is
// invisible until it has the on class. The accent --a comes from fwTVHomeHTML and --c from each
// card or tile.
constexpr std::string_view kStyle =
    "*{box-sizing:border-box}html,body{margin:0;width:1280px;height:720px;overflow:hidden}"
    "body{display:flex;font:16px/1.3 system-ui,sans-serif;color:#f2f4f8;background:#0b0d12}"
    "#side{width:250px;flex:none;display:flex;flex-direction:column;gap:4px;padding:24px 14px;"
    "background:rgba(0,0,0,.35)}"
    ".who{display:flex;gap:12px;align-items:center;margin:0 6px 18px}.who small{display:block;color:#9aa3b2}"
    ".badge{width:44px;height:44px;border-radius:50%;background:var(--a);display:grid;place-items:center;"
    "font-weight:700;font-size:20px}"
    ".nav{display:flex;gap:12px;align-items:center;padding:9px 12px;border-radius:10px;color:#dfe3ea;"
    "text-decoration:none}.nav.small{font-size:14px;padding:6px 12px}.nav.sel{background:rgba(255,255,255,.1)}"
    "#side hr{width:100%;border:0;border-top:1px solid rgba(255,255,255,.15);margin:8px 0}"
    ".foot{margin-top:auto;font-size:12px;color:#7d8696;padding:0 12px}"
    "main{flex:1;overflow:hidden;padding:24px 0 24px 28px;position:relative}"
    ".page{display:none;height:100%;overflow:hidden}.page.on{display:block}"
    "h1{font-size:30px;margin:6px 0 18px}.row{margin-bottom:18px}.row h2{font-size:19px;margin:0 0 10px}"
    ".strip{display:flex;gap:16px;overflow:hidden;padding:6px 6px 8px}.strip.wrap{flex-wrap:wrap}"
    ".card{position:relative;flex:none;width:220px;height:124px;border-radius:14px;background:var(--c);"
    "color:#fff;text-decoration:none;overflow:hidden}.card.big{width:290px;height:163px}"
    ".card .art{position:absolute;right:-10px;top:-10px;opacity:.28}.card .art svg{width:96px;height:96px}"
    ".card .lbl{position:absolute;left:14px;bottom:12px;right:14px}.card b{display:block;font-size:18px}"
    ".card i{display:inline-block;font-style:normal;font-size:12px;color:#111;background:#fff;border-radius:9px;"
    "padding:1px 8px;margin-top:4px}"
    ".app{flex:none;width:112px;text-align:center;color:#e8ebf1;text-decoration:none}"
    ".dot{width:92px;height:92px;margin:0 auto 8px;border-radius:50%;background:var(--c);display:grid;"
    "place-items:center;color:#fff}.dot svg{width:40px;height:40px}"
    ".list{display:flex;flex-direction:column;gap:8px;max-width:860px}"
    ".item{display:flex;align-items:center;justify-content:space-between;padding:14px 18px;border-radius:12px;"
    "background:rgba(255,255,255,.06);color:#f2f4f8;text-decoration:none}"
    ".item small{display:block;color:#9aa3b2;font-size:13px}.val{font-size:20px;color:#fff}"
    ".search input[type=text]{width:860px;font-size:22px;padding:14px 18px;border-radius:12px;border:0;"
    "background:rgba(255,255,255,.1);color:#fff}.note{color:#9aa3b2}"
    ".f:focus,.nav:focus{outline:3px solid var(--a);outline-offset:3px}";

// Focus and keys; the options are set just before it.
constexpr std::string_view kScript =
    "(()=>{const $$=(r,s)=>[...r.querySelectorAll(s)];let cur='home';"
    "const side=()=>$$(document,'#side .nav'),page=id=>document.getElementById('p-'+id),"
    "items=()=>page(cur)?$$(page(cur),'.f'):[],first=id=>page(id)?page(id).querySelector('.f'):null,"
    "entry=id=>side().find(n=>n.dataset.p===id),inSide=e=>!!(e&&e.closest&&e.closest('#side'));"
    "const show=id=>{if(!page(id))return;cur=id;$$(document,'.page').forEach(p=>p.classList.toggle('on',p.id==='p-'+id));"
    "side().forEach(n=>n.classList.toggle('sel',n.dataset.p===id))};"
    "const go=e=>{if(!e)return;e.focus({preventScroll:true});const r=e.closest('.row');"
    "if(r)r.scrollIntoView({block:'nearest'});e.scrollIntoView({block:'nearest',inline:'nearest'})};"
    "const open=id=>{show(id);go(first(id)||entry(id))};"
    "const D={ArrowLeft:[-1,0],ArrowRight:[1,0],ArrowUp:[0,-1],ArrowDown:[0,1]};"
    // The nearest element whose centre lies at least 8 px further that way; sideways
    // distance counts 2.5 times.
    "const near=(from,list,d)=>{const a=from.getBoundingClientRect(),ax=a.left+a.width/2,ay=a.top+a.height/2;"
    "let best=null,score=Infinity;for(const e of list){if(e===from)continue;const b=e.getBoundingClientRect();"
    "const bx=b.left+b.width/2,by=b.top+b.height/2,along=(bx-ax)*d[0]+(by-ay)*d[1];if(along<8)continue;"
    "const s=along+2.5*Math.abs(d[0]?by-ay:bx-ax);if(s<score){score=s;best=e}}return best};"
    "document.addEventListener('keydown',ev=>{const a=document.activeElement,k=ev.key,field=!!a&&a.tagName==='INPUT';"
    "if(field&&!(k==='ArrowUp'||k==='ArrowDown'||k==='Escape'||(k==='Backspace'&&a.value==='')))return;"
    "if(D[k]){ev.preventDefault();if(!a||a===document.body){go(first(cur)||entry(cur));return}"
    "if(inSide(a)){if(k==='ArrowRight'){go(first(cur));return}go(near(a,side(),D[k]));return}"
    "const n=near(a,items(),D[k]);if(n)go(n);else if(k==='ArrowLeft')go(entry(cur));return}"
    "if(k==='Enter'){ev.preventDefault();if(inSide(a)){open(a.dataset.p);return}"
    "if(a&&a.tagName==='A'&&a.getAttribute('href')!=='#')location.href=a.href;return}"
    "if(k==='Backspace'||k==='Escape'){ev.preventDefault();if(inSide(a)){show('home');go(entry('home'))}"
    "else go(entry(cur))}});"
    "side().forEach(n=>n.addEventListener('click',ev=>{ev.preventDefault();show(n.dataset.p);go(n)}));"
    "$$(document,'a.item[href=\"#\"]').forEach(n=>n.addEventListener('click',ev=>ev.preventDefault()));"
    "show(START);let t=null;if(FOCUS)t=items().find(e=>(e.getAttribute('href')||'').includes('v='+FOCUS));"
    "go(t||first(cur)||entry(cur))})();";

// A text as a script literal that cannot end the script element.
std::string scriptText(std::string_view s) {
  std::string j = fwJSONText(s), out;
  for (char c : j) {
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out;
}
}  // namespace

// Works byte by byte; the bytes of longer UTF-8 characters match no case and pass unchanged. Both
// quote characters are covered, so the result fits in attributes as well as in text. Apply it
// exactly once: a second pass would turn &amp; into &amp;amp;.
std::string fwHTMLEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
  return out;
}

// Picks a drawing by looking for a word anywhere in the icon name, ignoring ASCII case: uiL_globe
// contains globe and gets the globe. The result is always fixed markup, so callers insert it
// without escaping.
std::string fwTVGlyph(std::string_view name) {
  std::string n(name);
  // Adding 32 maps an ASCII capital to its small letter, as G (71) to g (103), independent of the
  // locale.
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  auto has = [&](std::string_view k) { return n.find(k) != std::string::npos; };
  // The first match wins, so the order of these tests matters when a name contains several of the
  // words.
  if (has("music")) return svg("<path d=\"M9 18V5l11-2v13\"/><circle cx=\"6.5\" cy=\"18\" r=\"2.5\"/><circle cx=\"17.5\" cy=\"16\" r=\"2.5\"/>");
  if (has("radio"))
    return svg("<rect x=\"3\" y=\"9\" width=\"18\" height=\"11\" rx=\"2\"/><path d=\"M7 9l10-5\"/><circle cx=\"15.5\" "
               "cy=\"14.5\" r=\"2.5\"/><path d=\"M6.5 13h3M6.5 16h3\"/>");
  if (has("globe") || has("map"))
    return svg("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M3 12h18M12 3c3 3.2 3 14.8 0 18M12 3c-3 3.2-3 14.8 0 18\"/>");
  if (has("star")) return svg("<path d=\"M12 3l2.8 5.8 6.2.9-4.5 4.4 1.1 6.2L12 17.4l-5.6 2.9 1.1-6.2L3 9.7l6.2-.9z\"/>");
  if (has("heart")) return svg("<path d=\"M12 20s-7.5-4.6-9-9.5A4.8 4.8 0 0 1 12 7a4.8 4.8 0 0 1 9 3.5C19.5 15.4 12 20 12 20z\"/>");
  if (has("news"))
    return svg("<rect x=\"4\" y=\"3\" width=\"16\" height=\"18\" rx=\"2\"/><path d=\"M8 7.5h8M8 11.5h8M8 15.5h5\"/>");
  if (has("trophy"))
    return svg("<path d=\"M8 4h8v5a4 4 0 0 1-8 0z\"/><path d=\"M8 6H5a3 3 0 0 0 3.5 4M16 6h3a3 3 0 0 1-3.5 4M12 13v4M8 "
               "21h8M9.5 17h5\"/>");
  if (has("video") || has("reels"))
    return svg("<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"2\"/><path d=\"M7.5 4v16M16.5 4v16M3 8h4.5M3 "
               "12h4.5M3 16h4.5M16.5 8H21M16.5 12H21M16.5 16H21\"/>");
  // Tested after the more specific words: a name like newstv has already become a newspaper and
  // does not reach this line.
  if (has("tv")) return svg("<rect x=\"3\" y=\"5\" width=\"18\" height=\"12\" rx=\"2\"/><path d=\"M8 21h8M12 17v4\"/>");
  // The fallback for names without a known word, empty ones included, is a play mark in a circle.
  return svg("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M10 8.5l5.5 3.5-5.5 3.5z\" fill=\"currentColor\"/>");
}

// Puts all eight pages into one document, so moving between them only switches classes and loads
// nothing. Only an event address leaves the document, and the TV acts on that. A changed option or
// site list therefore shows only after the page is built again.
std::string fwTVHomeHTML(const std::vector<fwSite>& sites, const fwTVHomeOpts& opts) {
  const Home h(sites, opts);
  // The accent is used twice, once with 40 appended as an alpha byte for the gradient. It
  // therefore has to be a six-digit hex colour: #0091FF becomes #0091FF40, about a quarter opaque
  // (64 of 255).
  const std::string accent = fwHTMLEscape(opts.Accent);
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>OV TV</title><style>:root{--a:" + accent +
                     "}body{background:linear-gradient(160deg," + accent + "40,#0b0d12 42%)}" + std::string(kStyle) +
                     "</style></head><body>" + h.sideBar() + "<main>";
  // The ids from here on are p- plus a side bar id, and no page has the on class yet; the script
  // sets it when it starts.
  html += "<div class=\"page\" id=\"p-home\">" + h.homePage() + "</div>";
  html += "<div class=\"page\" id=\"p-live\">" + h.livePage() + "</div>";
  html += "<div class=\"page\" id=\"p-apps\">" + h.appsPage() + "</div>";
  html += "<div class=\"page\" id=\"p-search\">" + h.searchPage() + "</div>";
  // Both entries are information only. Without a setting name they get a bare # address and send
  // no event.
  html += "<div class=\"page\" id=\"p-inputs\">" +
          Home::listPage("Inputs", Home::item("Web", "Real web pages from Ostrevane Vorn's browser on this PC", "On") +
                                       Home::item("Phone screen",
                                                  "Not possible in FS25: a mod can't show one screen inside another.", "")) +
          "</div>";
  html += "<div class=\"page\" id=\"p-devices\">" +
          Home::listPage("Connected devices",
                         Home::item("Remote", "On screen while you watch (R or View on a controller)", "") +
                             Home::item("TV Remote app", "On your OV phone: pick this TV and use the phone as a remote", "") +
                             Home::item("Ostrevane Vorn", "Running on this PC", "On")) +
          "</div>";
  html += "<div class=\"page\" id=\"p-settings\">" + h.settingsPage() + "</div>";
  // The row shows the present value and sends the event value parental; nothing on the page flips
  // the switch itself.
  html += "<div class=\"page\" id=\"p-parental\">" +
          Home::listPage("Parental controls", Home::item("Allowed sites only",
                                                         "On: only the apps on the home screen (no typed addresses)",
                                                         opts.Parental ? "On" : "Off", "parental")) +
          "</div>";
  // The script comes last because it looks up the pages and side bar entries as soon as it runs,
  // and the two constants must precede it because it reads them at once. FOCUS is searched for as
  // v= plus the text in the addresses of the start page: livetv takes the first card that opens
  // livetv. Without a match the first item gets the focus, or the side bar entry when the page has
  // no items.
  html += "</main><script>const START=" + scriptText(opts.Page) + ",FOCUS=" + scriptText(opts.Focus) + ";" +
          std::string(kScript) + "</script></body></html>";
  return html;
}
}  // namespace ov::browser
