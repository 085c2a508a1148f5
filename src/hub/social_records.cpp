/*
 * Reads typed values out of a parsed JSON reply and turns the filled records into XML elements.
 * The readers treat a missing or null field as its default and throw BadReply, naming the field,
 * when the type is wrong. The writers share a Picker, which turns picture ids into paths and
 * remembers the answers behind a mutex, so a picture used by many records is not looked up afresh
 * for each one. Posts and their comments go through templates, so the same code fills a tree
 * element or a streamed one. Ages and remaining times are worked out against the nowMs the caller
 * passes in, in Unix milliseconds; nothing here reads the clock.
 */
#include "hub/social_records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/text.h"
#include "hub/hub_pictures.h"

namespace ov::hub {
namespace {

// Static, so that jObj and jRec can hand out a reference that stays valid after they return.
// emptyList does the same for jList.
const json& emptyObject() {
  static const json o = json::object();
  return o;
}
const json& emptyList() {
  static const json l = json::array();
  return l;
}

// Gives nullptr for a missing key, for a null value and also when o itself is not an object. The
// readers below rest on this for their defaults, so {"server": null} reads the same as {}. A
// caller that must refuse a wrong container has to check it first, with jObj or jRec.
const json* field(const json& o, std::string_view key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return nullptr;
  return &*it;
}

// Builds the whole refusal text, such as: bad reply from the server: "server" is not a text. The
// tests compare these words exactly. Being noreturn, it lets jInt end on a call to it without a
// return value.
[[noreturn]] void wrongType(std::string_view key, const char* want) {
  throw BadReply("bad reply from the server: " + goQuote(key) + " is not " + want);
}

// Counts bytes, not characters, and does not look at the content; an empty id is refused.
bool isChatID(std::string_view s) { return !s.empty() && s.size() <= 40; }

// Optional attributes: left out when empty, 0 or false.
template <class E>
void optInt(E& e, std::string_view name, int64_t v) {
  if (v != 0) e.attr(name, v);
}
template <class E>
void optNum(E& e, std::string_view name, double v) {
  if (v != 0) e.attr(name, v);
}
template <class E>
void optTruth(E& e, std::string_view name, bool v) {
  if (v) e.attr(name, true);
}

// Control characters become blanks; both ends trimmed.
std::string blankControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    // The ranges cover the ASCII controls, DEL and the C1 controls U+0080 to U+009F. The test is
    // on the decoded code point, because the bytes 0x80 to 0x9f also occur inside ordinary
    // multi-byte characters and must not be replaced there.
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0))
      out.push_back(' ');
    else
      out.append(s.substr(i, n));
    i += n;
  }
  return trimSpace(out);
}

// Removes the same control characters that blankControls replaces: "a", tab, "b" becomes "ab" here
// and "a b" there. Use it for short names, and the other where words must stay apart.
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

// The writers below fill either a tree element or an element of an XmlStream (the
// big feed lists); only the room taken ahead differs.
void roomFor(XmlElem& e, size_t attrs, size_t children) {
  // The attribute count is a total for the element, while the children are added to those already
  // there, since whoElems may run on an element that has other children.
  e.attrs.reserve(attrs);
  e.children.reserve(e.children.size() + children);
}
// Picked by overload for streamed elements, which have nothing to reserve; it lets the templates
// call roomFor without knowing their target.
void roomFor(XmlStream::Elem&, size_t, size_t) {}

// The "avatars" of the first `limit` entries of a who list; later entries stay without.
template <class E>
void whoElems(E& e, const std::vector<Who>& who, const Picker& pk, size_t limit) {
  size_t i = 0;
  roomFor(e, 0, who.size());
  for (const auto& w : who) {
    auto& x = e.add("who");
    x.attr("id", w.id).attr("name", w.name);
    // The counter rises for each entry, with or without a picture, so the limit counts places in
    // the list. Past it pk.get is not called at all, which keeps a long list from causing a lookup
    // per person.
    if (i++ < limit) x.attrOpt("avatar", pk.get("avatars", w.avatar));
    x.attr("k", w.k);
  }
}

template <class E>
void supAttrs(E& e, const SupMarks& m) {
  for (const auto& [k, v] : m.attrs) e.attr(k, v);
}

template <class E>
void reactRows(E& e, const Reactions& r) {
  for (const auto& [k, n] : r.rows) e.add("react").attr("k", k).attr("n", n);
}

