#include "hub/social_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.h"
#include "hub/hub_pictures.h"

namespace ov::hub {
namespace {

const json& emptyObject() {
  static const json o = json::object();
  return o;
}
const json& emptyList() {
  static const json l = json::array();
  return l;
}

const json* field(const json& o, std::string_view key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void wrongType(std::string_view key, const char* want) {
  throw BadReply("bad reply from the server: " + goQuote(key) + " is not " + want);
}

bool isColour(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

bool isChatID(std::string_view s) { return !s.empty() && s.size() <= 40; }

// Optional attributes: left out when empty, 0 or false.
void optInt(XmlElem& e, std::string_view name, int64_t v) {
  if (v != 0) e.attr(name, v);
}
void optNum(XmlElem& e, std::string_view name, double v) {
  if (v != 0) e.attr(name, v);
}
void optTruth(XmlElem& e, std::string_view name, bool v) {
  if (v) e.attr(name, true);
}
void optText(XmlElem& e, std::string_view name, const json& o, std::string_view key) {
  e.attrOpt(name, jText(o, key));
}

// Control characters become blanks; both ends trimmed.
std::string blankControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0))
      out.push_back(' ');
    else
      out.append(s.substr(i, n));
    i += n;
  }
  return trimSpace(out);
}

std::string dropControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (!(cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0))) out.append(s.substr(i, n));
    i += n;
  }
  return trimSpace(out);
}

// One supporter look: the three attributes of the name or frame look.
void lookAttrs(XmlElem& e, const json& rec, std::string_view key, const char* k, const char* a, const char* b) {
  const json& look = jObj(rec, key);
  std::string s = jText(look, "s"), g = jText(look, "g"), c1 = jText(look, "c1"), c2 = jText(look, "c2");
  if (!isKey(s)) return;
  e.attr(k, isKey(g) ? g : s);
  if (isColour(c1)) e.attr(a, c1);
  if (isColour(c2)) e.attr(b, c2);
}

// The "avatars" of the first `limit` entries of a who list; later entries stay without.
void whoElems(XmlElem& e, const json& rec, const Picker& pk, size_t limit) {
  size_t i = 0;
  for (const auto& w0 : jList(rec, "who")) {
    const json& w = jRec(w0, "who");
    XmlElem& x = e.add("who");
    x.attr("id", jText(w, "id")).attr("name", jText(w, "name"));
    std::string av = jText(w, "avatar");
    if (i++ < limit) x.attrOpt("avatar", pk.get("avatars", av));
    x.attr("k", jText(w, "k"));
  }
}

XmlElem commentElem(const json& c, const Picker& pk) {
  XmlElem e("comment");
  e.attr("id", jText(c, "id"))
      .attr("author", jText(c, "author"))
      .attr("name", jText(c, "name"))
      .attr("text", jText(c, "text"))
      .attr("time", jInt(c, "time"))
      .attr("mine", jTruth(c, "mine"));
  e.attrOpt("avatar", pk.get("avatars", jText(c, "avatar")));
  optText(e, "parent", c, "parent");
  optText(e, "replyTo", c, "replyTo");
  optInt(e, "likes", jInt(c, "likes"));
  optText(e, "myReact", c, "myReact");
  optTruth(e, "pinned", jTruth(c, "pinned"));
  optText(e, "staff", c, "staff");
  optText(e, "badge", c, "badge");
  e.attrOpt("pin", hubPinAttr(c.is_object() && c.contains("pin") ? c["pin"] : json()));
  flatSup(e, c);
  reactList(e, jObj(c, "reactions"));
  whoElems(e, c, pk, 8);
  return e;
}

bool readyPhoto(const json& m) {
  return jTruth(m, "ready") && jText(m, "kind") == "photo" && !jText(m, "stem").empty();
}

