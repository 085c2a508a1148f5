/*
 * Opens a community video in the browser of the PC that runs the program, on a request from its
 * host. The phone sends only an id; the address comes from the Hub's list and has to pass scSiteOK
 * before openVideoURL gets it.
 */
#include "phone/creators/showcase.h"
#include "base/error.h"
#include "base/url.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/creators/creator_pages.h"
#include "phone/creators/creators_common.h"
#include "shell/open_url.h"
#include "shell/state.h"
namespace ov::phone {
namespace creators {
std::function<void(const std::string&)> openVideoURL = [](const std::string& url) { shell::openBrowser(url); };

std::string scSiteOK(std::string_view url) {
  // The result is the address as znHTTPS returns it, not the text passed in, so callers should use
  // the return value from here on.
  std::string ok = znHTTPS(url);
  URLParts u;
  if (ok.empty() || !parseURL(ok, u)) return "";
  for (std::string_view site : kShowcaseSites)
    if (hostWithin(u.host, site)) return ok;
  return "";
}
}  // namespace creators

void handleShowcase(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace creators;
  // Checked first, so a guest's request ends before the Hub is asked or a browser opens.
  if (!hub::isHostKey(req.get("as"))) throw Error("videos open on the PC running Ostrevane Vorn");
  std::string id = req.get("id");
  // The id may come with or without "sc" in front. A bare "sc" leaves nothing and is then refused
  // as a bad video.
  if (id.rfind("sc", 0) == 0) id.erase(0, 2);
  if (!commerce::isMarketID(id)) throw Error("bad video");
  json a;
  hub::hubDo(settings, "GET", "/api/showcase", hub::NoBody{}, &a);
  for (const auto& item : jList(a, "items")) {
    if (jText(item, "id") != id) continue;
    std::string url = scSiteOK(jText(item, "url"));
    // The search goes on instead of failing, since a later entry with the same id may have an
    // allowed address.
    if (url.empty()) continue;
    try {
      openVideoURL(url);
    } catch (const std::exception&) {
      // the video stays listed; a desktop that can't open it is not the phone's error
    }
    // Also reached when opening threw, so the phone gets the address either way.
    reply.add("url", url);
    shell::logf("opened a community video in the browser");
    return;
  }
  throw Error("that video isn't in the showcase any more");
}
}  // namespace ov::phone
