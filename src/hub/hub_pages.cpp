/*
 * Answers three small requests of the mod that lean on the Hub. Opening a page builds an address
 * and needs no reply from the Hub; the credits and the moderation flags each fetch JSON through
 * hubDo and read it with the strict field readers. The two bus handlers report failure by throwing
 * Error, while modFlagsAt turns a failure into an empty list. Nothing is kept between calls:
 * credits end in a file of the asking player's folder, flags in XFlag records that flagElem turns
 * into XML.
 */
#include "hub/hub_pages.h"
#include <chrono>
#include "base/error.h"
#include "base/text.h"
#include "hub/bus_handlers.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
#include "shell/open_url.h"
namespace ov::hub {
namespace {
constexpr const char* kNoHub = "not connected to a Ostrevane Hub server";

// The page goes into the address unescaped, so the alphabet leaves out slash, dot and percent. A
// hyphen may stand anywhere but first: "my-mod-2" passes, "-mod" and "a" do not.
bool pageOK(std::string_view p) {
  if (p.size() < 2 || p.size() > 48) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    char ch = p[i];
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || (ch == '-' && i > 0);
    if (!ok) return false;
  }
  return true;
}

// The key picks the folder the credits are written to, so it can hold no slash and no dot.
bool creditKeyOK(std::string_view k) {
  if (k.empty() || k.size() > 64) return false;
  for (char ch : k)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-'))
      return false;
  return true;
}

// The white space of Unicode (as the credits' names may carry it).
bool isSpaceRune(uint32_t cp) {
  switch (cp) {
    case ' ': case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

int64_t nowMs() { return unixMs(std::chrono::system_clock::now()); }
}  // namespace

std::string supCreditText(std::string_view s) {
  std::string out;
  size_t runes = 0;
  bool blank = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    std::string_view ch = s.substr(i, n);
    // Advanced before the tests, so that a skipped rune still moves the loop on.
    i += n;
    // Tab and line feed fall here, before the white space test, and so leave no blank: "Ann\ta"
    // becomes "Anna".
    if (cp == kBadRune || cp < 32 || cp == 127 || cp == 0xFFFD) continue;
    if (isSpaceRune(cp)) {
      // White space is only noted. At the start out is still empty, so a leading run leaves
      // nothing; a later run collapses into one pending blank, which counts as a character of the
      // 40.
      blank = !out.empty();
      continue;
    }
    if (blank) {
      if (runes == 40) break;
      out += ' ';
      ++runes;
      blank = false;
    }
    if (runes == 40) break;
    out.append(ch);
    ++runes;
  }
  return out;
}

XmlElem flagElem(const XFlag& f) {
  XmlElem e("flag");
  e.attr("id", f.id).attr("agoMins", f.ago).attr("player", f.player).attr("name", f.name).attr("where", f.where);
  e.attrOpt("to", f.target).attr("text", f.text);
  for (const auto& h : f.hits) e.add("hit").text = h;
  e.attr("level", f.level).attr("source", f.source).attrOpt("auto", f.autoRule);
  e.attr("strikes", f.strikes).attr("flags", f.flags);
  if (f.muteMins != 0) e.attr("muteMins", f.muteMins);
  if (f.banned) e.attr("banned", true);
  return e;
}

// All or nothing: one entry with a field of the wrong type throws, and the flags read before it
// are dropped too.
std::vector<XFlag> modFlagsAt(const shell::Config& c, int64_t now) {
  std::vector<XFlag> out;
  try {
    json r;
    hubDo(c, "GET", "/api/mod/flags?state=open", NoBody{}, &r);
    for (const auto& v : jList(replyObject(r), "flags")) {
      const json& o = jRec(v, "flags");
      XFlag f;
      f.id = jText(o, "id");
      f.time = jInt(o, "time");
      f.player = jText(o, "player");
      f.name = jText(o, "name");
      f.where = jText(o, "where");
      f.target = jText(o, "targetName");
      f.text = jText(o, "text");
      for (const auto& h : jList(o, "hits")) {
        // Hits past kFlagHits are dropped but still checked for their type.
        if (!h.is_string()) throw BadReply("bad reply from the server: \"hits\" is not a list of texts");
        if (f.hits.size() < kFlagHits) f.hits.push_back(h.get<std::string>());
      }
      f.level = jInt(o, "level");
      f.source = jText(o, "source");
      f.autoRule = jText(o, "auto");
      f.strikes = jInt(o, "strikes");
      f.flags = jInt(o, "flags");
      f.muteUntil = jInt(o, "muteUntil");
      f.banned = jTruth(o, "banned");
      f.ago = msMinutes(now, f.time);
      // One minute is added so that a running mute never shows as 0, which flagElem leaves out: 30
      // seconds left give 0 + 1 = 1.
      if (now < f.muteUntil) f.muteMins = msMinutes(f.muteUntil, now) + 1;
      out.push_back(std::move(f));
    }
  } catch (const std::exception&) {
    return {};  // the view shows no flags rather than an error
  }
  return out;
}

std::vector<XFlag> modFlags(const shell::Config& c) { return modFlagsAt(c, nowMs()); }

void handleOpenHubPage(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  // The caller is checked first, then the page, then the Hub address; the first failure decides
  // the message.
  if (req.has("as") && !isHostKey(req.get("as"))) throw Error("pages open on the PC running Ostrevane Vorn");
  const std::string page = req.get("page");
  if (!pageOK(page)) throw Error("bad page");
  const std::string hub = hubURL(settings);
  if (hub.empty()) throw Error(kNoHub);
  const std::string url = hub + "/mods/" + page;
  try {
    shell::openBrowser(url);
  } catch (const std::exception&) {
    // the address still goes back, so the mod can show it
  }
  reply.add("url", url);
}

void handleSupCredits(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  if (hubURL(settings).empty()) throw Error(kNoHub);
  std::string key = req.get("as");
  if (key.empty()) key = "host";
  if (!creditKeyOK(key)) throw Error("bad player");
  json r;
  hubDo(settings, "GET", "/api/support/credits", NoBody{}, &r);
  const json& o = replyObject(r);
  XmlElem doc("credits");
  doc.attr("off", jTruth(o, "off"));
  size_t kept = 0;
  for (const auto& v : jList(o, "names")) {
    const json& n = jRec(v, "names");
    std::string name = supCreditText(jText(n, "name"));
    int64_t tier = jInt(n, "tier");
    // Only tiers 3 and 4 are credited, and a name with nothing left after cleaning does not use up
    // a place.
    if (name.empty() || (tier != 3 && tier != 4)) continue;
    if (kept == kMaxCredits) continue;  // the rest is still read, so a bad entry fails the whole reply
    doc.add("s").attr("name", name).attr("tier", tier);
    ++kept;
  }
  // Written last, so a reply that fails to read leaves the file of an earlier call as it was.
  bridge::writeDoc(idFolder(G, key), "supcredits.xml", doc, reply);
}
}  // namespace ov::hub