// Before-and-after posts keep both photos only where the player asked to compare.
void fixBeforeAfter(json& post, const Config& c) {
  if (!(jTruth(post, "ba") || jText(post, "format") == "beforeAfter")) return;
  post["format"] = "";
  post["ba"] = false;
  post["image"] = "";
  json media = jList(post, "media");
  if (media.size() == 2 && readyPhoto(jRec(media[1], "media"))) {
    post["image"] = jText(media[1], "stem");
    if (c.comparePosts && readyPhoto(jRec(media[0], "media"))) {
      post["format"] = "beforeAfter";
      post["ba"] = true;
    } else {
      post["media"] = json::array({media[1]});
    }
  } else {
    post["media"] = json::array();
  }
}

}  // namespace

std::string jText(const json& o, std::string_view key) {
  const json* v = field(o, key);
  if (!v) return {};
  if (!v->is_string()) wrongType(key, "a text");
  return v->get_ref<const std::string&>();
}

int64_t jInt(const json& o, std::string_view key) {
  const json* v = field(o, key);
  if (!v) return 0;
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) wrongType(key, "a whole number in range");
    return int64_t(u);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  wrongType(key, "a whole number");
}

double jNum(const json& o, std::string_view key) {
  const json* v = field(o, key);
  if (!v) return 0;
  if (!v->is_number()) wrongType(key, "a number");
  return v->get<double>();
}

bool jTruth(const json& o, std::string_view key) {
  const json* v = field(o, key);
  if (!v) return false;
  if (!v->is_boolean()) wrongType(key, "true or false");
  return v->get<bool>();
}

bool jHas(const json& o, std::string_view key) { return field(o, key) != nullptr; }

const json& jList(const json& o, std::string_view key) {
  const json* v = field(o, key);
  if (!v) return emptyList();
  if (!v->is_array()) wrongType(key, "a list");
  return *v;
}

const json& jObj(const json& o, std::string_view key) {
  const json* v = field(o, key);
  if (!v) return emptyObject();
  if (!v->is_object()) wrongType(key, "an object");
  return *v;
}

const json& jRec(const json& v, std::string_view what) {
  if (v.is_null()) return emptyObject();
  if (!v.is_object()) wrongType(what, "a list of objects");
  return v;
}

bool isPictureID(std::string_view id) {
  if (id.size() != 16) return false;
  for (char ch : id)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}

bool isKey(std::string_view s) {
  if (s.empty() || s.size() > 24) return false;
  for (char ch : s)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_')) return false;
  return true;
}

std::string Picker::get(std::string_view folder, std::string_view id) const {
  if (!on || id.empty()) return {};
  try {
    return hubPicture(dir, folder, id, c);
  } catch (const std::exception&) {
    return {};  // a picture that cannot be had leaves its attribute empty
  }
}

int64_t unixMs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

HubMessage hubMessageFrom(const json& o0) {
  const json& o = jRec(o0, "messages");
  HubMessage m;
  m.id = jText(o, "id");
  m.from = jText(o, "from");
  m.to = jText(o, "to");
  m.text = jText(o, "text");
  m.img = jText(o, "img");
  m.time = jInt(o, "time");
  m.voice = jText(o, "voice");
  m.dur = jNum(o, "dur");
  m.event = jTruth(o, "event");
  m.edited = jInt(o, "edited");
  m.unsent = jTruth(o, "unsent");
  m.upd = jInt(o, "upd");
  m.fwd = jTruth(o, "fwd");
  m.reply = jText(o, "reply");
  m.replyText = jText(o, "replyText");
  m.replyFrom = jText(o, "replyFrom");
  return m;
}

nlohmann::ordered_json hubMessageJSON(const HubMessage& m) {
  nlohmann::ordered_json o;
  o["id"] = m.id;
  o["from"] = m.from;
  o["to"] = m.to;
  o["text"] = m.text;
  if (!m.img.empty()) o["img"] = m.img;
  o["time"] = m.time;
  if (!m.voice.empty()) o["voice"] = m.voice;
  if (m.dur != 0) o["dur"] = m.dur;
  if (m.event) o["event"] = true;
  if (m.edited != 0) o["edited"] = m.edited;
  if (m.unsent) o["unsent"] = true;
  if (m.upd != 0) o["upd"] = m.upd;
  if (m.fwd) o["fwd"] = true;
  if (!m.reply.empty()) o["reply"] = m.reply;
  if (!m.replyText.empty()) o["replyText"] = m.replyText;
  if (!m.replyFrom.empty()) o["replyFrom"] = m.replyFrom;
  return o;
}

