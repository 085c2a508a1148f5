/*
 * Turns the Hub's list of players into the mod.xml document for moderators, and passes reports and
 * moderator actions on to the Hub. For the list, the whole reply is decoded into ModPlayer records
 * before any avatar is requested, so a malformed entry fails the request early. The records then
 * become rows with times worked out as minutes. Reports and actions add nothing to the reply.
 */
#include "hub/moderation.h"
#include <chrono>
#include <set>
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_pages.h"
#include "hub/kind_fields.h"
namespace ov::hub {
namespace {
const std::set<std::string, std::less<>> kCategories = {"hate",   "scam",     "spam",     "false",   "other",
                                                        "sexual", "bullying", "selfharm", "violence"};

// The time is in milliseconds.
struct Warning {
  int64_t time = 0;
  std::string by, text;
};
// Units differ: lastSeen is in seconds, muteUntil and suspendUntil are in milliseconds, with 0 for
// none.
struct ModPlayer {
  std::string id, name, farm, code, avatar;
  int64_t lastSeen = 0;
  bool online = false;
  std::string ip, ips;
  bool banned = false;
  std::string banReason;
  int64_t muteUntil = 0, suspendUntil = 0, warnings = 0, reports = 0, posts = 0;
  bool ai = false;
  std::string staff, discord;
  int64_t strikes = 0, flags = 0;
  std::string muteReason, suspendReason;
  std::vector<Warning> last;
};

ModPlayer readPlayer(const json& v) {
  const json& o = jRec(v, "players");
  ModPlayer p;
  p.id = jText(o, "id");
  p.name = jText(o, "name");
  p.farm = jText(o, "farm");
  p.code = jText(o, "code");
  p.avatar = jText(o, "avatar");
  p.lastSeen = jInt(o, "lastSeen");
  p.online = jTruth(o, "online");
  p.ip = jText(o, "ip");
  // Joins the list into one text with single blanks, so "a" and "b" become "a b"; an entry that is
  // not a text rejects the whole reply.
  for (const auto& a : jList(o, "ips")) {
    if (!a.is_string()) throw BadReply("bad reply from the server: \"ips\" is not a list of texts");
    if (!p.ips.empty()) p.ips += ' ';
    p.ips += a.get<std::string>();
  }
  p.banned = jTruth(o, "banned");
  p.banReason = jText(o, "banReason");
  p.muteUntil = jInt(o, "muteUntil");
  p.suspendUntil = jInt(o, "suspendUntil");
  p.warnings = jInt(o, "warnings");
  p.reports = jInt(o, "reports");
  p.posts = jInt(o, "posts");
  p.ai = jTruth(o, "ai");
  p.staff = jText(o, "staff");
  p.discord = jText(o, "discord");
  p.strikes = jInt(o, "strikes");
  p.flags = jInt(o, "flags");
  p.muteReason = jText(o, "muteReason");
  p.suspendReason = jText(o, "suspendReason");
  for (const auto& w : jList(o, "lastWarnings")) {
    const json& x = jRec(w, "lastWarnings");
    p.last.push_back({jInt(x, "time"), jText(x, "by"), jText(x, "text")});
  }
  return p;
}

// Whole minutes left until `until`, counting a started minute; 0 when it has passed.
int64_t minsLeft(int64_t until, int64_t now) { return until > now ? msMinutes(until, now) + 1 : 0; }

// Takes the avatar separately because the row shows what the Picker returned, not the Hub's own
// value in p.avatar. The time now is in milliseconds.
XmlElem modPlayerElem(const ModPlayer& p, const std::string& avatar, int64_t now) {
  XmlElem e("player");
  e.attr("id", p.id).attr("name", p.name).attr("farm", p.farm).attr("code", p.code).attrOpt("avatar", avatar);
  e.attr("lastSeen", p.lastSeen).attr("online", p.online).attrOpt("ip", p.ip).attrOpt("ips", p.ips);
  e.attr("banned", p.banned).attrOpt("banReason", p.banReason);
  if (p.muteUntil != 0) e.attr("muteUntil", p.muteUntil);
  if (p.suspendUntil != 0) e.attr("suspendUntil", p.suspendUntil);
  e.attr("warnings", p.warnings).attr("reports", p.reports).attr("posts", p.posts);
  if (p.ai) e.attr("ai", true);
  e.attrOpt("staff", p.staff).attrOpt("discord", p.discord);
  if (p.strikes != 0) e.attr("strikes", p.strikes);
  if (p.flags != 0) e.attr("flags", p.flags);
  e.attrOpt("muteReason", p.muteReason).attrOpt("suspendReason", p.suspendReason);
  // Milliseconds become seconds first to match lastSeen: now 600000 and lastSeen 480 give 120
  // seconds, so 2 minutes. The clamped subtraction keeps extreme values from overflowing.
  e.attr("seenMins", satSub(now / 1000, p.lastSeen) / 60);
  // A mute ending 90000 ms from now gives 1 whole minute plus 1, so 2. Once it has passed,
  // muteMins is left out although muteUntil is still written.
  if (int64_t m = minsLeft(p.muteUntil, now)) e.attr("muteMins", m);
  if (int64_t m = minsLeft(p.suspendUntil, now)) e.attr("suspendMins", m);
  for (const auto& w : p.last) e.add("warning").attr("agoMins", msMinutes(now, w.time)).attr("by", w.by).attr("text", w.text);
  return e;
}

int64_t wallMs() { return unixMs(std::chrono::system_clock::now()); }

void modPlayers(HubCall& c) {
  json r = hubGet(c, "/api/mod/players?q=" + qv(c.req.get("q")));
  const Picker pk{c.settings, c.D, c.host};
  XmlElem doc = modPlayersDoc(r, pk, wallMs);
  for (const auto& f : modFlags(c.settings)) doc.add(flagElem(f));
  bridge::writeDoc(c.D, "mod.xml", doc, c.reply);
}

void report(HubCall& c) {
  const bridge::Request& q = c.req;
  json body = {{"kind", q.get("kind")}, {"target", q.get("target")}, {"extra", q.get("extra")}, {"reason", q.get("reason")}};
  // An unknown or empty category is left out of the body and the report is still sent.
  if (std::string cat = q.get("category"); kCategories.count(cat)) body["category"] = cat;
  hubSend(c, "/api/report", body);
}
}  // namespace

XmlElem modPlayersDoc(const json& reply, const Picker& pk, const std::function<int64_t()>& now) {
  const json& r = replyObject(reply);
  std::string role = jText(r, "role");
  std::vector<ModPlayer> players;
  for (const auto& v : jList(r, "players")) players.push_back(readPlayer(v));
  XmlElem doc("mod");
  std::vector<XmlElem> rows;
  rows.reserve(players.size());
  for (size_t i = 0; i < players.size(); ++i) {
    // Only the first kModAvatars players have a picture looked up, which bounds that work on a
    // long list.
    std::string avatar = i < kModAvatars ? pk.get("avatars", players[i].avatar) : std::string();
    // The clock is read after the avatar lookup and again for each row, so time spent on pictures
    // counts in the minutes.
    rows.push_back(modPlayerElem(players[i], avatar, now()));
  }
  doc.attr("role", role).attr("time", now());
  // Replaces all children at once; other elements, such as the flags in modPlayers, must be added
  // after this.
  doc.children = std::move(rows);
  return doc;
}

void handleModeration(HubCall& c) {
  const std::string& k = c.req.Kind;
  const bridge::Request& q = c.req;
  if (k == "report") return report(c);
  if (k == "modPlayers") return modPlayers(c);
  // Minutes that do not read as an integer are sent as 0, and ip is true only for the exact text
  // "true".
  if (k == "modAct")
    return hubSend(c, "/api/mod/act", {{"action", q.get("action")}, {"id", q.get("id")}, {"text", q.get("text")},
                                       {"minutes", fieldInt(q, "minutes")}, {"ip", fieldFlag(q, "ip")}});
  throw Error("unknown request " + goQuote(k));
}
}  // namespace ov::hub
