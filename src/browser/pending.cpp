// Operations of the in-game browser that wait for the engine's own pages.
#include <string>
#include "browser/engine.h"
#include "browser/sites.h"
namespace ov::browser {
namespace {
std::string tvHomeEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

// A plain page of the tiles and a search form until the TV home page lands.
std::string fwTVHomeHTML(const std::vector<fwSite>& sites, const fwTVHomeOpts& opts) {
  const std::string ev = "https://" + std::string(kTVEventHost) + "/ev";
  std::string html = "<!doctype html><meta charset=utf-8><title>OV TV</title><body style=\"background:#111;color:#eee;"
                     "font-family:sans-serif\"><h1 style=\"color:" + tvHomeEscape(opts.Accent) + "\">OV TV</h1>";
  html += "<form action=\"" + ev + "\"><input type=hidden name=k value=search><input name=v><button>Search</button></form><div>";
  for (const auto& s : sites) {
    if (!s.Hidden.empty()) continue;
    html += "<a style=\"display:inline-block;margin:8px;padding:16px;background:" + tvHomeEscape(s.Color) +
            ";color:#fff\" href=\"" + ev + "?k=open&amp;v=" + tvHomeEscape(s.ID) + "\">" + tvHomeEscape(s.Name) + "</a>";
  }
  html += "</div></body>";
  return html;
}
}  // namespace ov::browser
