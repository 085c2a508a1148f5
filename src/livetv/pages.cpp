/*
 * Serves Live TV's pages, scripts and API under an address that contains a random token made anew
 * for each run. liveTVRoutes registers the handlers, and ltvServe checks the address, sets the
 * common headers and hands the rest of the path to a page, an embedded file, the relay or the API.
 * /api/livetv/info tells a client the current root. JSON leaves through ltvJSON and fixed files
 * through ltvStatic, which set different cache rules.
 */
#include "livetv/pages.h"

#include "base/crypto.h"
#include "base/embedded.h"
#include "base/text.h"
#include "browser/engine.h"
#include "livetv/guide.h"
#include "livetv/health.h"
#include "livetv/hooks.h"
#include "livetv/loader.h"
#include "livetv/mine.h"
#include "livetv/services.h"
#include "shell/guards.h"
#include "shell/tables.h"
namespace ov::livetv {
namespace {
// A page that tells the user to open Live TV again: what a stale or foreign address gets.
constexpr std::string_view kLtvRestarted =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Live TV</title><style>"
    "html,body{height:100%;margin:0}body{background:#080a11;color:#fff;font:18px \"Segoe UI\",sans-serif;"
    "display:flex;align-items:center;justify-content:center;text-align:center}</style></head><body>"
    "<p>Live TV was restarted. Open it again from the app.</p></body></html>\n";

}  // namespace

// The TV home page and Live TV's own pages escape their texts the same way.
std::string ltvHTMLEsc(std::string_view s) { return browser::fwHTMLEscape(s); }

namespace {
// JSON with <, > and & written as escapes, so it can sit inside a script element.
std::string ltvSafeJSON(const std::string& dumped) {
  std::string out;
  out.reserve(dumped.size());
  for (char c : dumped) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  return out;
}

bool ltvAccentOK(const std::string& s) {
  // Accepts # and six hexadecimal digits, such as #1a2B3c; the short form #fff is refused. The
  // cast matters because isxdigit is undefined for negative values, which a plain char can have.
  if (s.size() != 7 || s[0] != '#') return false;
  for (size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

void ltvServeEmbedded(http::Response& res, std::string_view name, std::string_view type) {
  auto f = embeddedFile(name);
  if (!f) {
    res.text(404, "404 page not found");
    return;
  }
  ltvStatic(res, type, *f);
}
}  // namespace

const std::string& ltvToken() {
  // 16 random bytes give 32 hexadecimal digits. A local static is set once, on the first call,
  // even if several threads arrive together, and the token then stays until the process ends.
  static const std::string t = hexLower(randomBytes(16));
  return t;
}

const std::string& ltvRoot() {
  // 41 characters: 8 for "/livetv/", 32 for the token and the last slash. ltvServe cuts this
  // length off to find the part after it.
  static const std::string r = "/livetv/" + ltvToken() + "/";
  return r;
}

namespace {
void ltvJSONText(http::Response& res, int status, std::string dumped) {
  res.setHeader("Cache-Control", "no-store");
  res.send("application/json", ltvSafeJSON(dumped) + "\n");
  // Set after send, so the caller's status is the one that stands.
  res.status = status;
}
}  // namespace

void ltvJSON(http::Response& res, int status, const json& value) {
  // Bytes that aren't valid UTF-8 become replacement characters; the default handler would throw,
  // and one bad channel name would cost the whole answer.
  ltvJSONText(res, status, value.dump(-1, ' ', false, json::error_handler_t::replace));
}
void ltvJSON(http::Response& res, int status, const ojson& value) {
  ltvJSONText(res, status, value.dump(-1, ' ', false, ojson::error_handler_t::replace));
}

void ltvStatic(http::Response& res, std::string_view contentType, std::string_view bytes) {
  // no-cache lets the browser keep the file but makes it ask again before each use.
  res.setHeader("Cache-Control", "no-cache");
  res.send(contentType, std::string(bytes));
  res.status = 200;
}

void ltvPage(http::Response& res, const http::Request& req, std::string_view name) {
  std::string s = req.queryValue("s");
  // An unknown or missing s counts as a phone. Any non-empty tv value overrides it, so ?s=pc&tv=1
  // gives tv.
  if (s != "tv" && s != "phone" && s != "pc") s = "phone";
  const std::string surface = req.queryValue("tv").empty() ? s : "tv";
  ojson cfg;
  cfg["mode"] = std::string(name);
  cfg["surface"] = surface;
  // A bad accent is left out, not reported. What reaches cfg from the query is thus one of three
  // fixed words or a checked colour.
  if (const std::string accent = req.queryValue("accent"); ltvAccentOK(accent)) cfg["accent"] = accent;
  const std::string title = ltvHTMLEsc(name == "setup" ? "My channels" : "Live TV");
  // The links to app.css and the scripts are relative, so they resolve under the token's root. The
  // cfg element has a JSON type, which a browser doesn't run.
  std::string html =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"referrer\" content=\"no-referrer\"><title>" +
      title +
      "</title><link rel=\"stylesheet\" href=\"app.css\"></head><body>"
      "<script id=\"cfg\" type=\"application/json\">" +
      ltvSafeJSON(cfg.dump()) + "</script>";
  // hls.js must come before app.js, because such scripts run in the order they stand in the page.
  if (name == "play") html += "<script src=\"hls.js\"></script>";
  html += "<script src=\"app.js\"></script></body></html>\n";
  res.setHeader("Cache-Control", "no-store");
  res.send("text/html; charset=utf-8", std::move(html));
  res.status = 200;
}

ojson ltvRow(const ltvChannel& c, const std::set<std::string>& favs) {
  ojson o;
  o["key"] = c.Key;
  o["name"] = c.Name;
  o["sub"] = ltvSub(c);
  o["grp"] = c.Mine ? std::string("My channels") : ltvCountryName(c.Country);
  o["health"] = ltvHealthOf(c.Key);
  o["fav"] = favs.count(c.Key) > 0;
  if (c.Mine) {
    o["mine"] = true;
    if (!c.Logo.empty()) o["logo"] = c.Logo;
  }
  auto [now, next] = ltvEPGCached(c);
  // Both fields are written as soon as one has a text, so the other may be empty. With neither,
  // the row has no such fields.
  if (!now.empty() || !next.empty()) {
    o["now"] = now;
    o["next"] = next;
  }
  return o;
}

ltvQueryArgs ltvQFrom(const http::Request& req) {
  ltvQueryArgs a =
      ltvQueryFilter(req.queryValue("cat"), req.queryValue("cc"), req.queryValue("q"), req.queryValue("view"));
  // Paging isn't taken from the request here.
  a.off = 0;
  a.limit = 0;
  return a;
}

void ltvServe(const http::Request& req, http::Response& res) {
  const std::string escaped = req.target.substr(0, req.target.find('?'));
  // The 8 is the length of "/livetv/". The min keeps substr from throwing on a shorter target.
  const std::string_view rest = std::string_view(escaped).substr(std::min(escaped.size(), size_t(8)));
  // The path needs the prefix, a slash after the token part, and the approval of ltvLocalURL for
  // the full address. "/livetv/abc" already fails for the missing slash.
  if (escaped.rfind("/livetv/", 0) != 0 || rest.find('/') == std::string_view::npos ||
      !ltvLocalURL("http://" + shell::listenAddr() + escaped)) {
    res.send("text/html; charset=utf-8", std::string(kLtvRestarted));
    res.status = 404;
    return;
  }
  // Set before the choice below, so that every answer from here on carries them, errors included.
  res.setHeader("Referrer-Policy", "no-referrer");
  res.setHeader("Content-Security-Policy", kLtvCSP);
  ltvEnsure();
  // Relies on the test above letting through only addresses under ltvRoot(); with a shorter path
  // substr would throw.
  const std::string_view sub = std::string_view(escaped).substr(ltvRoot().size());
  if (sub == "guide" || sub == "play" || sub == "setup") ltvPage(res, req, sub);
  else if (sub == "app.js") ltvServeEmbedded(res, "livetv/app.js", "text/javascript; charset=utf-8");
  else if (sub == "app.css") ltvServeEmbedded(res, "livetv/app.css", "text/css; charset=utf-8");
  else if (sub == "hls.js") ltvServeEmbedded(res, "hls.min.js", "text/javascript; charset=utf-8");
  else if (sub == "licenses") {
    auto lic = embeddedFile("hls.js.LICENSE.txt");
    ltvStatic(res, "text/plain; charset=utf-8",
              "hls.js (https://github.com/video-dev/hls.js), version 1.5.17\n\n" +
                  std::string(lic ? *lic : std::string_view("Apache License 2.0\n")));
  } else if (sub == "relay") ltvServeRelay(req, res);
  else if (sub.rfind("api/", 0) == 0) {
    // A POST from another origin is answered here, before ltvAPI gets to read its body. The 4
    // drops "api/".
    if (req.method == "POST" && !shell::sameOrigin(req)) ltvJSON(res, 403, json{{"error", "no"}});
    else ltvAPI(req, res, sub.substr(4));
  } else res.text(404, "404 page not found");
}

void liveTVRoutes(http::Mux& mux) {
  (void)ltvToken();  // made before the server listens
  // The API reads its own bodies, after the token and origin tests, up to its 10 MiB.
  http::RouteRule rule;
  rule.streamBody = true;
  mux.handle("/livetv/", ltvServe, rule);
  mux.handle("/livetv_ui.js", [](const http::Request&, http::Response& res) {
    auto f = embeddedFile("livetv_ui.js");
    if (!f) {
      res.text(404, "404 page not found");
      return;
    }
    ltvStatic(res, "application/javascript; charset=utf-8", *f);
  });
  // The root changes with each start, so a client has to ask for it rather than keep an old one.
  mux.handle("/api/livetv/info",
             [](const http::Request&, http::Response& res) { ltvJSON(res, 200, json{{"base", ltvRoot()}}); });
}
}  // namespace ov::livetv