XmlElem xMsgElem(const XMsg& m) {
  XmlElem e("msg");
  e.attr("id", m.id).attr("with", m.with).attr("me", m.me).attr("text", m.text).attr("time", m.time);
  e.attrOpt("pic", m.pic).attrOpt("file", m.file).attrOpt("from", m.from).attrOpt("voice", m.voice);
  optNum(e, "dur", m.dur);
  optTruth(e, "event", m.event);
  optInt(e, "edited", m.edited);
  optTruth(e, "unsent", m.unsent);
  optTruth(e, "fwd", m.fwd);
  e.attrOpt("reply", m.reply).attrOpt("replyText", m.replyText).attrOpt("replyFrom", m.replyFrom);
  return e;
}

std::string hubPinAttr(const json& pin) {
  if (pin.is_null()) return {};
  if (!pin.is_object()) wrongType("pin", "an object");
  std::string key = jText(pin, "key");
  if (!isKey(key)) return {};
  std::string label = jText(pin, "label");
  for (char& ch : label)
    if (ch == '|' || ch == '\n' || ch == '\r') ch = ' ';
  return key + "|" + cutBytes(label, 40);
}

std::string csvListAttr(const json& list) {
  if (list.is_null()) return {};
  if (!list.is_array()) wrongType("badges", "a list");
  std::string out;
  int n = 0;
  for (const auto& v : list) {
    if (!v.is_string()) wrongType("badges", "a list of texts");
    const auto& s = v.get_ref<const std::string&>();
    if (!isKey(s) || n >= 40) continue;
    if (n++) out.push_back(',');
    out += s;
  }
  return out;
}

void flatSup(XmlElem& e, const json& rec) {
  const json* sup = field(rec, "sup");
  if (!sup) return;
  if (!sup->is_object()) wrongType("sup", "an object");
  int64_t tier = jInt(*sup, "tier");
  if (tier >= 0 && tier <= 4) e.attr("supT", tier);
  lookAttrs(e, *sup, "name", "supN", "supNa", "supNb");
  lookAttrs(e, *sup, "frame", "supF", "supFa", "supFb");
  std::string emotes;
  int n = 0;
  for (const auto& v : jList(*sup, "emotes")) {
    if (!v.is_string()) wrongType("emotes", "a list of texts");
    const auto& s = v.get_ref<const std::string&>();
    if (!isKey(s) || n >= 32) continue;
    if (n++) emotes.push_back(',');
    emotes += s;
  }
  e.attrOpt("supE", emotes);
}

void reactList(XmlElem& e, const json& reactions) {
  // nlohmann's object keeps its keys in byte order already.
  for (auto it = reactions.begin(); it != reactions.end(); ++it) {
    if (!it->is_number_integer() && !it->is_number_unsigned()) wrongType("reactions", "whole numbers");
    e.add("react").attr("k", it.key()).attr("n", it->get<int64_t>());
  }
}

static void playerAttrs(XmlElem& e, const json& p, const Picker& pk, bool flat) {
  e.attr("id", jText(p, "id")).attr("name", jText(p, "name")).attr("farm", jText(p, "farm"));
  optText(e, "code", p, "code");
  e.attrOpt("avatar", pk.get("avatars", jText(p, "avatar")));
  e.attr("money", jNum(p, "money"))
      .attr("hectares", jNum(p, "hectares"))
      .attr("munchie", jInt(p, "munchie"))
      .attr("map", jText(p, "map"))
      .attr("posts", jInt(p, "posts"))
      .attr("online", jTruth(p, "online"));
  optTruth(e, "ai", jTruth(p, "ai"));
  for (const char* k : {"playing", "level", "staff", "badge", "event"}) optText(e, k, p, k);
  e.attrOpt("pin", hubPinAttr(p.is_object() && p.contains("pin") ? p["pin"] : json()));
  e.attrOpt("badges", csvListAttr(p.is_object() && p.contains("badges") ? p["badges"] : json()));
  if (flat) flatSup(e, p);
  else if (const json* s = field(p, "sup"); s && !s->is_object()) wrongType("sup", "an object");
}

