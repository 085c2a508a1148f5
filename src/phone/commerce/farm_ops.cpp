/*
 * Serves nine bus kinds through one handler: it rejects foreign kinds, requires a Hub address,
 * limits guests to two kinds, and builds the acting settings before it branches. Join-me, farm
 * data and plates are handled here; radio and auction kinds are passed on with those acting
 * settings. Farm data is validated but forwarded as text, and plates are normalised before they
 * enter the reply.
 */
#include "phone/commerce/farm_ops.h"
#include <chrono>
#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "hub/identity.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/auctions.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/radio_episodes.h"
#include "phone/play_info.h"
namespace ov::phone {
namespace commerce {
namespace {
constexpr size_t kFarmMax = 262144, kFarmPlates = 10;

bool isFarmKind(std::string_view k) {
  for (std::string_view x : {"joinMe", "farmSnap", "farmEvents", "platesGet", "radioGet", "radioOpen", "auctionBid",
                             "auctionStart", "auctionCancel"})
    if (k == x) return true;
  return false;
}

bool isJoinTarget(std::string_view s) {
  if (s.empty() || s.size() > 40) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c == '-'))
      return false;
  return true;
}

void platesGet(bridge::Response& reply, const shell::Config& acting) {
  json answer;
  hub::hubDo(acting, "GET", "/api/plates", hub::NoBody{}, &answer);
  // Counts the plates kept, not those read, so the field prefixes stay gapless: if the first entry
  // cleans to nothing, the second becomes p0_. The total is sent as n, also when it is 0.
  size_t i = 0;
  for (const auto& p : jList(answer, "plates")) {
    if (i >= kFarmPlates) break;
    std::string text = plateText(jText(p, "text"));
    if (text.empty()) continue;
    std::string pre = "p" + std::to_string(i) + "_";
    reply.add(pre + "id", clip(jText(p, "id"), 40));
    reply.add(pre + "text", text);
    reply.add(pre + "name", clip(cleanPlayText(jText(p, "name")), 30));
    ++i;
  }
  reply.Fields.push_back(bridge::fI("n", int64_t(i)));
}
}  // namespace

hub::JsonBody farmJSON(std::string_view text) {
  std::string t = trimSpace(text);
  // The size is checked before parsing, so oversized text never reaches the parser, and the empty
  // test makes t[0] below valid.
  if (t.empty() || t.size() > kFarmMax) throw Error("farm data too big or empty");
  std::string err;
  // The parse result is used only as a check; the trimmed text itself goes to the Hub, so number
  // formats and key order survive.
  if (t[0] != '{' || parseJSON(t, &err).is_discarded()) throw Error("bad farm data");
  return hub::JsonBody{std::move(t)};
}

std::string plateText(std::string_view text) {
  std::string up = trimSpace(text);
  std::string out;
  for (char c : up) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // Works on bytes, so both UTF-8 bytes of "ü" are dropped and "Müller 7" gives "MLLER 7".
    // Dropped bytes do not count toward the ten.
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-') out.push_back(c);
    if (out.size() == 10) break;
  }
  // The cut can end on a blank: "ABCDEFGHI K" stops at "ABCDEFGHI " and needs this second trim.
  return trimSpace(out);
}
}  // namespace commerce

bool handleFarmOps(const fs::path& G, const fs::path& V, bridge::Response& reply, const shell::Config& settings,
                   const bridge::Request& req) {
  using namespace commerce;
  (void)G;
  const std::string& k = req.Kind;
  // False means "not mine" and must come before any throw or change to the reply.
  if (!isFarmKind(k)) return false;
  if (hub::hubURL(settings).empty()) throw Error("not connected to a Ostrevane Hub server");
  std::string as = req.get("as");
  if (as.empty()) as = "host";
  // The comparison is exact, so "HOST" is treated as a guest. An absent "as" has already become
  // "host".
  if (as != "host" && k != "platesGet" && k != "joinMe") throw Error("only the game running Ostrevane Vorn can do this");
  shell::Config acting = hub::identCfg(as, req.get("asName"), req.get("asFarm"), settings);
  if (k == "joinMe") {
    std::string to = trimSpace(req.get("to"));
    if (!isJoinTarget(to)) throw Error("who?");
    hub::hubDo(acting, "POST", "/api/joinme", json{{"to", to}});
  } else if (k == "farmSnap" || k == "farmEvents") {
    auto body = farmJSON(req.get("json"));
    hub::hubDo(acting, "POST", k == "farmSnap" ? "/api/farm/snap" : "/api/farm/events", body);
  } else if (k == "platesGet") {
    platesGet(reply, acting);
  } else if (k == "radioGet" || k == "radioOpen") {
    radioKind(V, reply, acting, req);
  } else {
    // The auction kinds are what remains of isFarmKind's list. A kind added there without its own
    // branch would land here, and auctionKind treats an unknown kind as a cancel.
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auctionKind(reply, acting, req, now);
  }
  return true;
}
}  // namespace ov::phone
