/*
 * Answers a feed request in three steps: refuse what must not reach the Hub, fetch the feed as
 * JSON, and flatten that JSON into named reply fields. The flattening filters as it goes: entries
 * with malformed ids and files on other hosts are dropped, and texts are cleaned and clipped.
 * Indexed names are numbered by what was kept, so nch, n and each post's nf tell the reader where
 * the numbering ends.
 */
#include "phone/creators/discord_feed.h"
#include <chrono>
#include <optional>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "base/url.h"
#include "bridge/dispatch.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/creators/creators_common.h"
namespace ov::phone {
namespace creators {
namespace {
constexpr size_t kFeedChannels = 6, kFeedDefaultPosts = 40, kFeedMaxPosts = 60, kPostFiles = 4;

bool isDiscordID(std::string_view s) {
  if (s.size() < 15 || s.size() > 22) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Names, authors and file names are one line.
std::string dfName(std::string_view text, size_t n) {
  // dfText keeps line feeds, so they are turned into spaces first: "a\nb" becomes "a b".
  std::string s(text);
  for (char& c : s)
    if (c == '\n') c = ' ';
  return dfText(s, n);
}
}  // namespace

std::string dfText(std::string_view text, size_t n) {
  std::string s;
  s.reserve(text.size());
  // Without the cast, bytes of 0x80 and above would be negative where char is signed, and UTF-8
  // text would be dropped along with the control characters.
  for (char c : text)
    if ((static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) || c == '\n') s.push_back(c);
  // Trimming comes after the filter, so a space that stood before a removed control character at
  // the end goes too.
  return clip(trimSpace(s), n);
}

bool dfFileOK(std::string_view url) {
  if (url.size() > 1000) return false;
  URLParts u;
  if (!parseURL(url, u) || u.scheme != "https" || u.hasUserInfo()) return false;
  std::string host = toLowerASCII(u.host);
  // The hosts are compared whole, so a subdomain of either one is refused.
  if (host != kDiscordCDNHost && host != kDiscordMediaHost) return false;
  return u.path.rfind("/attachments/", 0) == 0;
}

std::vector<bridge::Field> dfFeedFields(const json& a, size_t maxPosts, int64_t now) {
  std::vector<bridge::Field> f;
  f.push_back(bridge::fB("on", jBool(a, "on")));
  f.push_back(bridge::fI("upd", jInt(a, "updated")));
  f.push_back(bridge::fI("now", now));
  size_t nch = 0;
  for (const auto& ch : jList(a, "channels")) {
    if (nch >= kFeedChannels) break;
    std::string id = jText(ch, "id");
    if (!isDiscordID(id)) continue;
    // The number advances only past the id check: a skipped channel neither leaves a gap in c0_,
    // c1_ and so on nor uses up one of the places.
    std::string p = "c" + std::to_string(nch++) + "_";
    f.push_back({p + "id", id});
    f.push_back({p + "n", dfName(jText(ch, "name"), 32)});
    if (jBool(ch, "announce")) f.push_back({p + "a", "1"});
  }
  f.push_back(bridge::fI("nch", int64_t(nch)));
  size_t n = 0;
  for (const auto& post : jList(a, "posts")) {
    if (n >= maxPosts) break;
    std::string id = jText(post, "id"), channel = jText(post, "channel");
    if (!isDiscordID(id) || !isDiscordID(channel)) continue;
    std::string p = "p" + std::to_string(n++) + "_";
    f.push_back({p + "id", id});
    f.push_back({p + "ch", channel});
    f.push_back({p + "au", dfName(jText(post, "author"), 40)});
    // Flags such as bot, a and i are sent only when set; a missing field means no.
    if (jBool(post, "bot")) f.push_back({p + "bot", "1"});
    f.push_back(bridge::fI(p + "t", jInt(post, "time")));
    f.push_back({p + "x", dfText(jText(post, "text"), 1500)});
    size_t nf = 0;
    for (const auto& file : jList(post, "files")) {
      if (nf >= kPostFiles) break;
      std::string url = jText(file, "url");
      if (!dfFileOK(url)) continue;
      std::string fp = p + "f" + std::to_string(nf++) + "_";
      f.push_back({fp + "n", dfName(jText(file, "name"), 60)});
      f.push_back({fp + "u", url});
      if (jBool(file, "image")) f.push_back({fp + "i", "1"});
    }
    f.push_back(bridge::fI(p + "nf", int64_t(nf)));
  }
  f.push_back(bridge::fI("n", int64_t(n)));
  return f;
}
}  // namespace creators

void handleDiscordFeedOp(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace creators;
  if (hub::hubURL(settings).empty()) throw Error(std::string(bridge::kNoHub));
  if (!hub::isHostKey(req.get("as"))) throw Error("only the game running Ostrevane Vorn can do this");
  if (hub::hubToken(settings).empty()) throw Error("sign in to the Ostrevane Hub in Ostrevane Vorn to see the server feed");
  std::string ch = req.get("ch"), query;
  if (!ch.empty()) {
    // A checked channel id is digits only, so it can go into the query without escaping.
    if (!isDiscordID(ch)) throw Error("bad channel");
    query = "ch=" + ch + "&";
  }
  std::optional<int64_t> want = commerce::wholeNumber(req.get("n"));
  // A count out of range falls back to the default instead of being clamped: 60 is asked for as
  // 60, but 61 becomes 40.
  size_t n = want && *want >= 1 && *want <= int64_t(kFeedMaxPosts) ? size_t(*want) : kFeedDefaultPosts;
  query += "n=" + std::to_string(n);
  json a;
  hub::hubDo(settings, "GET", "/api/discord/feed?" + query, hub::NoBody{}, &a);
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The same n caps the reply, so an answer with more posts than were asked for is still cut.
  commerce::appendFields(reply, dfFeedFields(a, n, now));
}
}  // namespace ov::phone