XmlElem xPlayerElem(const json& p0, const Picker& pk, bool flat, std::string_view name) {
  const json& p = jRec(p0, name);
  XmlElem e{std::string(name)};
  playerAttrs(e, p, pk, flat);
  return e;
}

XmlElem xMeElem(const json& reply, const Picker& pk, int64_t nowMs) {
  XmlElem e("me");
  playerAttrs(e, jObj(reply, "me"), pk, true);
  optText(e, "mod", reply, "mod");
  int64_t until = jInt(reply, "mutedUntil");
  optInt(e, "mutedUntil", until);
  if (until > nowMs) e.attr("mutedMins", (until - nowMs) / 60000 + 1);
  e.attr("bio", jText(reply, "bio"));
  e.attrOpt("cover", pk.get("covers", jText(reply, "cover")));
  e.attr("followers", jInt(reply, "followers")).attr("following", jInt(reply, "following"));
  return e;
}

XmlElem xFeaturesElem(const json& f) {
  XmlElem e("features");
  for (const char* k : {"crof", "folv", "stories", "messages", "calls", "boards", "games", "dealer", "ai"})
    e.attr(k, jTruth(f, k));
  return e;
}

XmlElem xPostElem(const json& post0, const Picker& pk, std::string_view name) {
  const json& in = jRec(post0, name);
  // Only a before-and-after post is changed, so only that one is copied.
  json fixed;
  if (jTruth(in, "ba") || jText(in, "format") == "beforeAfter") {
    fixed = in;
    fixBeforeAfter(fixed, pk.c);
  }
  const json& p = fixed.is_null() ? in : fixed;
  const std::string image = jText(p, "image");
  const json& media = jList(p, "media");

  std::string photoId;
  if (jText(p, "kind") == "folv" && media.empty() && !jTruth(p, "clip") && !jHas(p, "shared") && isPictureID(image))
    photoId = image;

  XmlElem e{std::string(name)};
  e.attrOpt("photoId", photoId);
  optTruth(e, "canTagPhotos", jTruth(p, "canTagPhotos"));
  optTruth(e, "canViewInsights", jTruth(p, "canViewInsights"));
  for (const char* k : {"savedFolderId", "coauthor", "coauthorName", "collabPending", "collabPendingName",
                        "collabRole", "collabInviteId"})
    optText(e, k, p, k);
  e.attr("id", jText(p, "id"))
      .attr("kind", jText(p, "kind"))
      .attr("author", jText(p, "author"))
      .attr("name", jText(p, "name"))
      .attr("farm", jText(p, "farm"));
  e.attrOpt("avatar", pk.get("avatars", jText(p, "avatar")));
  optText(e, "gameFrom", p, "gameFrom");
  e.attr("caption", jText(p, "caption")).attr("image", image).attr("file", pk.get("crof", image));
  e.attr("time", jInt(p, "time")).attr("likes", jInt(p, "likes")).attr("liked", jTruth(p, "liked"));
  optText(e, "myReact", p, "myReact");
  optText(e, "audience", p, "audience");
  e.attr("mine", jTruth(p, "mine"));
  optTruth(e, "pending", jTruth(p, "pending"));
  for (const char* k : {"game", "gameName", "group", "groupName"}) optText(e, k, p, k);
  e.attrOpt("groupCover", pk.get("covers", jText(p, "groupCover")));
  optText(e, "page", p, "page");
  optText(e, "pageName", p, "pageName");
  e.attrOpt("pageAvatar", pk.get("avatars", jText(p, "pageAvatar")));
  optText(e, "credit", p, "credit");
  optText(e, "creditUrl", p, "creditUrl");
  optTruth(e, "clip", jTruth(p, "clip"));
  optTruth(e, "reel", jTruth(p, "reel"));
  optText(e, "feeling", p, "feeling");
  optText(e, "place", p, "place");
  flatSup(e, p);
  optInt(e, "edited", jInt(p, "edited"));
  optText(e, "showcase", p, "showcase");
  const std::string update = jText(p, "update");
  e.attrOpt("update", update);
  const std::string cover = jText(p, "cover");
  if (update == "avatar" && !cover.empty()) e.attrOpt("coverFile", pk.get("covers", cover));
  for (const char* k : {"staff", "badge", "event"}) optText(e, k, p, k);
  optTruth(e, "pinned", jTruth(p, "pinned"));
  optText(e, "format", p, "format");
  optTruth(e, "ba", jTruth(p, "ba"));
  optTruth(e, "saved", jTruth(p, "saved"));
  e.attrOpt("pin", hubPinAttr(p.contains("pin") ? p["pin"] : json()));
  e.attrOpt("badges", csvListAttr(p.contains("badges") ? p["badges"] : json()));

  for (const auto& t0 : jList(p, "photoTags")) {
    const json& t = jRec(t0, "photoTags");
    XmlElem& x = e.add("photoTag");
    x.attr("id", jText(t, "id"))
        .attr("photoId", jText(t, "photoId"))
        .attr("photoIndex", jInt(t, "photoIndex"))
        .attr("friend", jText(t, "friend"))
        .attr("name", jText(t, "name"))
        .attr("x", jNum(t, "x"))
        .attr("y", jNum(t, "y"));
    optTruth(x, "canRemove", jTruth(t, "canRemove"));
  }
  reactList(e, jObj(p, "reactions"));
  for (const auto& c : jList(p, "comments")) e.add(commentElem(jRec(c, "comments"), pk));
  if (const json* sh = field(p, "shared")) e.add(xPostElem(*sh, pk, "shared"));
  for (const auto& m0 : media) {
    const json& m = jRec(m0, "media");
    const std::string kind = jText(m, "kind"), stem = jText(m, "stem");
    const bool ready = jTruth(m, "ready");
    std::string file, video, mPhoto;
    if (ready && isPictureID(stem)) {
      if (kind == "photo") mPhoto = stem;
      file = pk.get("crof", stem);
      if (kind == "video" && pk.on) video = hubVideo(pk.dir, stem, pk.c);
    }
    XmlElem& x = e.add("m");
    x.attr("kind", kind).attr("file", file).attrOpt("video", video);
    x.attr("w", jInt(m, "w")).attr("h", jInt(m, "h"));
    optNum(x, "dur", jNum(m, "dur"));
    x.attr("ready", ready).attrOpt("photoId", mPhoto);
  }
  for (const auto& t : jList(p, "tags")) e.add("tag").attr("id", jText(jRec(t, "tags"), "id")).attr("name", jText(t, "name"));
  whoElems(e, p, pk, 20);
  if (const json* poll = field(p, "poll")) {
    if (!poll->is_object()) wrongType("poll", "an object");
    XmlElem& x = e.add("poll");
    x.attr("mine", jInt(*poll, "mine")).attr("total", jInt(*poll, "total"));
    optInt(x, "ends", jInt(*poll, "ends"));
    optTruth(x, "closed", jTruth(*poll, "closed"));
    for (const auto& o0 : jList(*poll, "options")) {
      const json& o = jRec(o0, "options");
      x.add("o").attr("t", jText(o, "text")).attr("n", jInt(o, "n"));
    }
  }
  for (const auto& t : jList(p, "mentions"))
    e.add("mention").attr("id", jText(jRec(t, "mentions"), "id")).attr("name", jText(t, "name"));
  return e;
}