// All attributes, those of supAttrs included, are put on before reactRows and whoElems add
// children, because in XML attributes stand in the start tag ahead of any child. Keep a new
// attribute above those two calls.
template <class E>
void commentInto(E& e, const Comment& c, const Picker& pk) {
  e.attr("id", c.id).attr("author", c.author).attr("name", c.name).attr("text", c.text).attr("time", c.time).attr("mine", c.mine);
  e.attrOpt("avatar", pk.get("avatars", c.avatar));
  e.attrOpt("parent", c.parent).attrOpt("replyTo", c.replyTo);
  optInt(e, "likes", c.likes);
  e.attrOpt("myReact", c.myReact);
  optTruth(e, "pinned", c.pinned);
  e.attrOpt("staff", c.staff).attrOpt("badge", c.badge).attrOpt("pin", c.pin);
  supAttrs(e, c.sup);
  reactRows(e, c.reactions);
  whoElems(e, c.who, pk, 8);
}

bool readyPhoto(const Media& m) { return m.ready && m.kind == "photo" && !m.stem.empty(); }

}  // namespace

std::string jText(const json& o, std::string_view key) {
  const json* v = field(o, key);
  if (!v) return {};
  if (!v->is_string()) wrongType(key, "a text");
  return v->get_ref<const std::string&>();
}

// Whole numbers only: 1.5 and 1e3 are both refused, since the parser holds each of them as a
// floating-point value.
int64_t jInt(const json& o, std::string_view key) {
  const json* v = field(o, key);
  if (!v) return 0;
  // The unsigned case must come first: is_number_integer is also true for unsigned values, so
  // 9223372036854775808 would otherwise be converted to int64_t without the range check. The
  // parser stores non-negative whole numbers as unsigned, so ordinary positive values take this
  // branch.
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) wrongType(key, "a whole number in range");
    return int64_t(u);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  wrongType(key, "a whole number");
}

// Accepts whole numbers as well as fractions, unlike jInt; 5 is read as 5.0.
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

// Tells a field that was sent from one left at its default, which jInt and the others cannot do. A
// null counts as not sent, and a value of the wrong type counts as sent.
bool jHas(const json& o, std::string_view key) { return field(o, key) != nullptr; }

// Checks only that the value is a list; its items are still unchecked, and jRec does that for
// lists of objects. The reference points into o, or to the shared empty list, so the reply must
// outlive its use.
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

// Checks one item of a list. A null item becomes an empty object, hence a record of defaults, and
// is not skipped. The name in the refusal is the one the caller passes, which need not be the key
// of the list: {"friends": [7]} is refused as "player".
const json& jRec(const json& v, std::string_view what) {
  if (v.is_null()) return emptyObject();
  if (!v.is_object()) wrongType(what, "a list of objects");
  return v;
}

// Exactly sixteen hex digits in lower case; "ABCDEF0123456789" is refused. postInto uses it to
// decide whether an image or a media stem may be given out as a photo id or looked up.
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

// The pointer is used after the lock is released, so an entry must stay where it is and keep its
// value once added. Erasing or overwriting entries would break callers that still hold one.
const std::string* PickMemo::find(std::string_view key) const {
  std::scoped_lock l(mu_);
  auto it = seen_.find(key);
  return it == seen_.end() ? nullptr : &it->second;
}

const std::string& PickMemo::put(std::string key, std::string value) {
  std::scoped_lock l(mu_);
  // emplace keeps an existing entry, so when two threads work out the same key the first value
  // stays and both get a reference to that one string.
  return seen_.emplace(std::move(key), std::move(value)).first->second;
}

// The memo key is folder and id joined by a slash, as in "avatars/p1", so the same id in two
// folders stays apart. The lookup runs between find and put with the memo's lock released, so a
// slow picture does not hold up other threads; the price is that two of them may look up the same
// one.
const std::string& Picker::get(std::string_view folder, std::string_view id) const {
  static const std::string kNone;
  if (!on || id.empty()) return kNone;
  std::string key;
  key.reserve(folder.size() + 1 + id.size());
  key.append(folder).append(1, '/').append(id);
  if (const std::string* known = memo.find(key)) return *known;
  std::string path;
  try {
    path = hubPicture(dir, folder, id, c);
  } catch (const std::exception&) {
    // a picture that cannot be had leaves its attribute empty
  }
  // A failed lookup is stored too, as an empty path, so a picture that cannot be had is not tried
  // again for as long as this memo lives.
  return memo.put(std::move(key), std::move(path));
}

