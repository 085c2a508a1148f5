/*
 * Serves the looks, mute and group kinds: handlePhone3 picks a branch by the request's Kind, asks
 * the Hub through phoneHub, and answers with reply fields or with an XML document in D. The
 * document functions turn a Hub answer into XML and throw on a value of the wrong type; as they
 * run before bridge::writeDoc is called, a bad answer leaves the older file in place. The only
 * state kept here is the replaceable clock, guarded by its own mutex.
 */
#include "phone/looks.h"
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "phone/chat_kinds.h"
#include "phone/hub_handlers.h"
namespace ov::phone {
using nlohmann::json;
using hub::jList;
using hub::jRec;
using hub::jText;
using hub::jTruth;
namespace {
std::mutex looksClockMu;
std::function<int64_t()> looksClock;

// The set clock runs while the mutex is held, so it must not call setLooksClock itself: std::mutex
// can't be locked twice by one thread.
int64_t looksNowMs() {
  {
    std::scoped_lock l(looksClockMu);
    if (looksClock) return looksClock();
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ^[A-Za-z0-9_:-]{1,40}$
bool isFrame(std::string_view s) {
  if (s.empty() || s.size() > 40) return false;
  // isalnum is undefined for negative values, which a plain char can hold for bytes above 127;
  // hence the cast.
  for (char ch : s)
    if (!(isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == ':' || ch == '-')) return false;
  return true;
}

void chatMute(Response& reply, const Config& c, const Request& req) {
  const std::string with = req.get("with");
  int64_t mins = 0;
  // Checked before the Hub is asked, so a bad request changes nothing there.
  if (!parseInt(req.get("mins"), mins) || with.empty() || with.size() > 40) throw Error("which chat?");
  json r = phoneHub(c, "POST", "/api/chats/mute", {{"with", with}, {"mins", mins}});
  const json* mutes = r.contains("mutes") ? &r["mutes"] : nullptr;
  static const json none = json::object();
  // Throws on an end time of the wrong type before any field is added, so the reply is never half
  // filled.
  XmlElem rows = hub::muteList(mutes ? *mutes : none, looksNowMs());
  for (const auto& m : rows.children) {
    // Relies on the order in which muteList writes a row's attributes: the chat first, the minutes
    // second.
    if (m.attrs.empty() || m.attrs[0].second != with) continue;
    reply.add("muted", true);
    reply.add("mins", m.attrs[1].second);
    return;
  }
  // Reached when the chat has no row, as for a mute that has run out.
  reply.add("muted", false);
  reply.add("mins", "0");
}

// The hidden badges of a style: the ones the player has and does not show, that
// are neither seasonal nor always shown.
json hiddenBadges(const json& style) {
  json off = json::array();
  for (const auto& v : jList(style, "badges")) {
    const json& b = jRec(v, "badges");
    if (jTruth(b, "have") && !jTruth(b, "on") && !jTruth(b, "seasonal") && !jTruth(b, "always"))
      off.push_back(jText(b, "key"));
  }
  return off;
}

// Reads the current style first, even when "off" is given, because the POST body falls back on it.
// A failed read therefore ends the request before anything is changed.
void styleSet(const fs::path& D, Response& reply, const Config& c, const Request& req) {
  json cur = phoneHub(c, "GET", "/api/me/style");
  json off = json::array();
  // A missing "off" keeps the hidden badges as they are; an empty one hides none.
  if (!req.has("off")) {
    off = hiddenBadges(cur);
  } else {
    json pieces = commaList(req.get("off"));
    // Pieces that are not keys are dropped without an error: "Early, gold ,bad-key" leaves just
    // "gold".
    if (pieces.is_array())
      for (auto& k : pieces)
        if (hub::isKey(k.get_ref<const std::string&>())) off.push_back(k);
  }
  json body = {{"off", off}, {"seasonal", req.has("seasonal") ? req.get("seasonal") : jText(cur, "seasonal")}};
  // Sent only when the request has it, since an empty pin is a value of its own.
  if (req.has("pin")) body["pin"] = req.get("pin");
  // The document shows the Hub's answer to the change, not the style read before it.
  json now = phoneHub(c, "POST", "/api/me/style", body);
  bridge::writeDoc(D, "style.xml", styleDoc(now), reply);
}

// Changes one member of the saved choice: it reads the whole choice, edits it and posts it back,
// so that members it doesn't know, such as a name, are kept.
void supportStyle(Response& reply, const Config& c, const Request& req) {
  const std::string frame = trimSpace(req.get("frame"));
  if (!frame.empty() && !isFrame(frame)) throw Error("bad frame");
  json looks = phoneHub(c, "GET", "/api/support");
  if (jTruth(looks, "off")) throw Error("looks are off on this server");
  // Starts as an object, not null, because erase by key throws on a null value but does nothing
  // for a key that is absent.
  json choice = json::object();
  if (const json& me = hub::jObj(looks, "me"); me.contains("choice")) {
    if (!me["choice"].is_object()) throw hub::BadReply("bad reply from the server: choice is not an object");
    choice = me["choice"];
  }
  // Dropped for every new frame, so the values that went with the old one don't carry over.
  choice.erase("frameC1");
  choice.erase("frameC2");
  if (frame.empty())
    choice.erase("frame");
  else
    choice["frame"] = frame;
  phoneHub(c, "POST", "/api/support/style", choice);
  reply.add("frame", frame);
}

void outfitApply(Response& reply, const Config& c, const Request& req) {
  json r = phoneHub(c, "POST", "/api/me/outfits", {{"action", "apply"}, {"id", req.get("id")}});
  std::string joined;
  for (const auto& s : jList(r, "skipped")) {
    if (!s.is_string()) throw hub::BadReply("bad reply from the server: skipped is not a list of texts");
    if (!joined.empty()) joined += ", ";
    joined += s.get_ref<const std::string&>();
  }
  // Added even when nothing was skipped, then as an empty text. "hat" and "boots" give "hat,
  // boots".
  reply.add("skipped", joined);
}
}  // namespace

// An empty function, such as nullptr, brings the system clock back.
void setLooksClock(std::function<int64_t()> nowMs) {
  std::scoped_lock l(looksClockMu);
  looksClock = std::move(nowMs);
}

XmlElem styleDoc(const json& style) {
  const json& s = jRec(style, "style");
  XmlElem doc("style");
  doc.attr("seasonal", jText(s, "seasonal")).attr("seasonalPick", jText(s, "seasonalPick"));
  doc.attr("pin", jText(s, "pin")).attr("pinShown", jText(s, "pinShown"));
  for (const auto& v : jList(s, "badges")) {
    const json& b = jRec(v, "badges");
    XmlElem& e = doc.add("b");
    e.attr("key", jText(b, "key")).attr("label", jText(b, "label"));
    e.attrOpt("about", jText(b, "about")).attrOpt("how", jText(b, "how"));
    // "have" and "on" are written for both values, "always" and "seasonal" only when true.
    e.attr("have", jTruth(b, "have")).attr("on", jTruth(b, "on"));
    if (jTruth(b, "always")) e.attr("always", true);
    e.attrOpt("season", jText(b, "season"));
    if (jTruth(b, "seasonal")) e.attr("seasonal", true);
  }
  return doc;
}

XmlElem outfitsDoc(const json& answer) {
  const json& a = jRec(answer, "outfits");
  XmlElem doc("outfits");
  doc.attr("max", hub::jInt(a, "max"));
  for (const auto& v : jList(a, "outfits")) {
    const json& o = jRec(v, "outfits");
    const json& look = hub::jObj(o, "look");
    XmlElem& e = doc.add("o");
    e.attr("id", jText(o, "id")).attr("name", jText(o, "name"));
    e.attrOpt("seasonal", jText(o, "seasonal")).attrOpt("pin", jText(o, "pin"));
    e.attr("time", hub::jInt(o, "time"));
    e.attrOpt("frame", jText(look, "frame")).attrOpt("look", jText(look, "name"));
  }
  return doc;
}

XmlElem supportDoc(const json& looks, int64_t nowSecs) {
  const json& r = jRec(looks, "support");
  XmlElem doc("support");
  if (jTruth(r, "off")) doc.attr("off", true);
  std::string tiers;
  for (const auto& t : jList(r, "tierNames")) {
    if (!t.is_string()) throw hub::BadReply("bad reply from the server: tierNames is not a list of texts");
    if (!tiers.empty()) tiers += ",";
    tiers += t.get_ref<const std::string&>();
  }
  doc.attr("tiers", tiers);
  std::string frame;
  // A choice or frame of the wrong type reads as no frame here, while supportStyle refuses such a
  // choice because it would post it back.
  if (const json& me = hub::jObj(r, "me"); me.contains("choice") && me["choice"].is_object())
    if (auto f = me["choice"].find("frame"); f != me["choice"].end() && f->is_string()) frame = f->get<std::string>();
  doc.attr("frame", frame);
  for (const auto& v : jList(r, "styles")) {
    const json& s = jRec(v, "styles");
    XmlElem& e = doc.add("s");
    for (const char* k : {"id", "kind", "base", "label"}) e.attrOpt(k, jText(s, k));
    if (int64_t tier = hub::jInt(s, "tier"); tier != 0) e.attr("tier", tier);
    for (const char* k : {"c1", "c2", "earn"}) e.attrOpt(k, jText(s, k));
    // "free" is an end time in Unix seconds and that second itself is no longer free: at
    // 1700000000, an end of 1700000001 is free and 1700000000 is not.
    if (nowSecs < hub::jInt(s, "free")) e.attr("free", true);
    e.attr("unlocked", jTruth(s, "unlocked"));
  }
  return doc;
}

// Goes through the friends twice: once to check them without avatars, then to build the rows. A
// bad entry at the end thus throws before time is spent on pictures.
XmlElem onlineDoc(const json& answer, const hub::Picker& pk) {
  const json& friends = jList(jRec(answer, "online"), "friends");
  // Every entry is checked before any avatar is fetched.
  for (const auto& f : friends) (void)hub::xOnlineElem(f, hub::Picker{pk.c, pk.dir, false}, false);
  XmlElem doc("online");
  size_t i = 0;
  // Indexes 0 to 29 may get an avatar; later friends are still listed, without one.
  for (const auto& f : friends) doc.add(hub::xOnlineElem(f, pk, i++ < 30));
  return doc;
}

bool handlePhone3(const fs::path& D, bool host, Response& reply, const Config& c, const Request& req) {
  const std::string& k = req.Kind;
  if (k == "chatMute") {
    chatMute(reply, c, req);
  } else if (k == "styleGet") {
    bridge::writeDoc(D, "style.xml", styleDoc(phoneHub(c, "GET", "/api/me/style")), reply);
  } else if (k == "styleSet") {
    styleSet(D, reply, c, req);
  } else if (k == "groupLock") {
    // Only the exact text "true" switches on; "1" or a missing field sends false.
    phoneHub(c, "POST", "/api/chats", {{"action", "locked"}, {"id", req.get("id")}, {"on", req.get("on") == "true"}});
  } else if (k == "groupAdmin") {
    phoneHub(c, "POST", "/api/chats",
              {{"action", "admin"}, {"id", req.get("id")}, {"member", req.get("member")}, {"on", req.get("on") == "true"}});
  } else if (k == "groupRemove") {
    phoneHub(c, "POST", "/api/chats", {{"action", "remove"}, {"id", req.get("id")}, {"member", req.get("member")}});
  } else if (k == "outfitsGet") {
    bridge::writeDoc(D, "outfits.xml", outfitsDoc(phoneHub(c, "GET", "/api/me/outfits")), reply);
  } else if (k == "outfitApply") {
    outfitApply(reply, c, req);
  } else if (k == "supportGet") {
    // The clock gives milliseconds, supportDoc wants seconds.
    bridge::writeDoc(D, "support.xml", supportDoc(phoneHub(c, "GET", "/api/support"), looksNowMs() / 1000), reply);
  } else if (k == "supportStyle") {
    supportStyle(reply, c, req);
  } else if (k == "friendsOnline") {
    bridge::writeDoc(D, "online.xml", onlineDoc(phoneHub(c, "GET", "/api/friends/online"), {c, D, host}), reply);
  } else {
    // The reply is untouched here, so the request can be offered to another handler.
    return false;
  }
  return true;
}
}  // namespace ov::phone