XmlElem xStoryElem(const json& s0, const Picker& pk) {
  const json& s = jRec(s0, "stories");
  XmlElem e("story");
  optInt(e, "stickerLayout", jInt(s, "stickerLayout"));
  // Sticker positions are written whenever the Hub sent them, 0 included.
  for (const char* k : {"countdownX", "countdownY", "questionX", "questionY", "songX", "songY", "locationX",
                        "locationY"})
    if (jHas(s, k)) e.attr(k, jNum(s, k));
  optInt(e, "countdownUtc", jInt(s, "countdownUtc"));
  for (const char* k : {"question", "songTitle", "songArtist", "location"}) optText(e, k, s, k);
  e.attr("id", jText(s, "id")).attr("author", jText(s, "author")).attr("name", jText(s, "name"));
  e.attrOpt("avatar", pk.get("avatars", jText(s, "avatar")));
  e.attr("file", pk.get("stories", jText(s, "image")));
  e.attr("text", jText(s, "text"))
      .attr("time", jInt(s, "time"))
      .attr("seen", jTruth(s, "seen"))
      .attr("views", jInt(s, "views"))
      .attr("mine", jTruth(s, "mine"));
  optText(e, "song", s, "song");
  optTruth(e, "studio", jTruth(s, "studio"));
  const json& viewers = jList(s, "viewers");
  const bool viewersOK = jTruth(s, "viewersOK");
  if (jTruth(s, "mine") && (viewersOK || !viewers.empty())) {
    e.attr("viewers", std::to_string(viewers.size()));
    size_t i = 0;
    for (const auto& v0 : viewers) {
      const json& v = jRec(v0, "viewers");
      XmlElem& x = e.add("viewer");
      x.attr("id", jText(v, "id")).attr("name", jText(v, "name"));
      std::string av = jText(v, "avatar");
      if (i++ < 30) x.attrOpt("avatar", pk.get("avatars", av));
      optInt(x, "time", jInt(v, "time"));
    }
  } else {
    for (const auto& v : viewers) (void)jText(jRec(v, "viewers"), "id");  // still checked
  }
  return e;
}

