/*
 * Finds the web page to show for a mod and opens it in the browser. worldModPageURL asks the Hub
 * first and falls back to a search address on the mod site. The same Hub answer also fills gModDl,
 * so handleWorldModPage has to get the address before it asks worldModHasDownload.
 */
#include "world/online/mod_page.h"
#include <map>
#include <mutex>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "world/bus_handlers.h"
#include "world/online/hub_call.h"
#include "world/online/online_hooks.h"
namespace ov::world {
namespace {
constexpr const char* kModSearchBase = "https://www.farming-simulator.com/mods.php?title=fs2025&filter=latest&searchMod=";

std::mutex gModDlMu;
std::map<std::string, bool> gModDl;  // lower-cased name -> acceptable download

std::string modPageText(const json& a, std::string_view key) {
  auto it = a.find(key);
  return it != a.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::string modSearchTerm(const std::string& name, const std::string& title) {
  // A title that isn't blank wins. Otherwise the prefix goes and underscores become blanks:
  // "FS25_Big_Tractor" gives "Big Tractor".
  if (std::string t = trimSpace(title); !t.empty()) return t;
  std::string_view n = name;
  if (n.substr(0, 5) == "FS25_") n.remove_prefix(5);
  if (n.substr(0, 5) == "fs25_") n.remove_prefix(5);
  std::string out(n);
  for (char& ch : out)
    if (ch == '_') ch = ' ';
  return out;
}
}  // namespace

bool worldModURLOk(std::string_view address) {
  if (address.empty() || address.size() > 300 || address.substr(0, 8) != "https://") return false;
  return address.find_first_of(" \"<>\r\n") == std::string_view::npos;
}

std::string worldModPageURL(const std::string& name, const std::string& title, const shell::Config& settings) {
  // Without a Hub or a name no call is made, and the download record isn't touched.
  if (!hub::hubURL(settings).empty() && !name.empty()) {
    try {
      HubAnswer a = worldHubCall("GET", "/api/world/modpage?name=" + http::queryEscape(name), std::nullopt, settings);
      if (a.status == 200) {
        {
          std::lock_guard lk(gModDlMu);
          // Recorded even if the page address is then refused. A failed call or another status
          // leaves the earlier record as it was.
          gModDl[lowerText(name)] = worldModURLOk(modPageText(a.obj, "download"));
        }
        if (std::string url = modPageText(a.obj, "url"); worldModURLOk(url)) return url;
      }
    } catch (const std::exception&) {
      // the search address serves instead
    }
  }
  return kModSearchBase + http::queryEscape(modSearchTerm(name, title));
}

bool worldModHasDownload(const std::string& name) {
  std::lock_guard lk(gModDlMu);
  auto it = gModDl.find(lowerText(name));
  // A mod the Hub was never asked about counts as having no download.
  return it != gModDl.end() && it->second;
}

void resetWorldModPages() {
  std::lock_guard lk(gModDlMu);
  gModDl.clear();
}

void handleWorldModPage(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  std::string name = clip(req.get("name"), 80), title = clip(req.get("title"), 80);
  if (name.empty() && title.empty()) throw Error("which mod?");
  std::string url = worldModPageURL(name, title, settings);
  onlineHooks().openBrowser(url);
  reply.add("url", url);
  if (worldModHasDownload(name)) reply.add("dl", "1");
}
}  // namespace ov::world
