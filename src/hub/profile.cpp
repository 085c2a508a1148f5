// The phone's account and people features: the Hub code, profiles and search,
// follows and friends, the player's own name, bio, avatar and cover, farm
// statistics and game scores, notifications and the web code.
#include <algorithm>
#include <cmath>
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
namespace ov::hub {
namespace {

void profile(HubCall& c) {
  json r = hubGet(c, "/api/profile?id=" + qv(c.req.get("id")));
  const Picker pk{c.settings, c.D, c.host};
  // Everything the Hub sent is read before the first picture is fetched.
  std::vector<std::pair<std::string, int64_t>> games;
  const json& g = jObj(r, "games");
  for (auto it = g.begin(); it != g.end(); ++it) games.emplace_back(it.key(), jInt(g, it.key()));
  std::sort(games.begin(), games.end());
  const json& crof = jList(r, "crof");
  const json& folv = jList(r, "folv");
  const json& groups = jList(r, "groups");
  XmlElem doc("profile");
  doc.attr("bio", jText(r, "bio"));
  const std::string cover = jText(r, "cover");
  int64_t counts[3];
  const char* countKeys[] = {"followers", "following", "friends"};
  for (int i = 0; i < 3; ++i) counts[i] = jInt(r, countKeys[i]);
  bool flags[7];
  const char* flagKeys[] = {"isFollowing", "isFriend", "followsYou", "requested", "me", "poked", "pokedYou"};
  for (int i = 0; i < 7; ++i) flags[i] = jTruth(r, flagKeys[i]);

  XmlElem player = xPlayerElem(jRec(r.contains("player") ? r["player"] : json(), "player"), pk, true);
  std::vector<XmlElem> crofPosts, folvPosts, groupElems;
  for (const auto& p : crof) crofPosts.push_back(xPostElem(p, pk));
  for (const auto& p : folv) folvPosts.push_back(xPostElem(p, pk));
  XmlElem about = xAboutElem(r.contains("about") ? r["about"] : json());
  for (const auto& gr : groups) groupElems.push_back(xGroupElem(gr, pk));

  doc.attrOpt("cover", pk.get("covers", cover));
  for (int i = 0; i < 3; ++i) doc.attr(countKeys[i], counts[i]);
  for (int i = 0; i < 7; ++i) doc.attr(flagKeys[i], flags[i]);
  doc.add(std::move(player));
  auto list = [&doc](const char* name, std::vector<XmlElem>& items) {
    if (items.empty()) return;
    XmlElem w(name);
    w.children = std::move(items);
    doc.add(std::move(w));
  };
  list("crof", crofPosts);
  list("folv", folvPosts);
  if (!games.empty()) {
    XmlElem w("games");
    for (auto& [id, score] : games) w.add("game").attr("id", id).attr("score", score);
    doc.add(std::move(w));
  }
  doc.add(std::move(about));
  list("groups", groupElems);
  bridge::writeDoc(c.D, "profile.xml", doc, c.reply);
}

void search(HubCall& c) {
  const std::string q = c.req.get("q");
  json r = hubGet(c, "/api/search?q=" + qv(q));
  const Picker pk{c.settings, c.D, c.host};
  const json& players = jList(r, "players");
  XmlElem doc("search");
  doc.attr("q", q);
  for (const auto& p : players) doc.add(xPlayerElem(p, pk, true));
  bridge::writeDoc(c.D, "search.xml", doc, c.reply);
}

void ownPicture(HubCall& c, std::string_view path) {
  auto [file, crop] = c.picture("file");
  hubDo(c.settings, "POST", path, uploadForm({}, {{"image", {UpPic{file, crop}}}}));
}

// A number sent as a whole number: truncated toward zero, 0 when it does not fit.
int64_t wholeOf(double v) {
  v = std::trunc(v);
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
  return int64_t(v);
}

void stats(HubCall& c) {
  const bridge::Request& q = c.req;
  hubSend(c, "/api/stats",
          {{"money", fieldNum(q, "money")},
           {"hectares", fieldNum(q, "hectares")},
           {"munchie", wholeOf(fieldNum(q, "munchie"))},
           {"badges", wholeOf(fieldNum(q, "badges"))},
           {"spins", wholeOf(fieldNum(q, "spins"))},
           {"map", q.get("map")}});
}
}  // namespace

void handleProfile(HubCall& c) {
  const std::string& k = c.req.Kind;
  const bridge::Request& q = c.req;
  if (k == "hello") return c.reply.add("code", c.settings.HubCode);
  if (k == "profile") return profile(c);
  if (k == "search") return search(c);
  if (k == "follow") return hubSend(c, "/api/follow", {{"id", q.get("id")}, {"on", fieldFlag(q, "on")}});
  if (k == "bioSet") return hubSend(c, "/api/me", {{"bio", q.get("bio")}});
  if (k == "nameSet") return hubSend(c, "/api/me", {{"name", q.get("name")}});
  if (k == "avatarSet") return ownPicture(c, "/api/me/avatar");
  if (k == "coverSet") return ownPicture(c, "/api/me/cover");
  if (k == "avatarRemove") return hubDo(c.settings, "POST", "/api/me/avatar?remove=1");
  if (k == "friendAdd") {
    json r = hubPost(c, "/api/friends/add", {{"code", q.get("code")}, {"id", q.get("id")}});
    std::string state = ciText(r, "state"), name = ciText(r, "name");
    c.reply.add("state", state);
    return c.reply.add("name", name);
  }
  // the action word comes from the kind itself, never from request text
  if (k == "friendAccept") return hubSend(c, "/api/friends/accept", {{"id", q.get("id")}});
  if (k == "friendDecline") return hubSend(c, "/api/friends/decline", {{"id", q.get("id")}});
  if (k == "friendRemove") return hubSend(c, "/api/friends/remove", {{"id", q.get("id")}});
  if (k == "friendBlock") return hubSend(c, "/api/friends/block", {{"id", q.get("id")}});
  if (k == "webcode") {
    json r = hubPost(c, "/api/webcode", json::object());
    std::string code = ciText(r, "code");
    c.reply.add("code", code);
    return c.reply.add("site", hubURL(c.settings) + "/app");
  }
  if (k == "notifRead") return hubSend(c, "/api/notifications", json::object());
  if (k == "stats") return stats(c);
  if (k == "gameScore") return hubSend(c, "/api/game", {{"game", q.get("game")}, {"score", fieldInt(q, "score")}});
  throw Error("unknown request " + goQuote(k));
}
}  // namespace ov::hub