XmlElem xNotifElem(const json& n0, const Picker& pk) {
  const json& n = jRec(n0, "notifications");
  XmlElem e("n");
  optText(e, "tagId", n, "tagId");
  e.attr("id", jText(n, "id")).attr("kind", jText(n, "kind")).attr("from", jText(n, "from")).attr("name", jText(n, "name"));
  e.attrOpt("avatar", pk.get("avatars", jText(n, "avatar")));
  optText(e, "post", n, "post");
  optText(e, "text", n, "text");
  e.attr("time", jInt(n, "time")).attr("read", jTruth(n, "read"));
  return e;
}

XmlElem xBoardElem(const json& b0) {
  const json& b = jRec(b0, "boards");
  XmlElem e("board");
  e.attr("kind", jText(b, "kind")).attr("myRank", jInt(b, "myRank")).attr("total", jInt(b, "total"));
  for (const auto& r0 : jList(b, "rows")) {
    const json& r = jRec(r0, "rows");
    const json& pl = jObj(r, "player");
    XmlElem& x = e.add("row");
    x.attr("rank", jInt(r, "rank")).attr("id", jText(pl, "id")).attr("name", jText(pl, "name")).attr("farm", jText(pl, "farm"));
    (void)jText(pl, "avatar");  // rows carry no avatar file
    x.attr("value", jNum(r, "value")).attr("me", jTruth(r, "me")).attr("online", jTruth(pl, "online"));
  }
  return e;
}

XmlElem xAboutElem(const json& a) {
  XmlElem e("about");
  for (const char* k : {"rel", "relWith", "relWithName"}) optText(e, k, a, k);
  optInt(e, "age", jInt(a, "age"));
  for (const char* k : {"location", "hometown", "work", "song"}) optText(e, k, a, k);
  for (const auto& t : jList(a, "traits")) {
    if (!t.is_string()) wrongType("traits", "a list of texts");
    e.add("trait").text = t.get<std::string>();
  }
  return e;
}

XmlElem xGroupElem(const json& g0, const Picker& pk) {
  const json& g = jRec(g0, "groups");
  XmlElem e("group");
  e.attr("id", jText(g, "id")).attr("name", jText(g, "name")).attr("about", jText(g, "about"));
  e.attrOpt("cover", pk.get("covers", jText(g, "cover")));
  e.attr("private", jTruth(g, "private")).attr("members", jInt(g, "members")).attr("posts", jInt(g, "posts"));
  for (const char* k : {"member", "admin", "owner", "requested"}) e.attr(k, jTruth(g, k));
  e.attr("requests", jInt(g, "requests")).attr("ownerName", jText(g, "ownerName")).attr("last", jInt(g, "last"));
  return e;
}