int64_t unixMs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

namespace {
// One template serves both JSON types so that their fields cannot drift apart. With ordered_json
// the order of the assignments is the order in the output, whereas plain json sorts its keys. The
// id, from, to, text and time are written even when empty or 0; the rest only when set.
template <class J>
J messageObject(const HubMessage& m) {
  J o;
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
}  // namespace

nlohmann::ordered_json hubMessageJSON(const HubMessage& m) { return messageObject<nlohmann::ordered_json>(m); }
json hubMessageValue(const HubMessage& m) { return messageObject<json>(m); }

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

// The tag name is a parameter because meElem starts from the same attributes under the tag "me"
// and then adds its own.
XmlElem playerElem(const Player& p, const Picker& pk, std::string_view name) {
  XmlElem e{std::string(name)};
  e.attr("id", p.id).attr("name", p.name).attr("farm", p.farm);
  e.attrOpt("code", p.code);
  e.attrOpt("avatar", pk.get("avatars", p.avatar));
  e.attr("money", p.money).attr("hectares", p.hectares).attr("munchie", p.munchie).attr("map", p.map).attr("posts", p.posts).attr("online", p.online);
  optTruth(e, "ai", p.ai);
  e.attrOpt("playing", p.playing).attrOpt("level", p.level).attrOpt("staff", p.staff).attrOpt("badge", p.badge).attrOpt("event", p.event);
  e.attrOpt("pin", p.pin).attrOpt("badges", p.badges);
  supAttrs(e, p.sup);
  return e;
}

XmlElem meElem(const SyncReply& r, const Picker& pk, int64_t nowMs) {
  XmlElem e = playerElem(r.me, pk, "me");
  e.attrOpt("mod", r.mod);
  optInt(e, "mutedUntil", r.mutedUntil);
  // Rounded so that a running mute never shows 0 minutes: 30000 ms left gives 0 + 1 = 1, and 90000
  // ms gives 1 + 1 = 2. mutedUntil itself is written whenever it is not 0, even when it has
  // passed.
  if (r.mutedUntil > nowMs) e.attr("mutedMins", (r.mutedUntil - nowMs) / 60000 + 1);
  e.attr("bio", r.bio);
  e.attrOpt("cover", pk.get("covers", r.cover));
  e.attr("followers", r.followers).attr("following", r.following);
  return e;
}

// The flags carry no names of their own: f[i] is written under names[i], so both must keep the
// same order. f[5], for example, is boards. A new feature changes the array size, the list and the
// loop bound together.
XmlElem featuresElem(const bool (&f)[9]) {
  XmlElem e("features");
  const char* names[] = {"crof", "folv", "stories", "messages", "calls", "boards", "games", "dealer", "ai"};
  for (int i = 0; i < 9; ++i) e.attr(names[i], f[i]);
  return e;
}

namespace {
template <class E>
void postInto(E& e, const Post& in, const Picker& pk) {
  // Before-and-after posts keep both photos only where the player asked to compare;
  // only such a post is copied to be changed.
  std::optional<Post> fixed;
  // The copy starts with its marks and image cleared, and only a usable pair gets them back. With
  // two media and a ready second photo, that photo becomes the image; the first stays only if
  // comparePosts is on and it is ready too, else it is erased and a plain one-photo post remains.
  // With one medium, three, or a second that is not ready, the post loses its media and image and
  // keeps its text.
  if (in.ba || in.format == "beforeAfter") {
    fixed = in;
    Post& f = *fixed;
    f.format.clear();
    f.ba = false;
    f.image.clear();
    if (f.media.size() == 2 && readyPhoto(f.media[1])) {
      f.image = f.media[1].stem;
      if (pk.c.comparePosts && readyPhoto(f.media[0])) {
        f.format = "beforeAfter";
        f.ba = true;
      } else {
        f.media.erase(f.media.begin());
      }
    } else {
      f.media.clear();
    }
  }
  // From here on only p may be read; using in would bring back the photos and marks removed above.
  const Post& p = fixed ? *fixed : in;

  std::string photoId;
  // Offered only when the post is a single plain picture: no media list, no clip, no shared post.
  // Media entries carry their own photoId below.
  if (p.kind == "folv" && p.media.empty() && !p.clip && p.shared.empty() && isPictureID(p.image)) photoId = p.image;

  roomFor(e, 32, 0);  // a post takes about twenty attributes: room for them at once
  e.attrOpt("photoId", photoId);
  optTruth(e, "canTagPhotos", p.canTagPhotos);
  optTruth(e, "canViewInsights", p.canViewInsights);
  e.attrOpt("savedFolderId", p.savedFolderId).attrOpt("coauthor", p.coauthor).attrOpt("coauthorName", p.coauthorName);
  e.attrOpt("collabPending", p.collabPending).attrOpt("collabPendingName", p.collabPendingName);
  e.attrOpt("collabRole", p.collabRole).attrOpt("collabInviteId", p.collabInviteId);
  e.attr("id", p.id).attr("kind", p.kind).attr("author", p.author).attr("name", p.name).attr("farm", p.farm);
  e.attrOpt("avatar", pk.get("avatars", p.avatar));
  e.attrOpt("gameFrom", p.gameFrom);
  e.attr("caption", p.caption).attr("image", p.image).attr("file", pk.get("crof", p.image));
  e.attr("time", p.time).attr("likes", p.likes).attr("liked", p.liked);
  e.attrOpt("myReact", p.myReact).attrOpt("audience", p.audience);
  e.attr("mine", p.mine);
  optTruth(e, "pending", p.pending);
  e.attrOpt("game", p.game).attrOpt("gameName", p.gameName).attrOpt("group", p.group).attrOpt("groupName", p.groupName);
  e.attrOpt("groupCover", pk.get("covers", p.groupCover));
  e.attrOpt("page", p.page).attrOpt("pageName", p.pageName);
  e.attrOpt("pageAvatar", pk.get("avatars", p.pageAvatar));
  e.attrOpt("credit", p.credit).attrOpt("creditUrl", p.creditUrl);
  optTruth(e, "clip", p.clip);
  optTruth(e, "reel", p.reel);
  e.attrOpt("feeling", p.feeling).attrOpt("place", p.place);
  supAttrs(e, p.sup);
  optInt(e, "edited", p.edited);
  e.attrOpt("showcase", p.showcase);
  e.attrOpt("update", p.update);
  // The cover is looked up only for an avatar update that has one, so other posts cost no lookup
  // in "covers".
  if (p.update == "avatar" && !p.cover.empty()) e.attrOpt("coverFile", pk.get("covers", p.cover));
  e.attrOpt("staff", p.staff).attrOpt("badge", p.badge).attrOpt("event", p.event);
  optTruth(e, "pinned", p.pinned);
  e.attrOpt("format", p.format);
  optTruth(e, "ba", p.ba);
  optTruth(e, "saved", p.saved);
  e.attrOpt("pin", p.pin).attrOpt("badges", p.badges);

  for (const auto& t : p.photoTags) {
    auto& x = e.add("photoTag");
    x.attr("id", t.id).attr("photoId", t.photoId).attr("photoIndex", t.photoIndex).attr("friend", t.friendID).attr("name", t.name);
    x.attr("x", t.x).attr("y", t.y);
    optTruth(x, "canRemove", t.canRemove);
  }
  reactRows(e, p.reactions);
  for (const auto& c : p.comments) commentInto(e.add("comment"), c, pk);
  // A shared post is written by the same function under another tag, so the before-and-after rule
  // and the picture lookups apply to it as well. The depth of the recursion is that of the nesting
  // in the record.
  for (const auto& sh : p.shared) postInto(e.add("shared"), sh, pk);
  for (const auto& m : p.media) {
    std::string file, video, mPhoto;
    // A medium that is not ready, or whose stem is not a picture id, is still written with its
    // kind and size, but with an empty file and without video or photoId. No lookup is made for
    // it.
    if (m.ready && isPictureID(m.stem)) {
      if (m.kind == "photo") mPhoto = m.stem;
      file = pk.get("crof", m.stem);
      // hubVideo is called directly and not through pk.get, so the pk.on switch has to be tested
      // here, and the result is not kept in the memo.
      if (m.kind == "video" && pk.on) video = hubVideo(pk.dir, m.stem, pk.c);
    }
    auto& x = e.add("m");
    x.attr("kind", m.kind).attr("file", file).attrOpt("video", video);
    x.attr("w", m.w).attr("h", m.h);
    optNum(x, "dur", m.dur);
    x.attr("ready", m.ready).attrOpt("photoId", mPhoto);
  }
  for (const auto& t : p.tags) e.add("tag").attr("id", t.id).attr("name", t.name);
  whoElems(e, p.who, pk, 20);
  for (const auto& poll : p.poll) {
    auto& x = e.add("poll");
    x.attr("mine", poll.mine).attr("total", poll.total);
    optInt(x, "ends", poll.ends);
    optTruth(x, "closed", poll.closed);
    for (const auto& o : poll.options) x.add("o").attr("t", o.text).attr("n", o.n);
  }
  for (const auto& t : p.mentions) e.add("mention").attr("id", t.id).attr("name", t.name);
}
}  // namespace

XmlElem postElem(const Post& p, const Picker& pk, std::string_view name) {
  XmlElem e{std::string(name)};
  postInto(e, p, pk);
  return e;
}

// The streamed twin of postElem: the caller has already opened the element and chosen its tag, and
// postInto fills it in place without building a tree.
void writePost(XmlStream::Elem& e, const Post& p, const Picker& pk) { postInto(e, p, pk); }

XmlElem storyElem(const Story& s, const Picker& pk) {
  // Runs parallel to s.sticker and s.stickerSent: index 4 is songX in all three. Reordering the
  // names alone would move stickers to the wrong place.
  static const char* const kSticker[8] = {"countdownX", "countdownY", "questionX", "questionY",
                                          "songX",      "songY",      "locationX", "locationY"};
  XmlElem e("story");
  optInt(e, "stickerLayout", s.stickerLayout);
  // Sticker positions are written whenever the Hub sent them, 0 included.
  for (int i = 0; i < 8; ++i)
    if (s.stickerSent[i]) e.attr(kSticker[i], s.sticker[i]);
  optInt(e, "countdownUtc", s.countdownUtc);
  e.attrOpt("question", s.question).attrOpt("songTitle", s.songTitle).attrOpt("songArtist", s.songArtist).attrOpt("location", s.location);
  e.attr("id", s.id).attr("author", s.author).attr("name", s.name);
  e.attrOpt("avatar", pk.get("avatars", s.avatar));
  e.attr("file", pk.get("stories", s.image));
  e.attr("text", s.text).attr("time", s.time).attr("seen", s.seen).attr("views", s.views).attr("mine", s.mine);
  e.attrOpt("song", s.song);
  optTruth(e, "studio", s.studio);
  // Viewers are written only on the player's own story. viewersOK lets an empty list be told from
  // an unknown one: when it is set, viewers="0" is written, otherwise the attribute is left out.
  if (s.mine && (s.viewersOK || !s.viewers.empty())) {
    e.attr("viewers", std::to_string(s.viewers.size()));
    size_t i = 0;
    for (const auto& v : s.viewers) {
      XmlElem& x = e.add("viewer");
      x.attr("id", v.id).attr("name", v.name);
      // The first 30 viewers get an avatar lookup; later ones are still listed, and the count
      // above covers them all.
      if (i++ < 30) x.attrOpt("avatar", pk.get("avatars", v.avatar));
      optInt(x, "time", v.time);
    }
  }
  return e;
}

XmlElem notifElem(const Notif& n, const Picker& pk) {
  XmlElem e("n");
  e.attrOpt("tagId", n.tagId);
  e.attr("id", n.id).attr("kind", n.kind).attr("from", n.from).attr("name", n.name);
  e.attrOpt("avatar", pk.get("avatars", n.avatar));
  e.attrOpt("post", n.post).attrOpt("text", n.text);
  e.attr("time", n.time).attr("read", n.read);
  return e;
}

XmlElem boardElem(const Board& b) {
  XmlElem e("board");
  e.attr("kind", b.kind).attr("myRank", b.myRank).attr("total", b.total);
  for (const auto& r : b.rows) {
    XmlElem& x = e.add("row");
    x.attr("rank", r.rank).attr("id", r.id).attr("name", r.name).attr("farm", r.farm);
    x.attr("value", r.value).attr("me", r.me).attr("online", r.online);
  }
  return e;
}

XmlElem aboutElem(const About& a) {
  XmlElem e("about");
  e.attrOpt("rel", a.rel).attrOpt("relWith", a.relWith).attrOpt("relWithName", a.relWithName);
  optInt(e, "age", a.age);
  e.attrOpt("location", a.location).attrOpt("hometown", a.hometown).attrOpt("work", a.work).attrOpt("song", a.song);
  for (const auto& t : a.traits) e.add("trait").text = t;
  return e;
}

XmlElem groupElem(const Group& g, const Picker& pk) {
  XmlElem e("group");
  e.attr("id", g.id).attr("name", g.name).attr("about", g.about);
  e.attrOpt("cover", pk.get("covers", g.cover));
  e.attr("private", g.isPrivate).attr("members", g.members).attr("posts", g.posts);
  e.attr("member", g.member).attr("admin", g.admin).attr("owner", g.owner).attr("requested", g.requested);
  e.attr("requests", g.requests).attr("ownerName", g.ownerName).attr("last", g.last);
  return e;
}

// With withCover false the cover is not even looked up, so a caller that does not show covers pays
// nothing for them. onlineElem treats withAvatar the same way.
XmlElem pageElem(const Page& p, const Picker& pk, bool withCover) {
  XmlElem e("page");
  e.attr("id", p.id).attr("name", p.name).attr("category", p.category).attr("about", p.about);
  e.attrOpt("avatar", pk.get("avatars", p.avatar));
  if (withCover) e.attrOpt("cover", pk.get("covers", p.cover));
  e.attr("followers", p.followers);
  e.attr("following", p.following).attr("admin", p.admin).attr("owner", p.owner);
  e.attr("ownerName", p.ownerName).attr("posts", p.posts);
  return e;
}

XmlElem chatElem(const Chat& c, const Picker& pk) {
  XmlElem e("chat");
  e.attr("id", c.id).attr("name", c.name).attr("owner", c.owner);
  e.attrOpt("admins", c.admins);
  optTruth(e, "locked", c.locked);
  e.attrOpt("photo", pk.get("avatars", c.photo));
  for (const auto& m : c.members) {
    XmlElem& x = e.add("m");
    x.attr("id", m.id).attr("name", m.name);
    x.attrOpt("avatar", pk.get("avatars", m.avatar));
    x.attrOpt("staff", m.staff).attrOpt("badge", m.badge).attrOpt("pin", m.pin);
  }
  return e;
}

XmlElem huntElem(const Hunt& h) {
  XmlElem e("hunt");
  e.attr("name", h.name).attr("active", h.active).attr("end", h.end).attr("cap", h.cap).attr("badgeAt", h.badgeAt);
  e.attrOpt("id", h.id).attrOpt("item", h.item).attrOpt("items", h.items).attrOpt("season", h.season);
  optInt(e, "start", h.start);
  e.attrOpt("endsText", h.endsText).attrOpt("badgeName", h.badgeName);
  optInt(e, "frameAt", h.frameAt);
  e.attrOpt("frameName", h.frameName);
  e.attr("n", h.n).attr("today", h.today).attr("todayGame", h.todayGame).attr("rank", h.rank);
  for (const auto& r : h.board) e.add("row").attr("id", r.id).attr("name", r.name).attr("n", r.n);
  return e;
}

XmlElem onlineElem(const Online& f, const Picker& pk, bool withAvatar) {
  XmlElem e("f");
  e.attr("id", f.id).attr("name", f.name);
  if (withAvatar) e.attrOpt("avatar", pk.get("avatars", f.avatar));
  e.attrOpt("game", f.game).attrOpt("gameName", f.gameName).attrOpt("level", f.level).attrOpt("server", f.server);
  optTruth(e, "web", f.web);
  return e;
}

// Whole minutes since t, rounded down. A result of 0 can mean no time given, a time in the future
// or less than a minute ago, so callers that care must look at t themselves, as inviteElems does.
int64_t minsAgo(int64_t t, int64_t nowMs) {
  if (t < 1) return 0;
  // Accepts seconds as well as milliseconds: a value below 100000000000 is taken as seconds, so
  // 1700000000 becomes 1700000000000, while 1700000000000 is used as it is.
  int64_t ms = t < 100000000000LL ? t * 1000 : t;
  if (ms > nowMs) return 0;
  return (nowMs - ms) / 60000;
}

std::string cleanPlayText(std::string_view s) { return cutBytes(dropControls(s), 60); }

// An end time of 0 means muted for good and is written with mins 0 and forever; it has to be
// tested before the comparison with nowMs, which would drop it as expired. Mutes that have run out
// are left out, and the minutes are rounded as in meElem.
XmlElem muteElems(const std::vector<std::pair<std::string, int64_t>>& mutes, int64_t nowMs) {
  XmlElem e("mutes");
  for (const auto& [with, until] : mutes) {
    if (!isChatID(with)) continue;
    if (until == 0)
      e.add("m").attr("with", with).attr("mins", 0).attr("forever", true);
    else if (until > nowMs)
      e.add("m").attr("with", with).attr("mins", (until - nowMs) / 60000 + 1);
  }
  return e;
}

XmlElem inviteElems(const std::vector<Invite>& invites, int64_t nowMs) {
  XmlElem e("invites");
  int n = 0;
  for (const auto& v : invites) {
    if (!isChatID(v.id) || !isChatID(v.from) || n >= 10) continue;
    // An invite lasts through its 30th minute: at 30 min 59 s minsAgo gives 30 and it stays, at 31
    // min it goes. One without a time cannot expire and is shown with mins 0. Skipped invites do
    // not use up the ten places.
    if (v.time >= 1 && minsAgo(v.time, nowMs) >= 31) continue;
    ++n;
    XmlElem& x = e.add("i");
    x.attr("id", v.id).attr("from", v.from).attr("name", clip(cleanPlayText(v.name), 40));
    x.attrOpt("server", cleanPlayText(v.server)).attrOpt("map", cleanPlayText(v.map));
    x.attr("mins", minsAgo(v.time, nowMs));
  }
  return e;
}

XmlElem tickElems(const std::vector<Tick>& ticker, int64_t nowMs) {
  XmlElem e("ticker");
  int n = 0;
  for (const auto& v : ticker) {
    // Cleaned before the emptiness test, so a text made only of line breaks or blanks is dropped
    // and takes none of the twelve places.
    std::string text = blankControls(v.text);
    if (!isChatID(v.id) || text.empty() || n >= 12) continue;
    ++n;
    XmlElem& x = e.add("t");
    x.attr("id", v.id).attr("text", clip(text, 140));
    x.attrOpt("kind", clip(cleanPlayText(v.kind), 16));
    x.attr("mins", minsAgo(v.time, nowMs));
  }
  return e;
}

// An id that is empty, over 40 bytes or holds anything but letters, digits, "_" and "-" gives a
// default-constructed element in place of a radio one, so the caller has to recognise that case.
XmlElem radioElem(const Radio& r, int64_t nowMs) {
  const std::string& id = r.id;
  bool idOK = !id.empty() && id.size() <= 40 &&
              std::all_of(id.begin(), id.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-'; });
  if (!idOK) return XmlElem();
  XmlElem e("radio");
  e.attr("id", id).attr("title", clip(dropControls(r.title), 80));
  // Converting NaN, an infinity or a double outside the int64_t range is undefined behaviour, so
  // such lengths become 0. The bound 9e18 lies just under the largest int64_t, about 9.22e18; a
  // fraction is cut off, 185.7 giving 185.
  e.attr("secs", std::isfinite(r.secs) && std::fabs(r.secs) < 9e18 ? int64_t(r.secs) : int64_t(0));
  // 1440 minutes make a day and the division rounds down: 2879 minutes is still 1 day.
  e.attr("days", minsAgo(r.time, nowMs) / 1440);
  return e;
}

// No entries give a bare element, not a missing one; typingElems and emojiElems behave alike.
XmlElem readElems(const std::vector<Read>& reads) {
  XmlElem e("reads");
  for (const auto& r : reads) e.add("r").attr("with", r.with).attr("who", r.who).attr("t", r.t);
  return e;
}

XmlElem typingElems(const std::vector<std::pair<std::string, std::string>>& typing) {
  XmlElem e("typing");
  for (const auto& [with, who] : typing) e.add("t").attr("with", with).attr("who", who);
  return e;
}

// Filters nothing: each pair becomes a child, even with an empty value. The tests expect
// {"emojis": {"d": ""}} to give the document of an empty reply, so empty values have to be dropped
// before the list gets here.
XmlElem emojiElems(const std::vector<std::pair<std::string, std::string>>& emojis) {
  XmlElem e("emojis");
  for (const auto& [with, v] : emojis) e.add("e").attr("with", with).attr("e", v);
  return e;
}

}  // namespace ov::hub
