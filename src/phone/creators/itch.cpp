/*
 * Serves store pages and single items from the Hub's JSON, and opens a listing in the browser. The
 * request is checked first, then one Hub call is made, and its answer is either flattened into
 * reply fields or used for the address to open. Store addresses from the answer pass through
 * itchURLOK, and covers and screenshots go through a picker built for the acting player, whose
 * paths are put in the reply.
 */
#include "phone/creators/itch.h"
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "base/url.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/creators/creator_pages.h"
#include "phone/creators/creators_common.h"
namespace ov::phone {
namespace creators {
namespace {
constexpr size_t kItchItems = 40, kItchShots = 4;
// Screenshots that fail to download are passed over, but only this many are tried, so
// a long list of missing pictures can't hold the request.
constexpr size_t kItchShotsTried = 12;
constexpr std::string_view kItchFolder = "itch";

bool isItchPageKey(std::string_view s) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < 'a' || c > 'z') return false;
  return true;
}

// Digits only, so an id that passes can be put into a query without escaping.
bool isItchItemID(std::string_view s) {
  if (s.empty() || s.size() > 12) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The fields every item carries, in the phone's order.
void itchItemHead(std::vector<bridge::Field>& f, const std::string& p, const json& item) {
  f.push_back({p + "id", jText(item, "id")});
  f.push_back({p + "title", clip(jText(item, "title"), 120)});
  f.push_back({p + "price", clip(jText(item, "price"), 20)});
  f.push_back({p + "short", clip(jText(item, "short"), 220)});
}
}  // namespace

std::string itchURLOK(std::string_view url) {
  std::string t = trimSpace(url);
  URLParts u;
  // The host must be the domain itself or end in a dot and the domain: x.itch.io passes, while
  // evilitch.io and itch.io.evil.org don't.
  if (!parseURL(t, u) || u.scheme != "https" || u.hasUserInfo() || !hostWithin(u.host, kItchDomain)) return "";
  return urlWithLowerScheme(t);
}

void itchOpenURL(bool host, std::string_view url) {
  if (!host) throw Error("only the player at this PC can open links");
  std::string ok = itchURLOK(url);
  if (ok.empty()) throw Error("no link to open");
  try {
    // openPageURL is a replaceable function object, which lets the tests record addresses instead
    // of opening them.
    openPageURL(ok);
  } catch (const std::exception&) {
    // the listing stays; a desktop that can't open it is not the phone's error
  }
}

std::vector<bridge::Field> itchListFields(const std::string& page, const json& a, const hub::Picker& pictures) {
  std::vector<bridge::Field> f;
  f.push_back({"page", page});
  f.push_back({"url", itchURLOK(jText(a, "url"))});
  f.push_back(bridge::fI("fetched", jInt(a, "fetched")));
  size_t n = 0;
  for (const auto& item : jList(a, "items")) {
    if (n >= kItchItems) break;
    // A skipped item uses up neither a number nor one of the 40 places, so the indexes run without
    // gaps up to n.
    if (!isItchItemID(jText(item, "id"))) continue;
    std::string p = "i" + std::to_string(n++) + "_";
    itchItemHead(f, p, item);
    // An item whose address is off the store's domain is kept with an empty url, so it can still
    // be shown but not opened.
    f.push_back({p + "url", itchURLOK(jText(item, "url"))});
    f.push_back({p + "ph", pictures.get(kItchFolder, jText(item, "cover"))});
  }
  f.push_back(bridge::fI("n", int64_t(n)));
  return f;
}

std::vector<bridge::Field> itchItemFields(const json& item, const hub::Picker& pictures) {
  std::vector<bridge::Field> f;
  itchItemHead(f, "", item);
  f.push_back({"desc", clip(jText(item, "desc"), 3000)});
  f.push_back({"url", itchURLOK(jText(item, "url"))});
  f.push_back({"ph", pictures.get(kItchFolder, jText(item, "cover"))});
  size_t sn = 0, looked = 0;
  for (const auto& shot : jList(item, "shots")) {
    // The order matters: once four pictures are found the loop ends without counting another try.
    // If none can be had, looked reaches 12 after twelve tries and the thirteenth entry ends the
    // loop.
    if (sn >= kItchShots || looked++ >= kItchShotsTried) break;
    const std::string& path = pictures.get(kItchFolder, shot.is_string() ? shot.get_ref<const std::string&>() : "");
    // Only a picture that was obtained takes a number. If the first of six fails, the second
    // becomes s0 and the fifth s3.
    if (!path.empty()) f.push_back({"s" + std::to_string(sn++), path});
  }
  f.push_back(bridge::fI("sn", int64_t(sn)));
  return f;
}
}  // namespace creators

void handleItch(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace creators;
  shell::Config acting = actingPlayer(settings, req);
  const std::string as = req.get("as"), page = req.get("page"), id = req.get("id"), &kind = req.Kind;
  const bool host = hub::isHostKey(as);
  // The page is checked before the kind is looked at, so a bad page gives "bad request" even for
  // an unknown kind.
  if (!isItchPageKey(page)) throw Error("bad request");
  const hub::Picker pictures{acting, hub::idFolder(G, as), host};
  const std::string pagePath = "/api/itch?page=" + http::queryEscape(page);
  // The id is checked only when this is called: a list ignores it, while an item request with a
  // bad id throws before the Hub is asked.
  auto itemPath = [&] {
    if (!isItchItemID(id)) throw Error("bad request");
    return "/api/itch/item?page=" + http::queryEscape(page) + "&id=" + id;
  };
  json a;
  if (kind == "itchList") {
    hub::hubDo(acting, "GET", pagePath, hub::NoBody{}, &a);
    commerce::appendFields(reply, itchListFields(page, a, pictures));
  } else if (kind == "itchItem") {
    hub::hubDo(acting, "GET", itemPath(), hub::NoBody{}, &a);
    commerce::appendFields(reply, itchItemFields(a, pictures));
  } else if (kind == "itchOpen") {
    // Without an id the store page itself is opened. Either way the address comes from the Hub's
    // answer, not from the request.
    hub::hubDo(acting, "GET", id.empty() ? pagePath : itemPath(), hub::NoBody{}, &a);
    itchOpenURL(host, jText(a, "url"));
  } else {
    throw Error("unknown request");
  }
}
}  // namespace ov::phone