XmlElem xPageElem(const json& p0, const Picker& pk) {
  const json& p = jRec(p0, "pages");
  XmlElem e("page");
  e.attr("id", jText(p, "id")).attr("name", jText(p, "name")).attr("category", jText(p, "category")).attr("about", jText(p, "about"));
  e.attrOpt("avatar", pk.get("avatars", jText(p, "avatar")));
  (void)jText(p, "cover");  // page covers are not fetched with the sync
  e.attr("followers", jInt(p, "followers"));
  for (const char* k : {"following", "admin", "owner"}) e.attr(k, jTruth(p, k));
  e.attr("ownerName", jText(p, "ownerName")).attr("posts", jInt(p, "posts"));
  return e;
}

XmlElem xChatElem(const json& c0, const Picker& pk) {
  const json& c = jRec(c0, "chats");
  XmlElem e("chat");
  e.attr("id", jText(c, "id")).attr("name", jText(c, "name")).attr("owner", jText(c, "owner"));
  e.attrOpt("admins", csvListAttr(c.contains("admins") ? c["admins"] : json()));
  optTruth(e, "locked", jTruth(c, "locked"));
  e.attrOpt("photo", pk.get("avatars", jText(c, "photo")));
  for (const auto& m0 : jList(c, "members")) {
    const json& m = jRec(m0, "members");
    XmlElem& x = e.add("m");
    x.attr("id", jText(m, "id")).attr("name", jText(m, "name"));
    x.attrOpt("avatar", pk.get("avatars", jText(m, "avatar")));
    optText(x, "staff", m, "staff");
    optText(x, "badge", m, "badge");
    x.attrOpt("pin", hubPinAttr(m.contains("pin") ? m["pin"] : json()));
  }
  return e;
}

XmlElem xHuntElem(const json& h) {
  XmlElem e("hunt");
  e.attr("name", jText(h, "name"))
      .attr("active", jTruth(h, "active"))
      .attr("end", jInt(h, "end"))
      .attr("cap", jInt(h, "cap"))
      .attr("badgeAt", jInt(h, "badgeAt"));
  for (const char* k : {"id", "item", "items", "season"}) optText(e, k, h, k);
  optInt(e, "start", jInt(h, "start"));
  optText(e, "endsText", h, "endsText");
  optText(e, "badgeName", h, "badgeName");
  optInt(e, "frameAt", jInt(h, "frameAt"));
  optText(e, "frameName", h, "frameName");
  for (const char* k : {"n", "today", "todayGame", "rank"}) e.attr(k, jInt(h, k));
  for (const auto& r0 : jList(h, "board")) {
    const json& r = jRec(r0, "board");
    e.add("row").attr("id", jText(r, "id")).attr("name", jText(r, "name")).attr("n", jInt(r, "n"));
  }
  return e;
}

XmlElem xOnlineElem(const json& f0, const Picker& pk, bool withAvatar) {
  const json& f = jRec(f0, "friendsOnline");
  XmlElem e("f");
  e.attr("id", jText(f, "id")).attr("name", jText(f, "name"));
  std::string av = jText(f, "avatar");
  if (withAvatar) e.attrOpt("avatar", pk.get("avatars", av));
  for (const char* k : {"game", "gameName", "level", "server"}) optText(e, k, f, k);
  optTruth(e, "web", jTruth(f, "web"));
  return e;
}

int64_t minsAgo(int64_t t, int64_t nowMs) {
  if (t < 1) return 0;
  int64_t ms = t < 100000000000LL ? t * 1000 : t;
  if (ms > nowMs) return 0;
  return (nowMs - ms) / 60000;
}

std::string cleanPlayText(std::string_view s) { return cutBytes(dropControls(s), 60); }

XmlElem muteList(const json& mutes, int64_t nowMs) {
  XmlElem e("mutes");
  for (auto it = mutes.begin(); it != mutes.end(); ++it) {
    if (!it->is_number_integer() && !it->is_number_unsigned()) wrongType("mutes", "whole numbers");
    if (!isChatID(it.key())) continue;
    int64_t until = it->get<int64_t>();
    if (until == 0)
      e.add("m").attr("with", it.key()).attr("mins", 0).attr("forever", true);
    else if (until > nowMs)
      e.add("m").attr("with", it.key()).attr("mins", (until - nowMs) / 60000 + 1);
  }
  return e;
}

XmlElem inviteList(const json& invites, int64_t nowMs) {
  XmlElem e("invites");
  int n = 0;
  for (const auto& v0 : invites) {
    const json& v = jRec(v0, "invites");
    std::string id = jText(v, "id"), from = jText(v, "from");
    int64_t t = jInt(v, "time");
    std::string name = jText(v, "name"), server = jText(v, "server"), map = jText(v, "map");
    if (!isChatID(id) || !isChatID(from) || n >= 10) continue;
    if (t >= 1 && minsAgo(t, nowMs) >= 31) continue;
    ++n;
    XmlElem& x = e.add("i");
    x.attr("id", id).attr("from", from).attr("name", clip(cleanPlayText(name), 40));
    x.attrOpt("server", cleanPlayText(server)).attrOpt("map", cleanPlayText(map));
    x.attr("mins", minsAgo(t, nowMs));
  }
  return e;
}

XmlElem tickList(const json& ticker, int64_t nowMs) {
  XmlElem e("ticker");
  int n = 0;
  for (const auto& v0 : ticker) {
    const json& v = jRec(v0, "ticker");
    std::string id = jText(v, "id"), text = blankControls(jText(v, "text")), kind = jText(v, "kind");
    int64_t t = jInt(v, "time");
    if (!isChatID(id) || text.empty() || n >= 12) continue;
    ++n;
    XmlElem& x = e.add("t");
    x.attr("id", id).attr("text", clip(text, 140));
    x.attrOpt("kind", clip(cleanPlayText(kind), 16));
    x.attr("mins", minsAgo(t, nowMs));
  }
  return e;
}

XmlElem radioOf(const json& r, int64_t nowMs) {
  if (r.is_null()) return XmlElem();
  if (!r.is_object()) wrongType("radio", "an object");
  std::string id = jText(r, "id"), title = jText(r, "title");
  (void)jText(r, "url");
  double secs = jNum(r, "secs");
  int64_t t = jInt(r, "time");
  bool idOK = !id.empty() && id.size() <= 40 &&
              std::all_of(id.begin(), id.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-'; });
  if (!idOK) return XmlElem();
  XmlElem e("radio");
  e.attr("id", id).attr("title", clip(dropControls(title), 80));
  e.attr("secs", std::isfinite(secs) && std::fabs(secs) < 9e18 ? int64_t(secs) : int64_t(0));
  e.attr("days", minsAgo(t, nowMs) / 1440);
  return e;
}

XmlElem readsList(const json& reads) {
  XmlElem e("reads");
  for (auto c = reads.begin(); c != reads.end(); ++c) {
    if (c->is_null()) continue;
    if (!c->is_object()) wrongType("reads", "an object of objects");
    for (auto r = c->begin(); r != c->end(); ++r) {
      if (!r->is_number_integer() && !r->is_number_unsigned()) wrongType("reads", "times");
      e.add("r").attr("with", c.key()).attr("who", r.key()).attr("t", r->get<int64_t>());
    }
  }
  return e;
}

XmlElem typingList(const json& typing) {
  XmlElem e("typing");
  for (const auto& t0 : typing) {
    const json& t = jRec(t0, "typing");
    e.add("t").attr("with", jText(t, "with")).attr("who", jText(t, "who"));
  }
  return e;
}

XmlElem emojiList(const json& emojis) {
  XmlElem e("emojis");
  for (auto it = emojis.begin(); it != emojis.end(); ++it) {
    if (it->is_null()) continue;
    if (!it->is_string()) wrongType("emojis", "an object of texts");
    const auto& v = it->get_ref<const std::string&>();
    if (!it.key().empty() && !v.empty()) e.add("e").attr("with", it.key()).attr("e", v);
  }
  return e;
}

}  // namespace ov::hub
