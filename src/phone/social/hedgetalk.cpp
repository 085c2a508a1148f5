// Hedgetalk, the phone's chat-and-snap app: chats, snaps, stories, the spotlight and
// the people page. Every kind beginning with "ht" is taken here.
#include <map>
#include <set>
#include <string>
#include <vector>
#include "base/error.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
#include "phone/social/hub_handlers.h"
#include "phone/hub_json.h"
#include "phone/social/ht_pictures.h"
#include "phone/social/social_common.h"
#include "phone/social/social_docs.h"
namespace ov::phone {
using namespace social;
using hub::ciText;
using hub::ciTruth;
namespace {
// Avatars per list of the people page.
constexpr size_t kPeopleAvatars = 60;

// A value of 0 leaves the attribute out, while a negative one is written. Fields that must show
// even at zero use attr directly, as the views of a spotlight post do.
void optInt(XmlElem& e, const char* k, int64_t v) {
  if (v) e.attr(k, v);
}
// Writes the attribute just for true, so its absence means false. Plain attr calls, such as the
// one for hourglass, write both values.
void optTrue(XmlElem& e, const char* k, bool v) {
  if (v) e.attr(k, true);
}

// A snap or story element whose picture is filled after the whole reply was read.
struct Pictured {
  XmlElem elem;
  std::string id;
};

}  // namespace

namespace social {
// Works in two passes: all lists are copied out of the reply into local vectors, then avatars and
// pictures are looked up and the elements added. The document's order is therefore fixed as
// friends, snaps, sent, chats, stories, whatever the order in the reply. keep collects the file
// names of the pictures placed in the document, which htSync needs for pruning.
XmlElem htSyncDoc(const json& r, const hub::Picker& pk, const HtFetch& fetch, std::set<std::string>& keep) {
  const bool host = pk.on;
  XmlElem doc("hedgetalk");
  doc.attr("me", ciText(r, "me")).attr("time", hubInt(r, "time"));
  optInt(doc, "score", hubInt(r, "score"));
  doc.attr("pictures", host);
  // Everything is read before any picture is fetched: a damaged reply fetches nothing.
  struct Friend {
    std::string id, name, avatar;
    int64_t streak, score;
    bool hourglass;
  };
  std::vector<Friend> friends;
  for (const auto& v : hubList(r, "friends")) {
    const json& f = hubRec(v, "friends");
    friends.push_back({ciText(f, "id"), ciText(f, "name"), ciText(f, "avatar"), hubInt(f, "streak"),
                       hubInt(f, "score"), ciTruth(f, "hourglass")});
  }
  // The id is kept beside the element because the picture is fetched by it later. These elements
  // stay out of doc until then, as the file attribute is still to be added.
  std::vector<Pictured> snaps, stories;
  for (const auto& v : hubList(r, "inbox")) {
    const json& s = hubRec(v, "inbox");
    XmlElem e("snap");
    e.attr("id", ciText(s, "id")).attr("from", ciText(s, "from")).attr("caption", ciText(s, "caption"));
    e.attr("timer", hubInt(s, "timer")).attr("time", hubInt(s, "time"));
    snaps.push_back({std::move(e), ciText(s, "id")});
  }
  std::vector<XmlElem> sent, chats;
  for (const auto& v : hubList(r, "sent")) {
    const json& s = hubRec(v, "sent");
    XmlElem e("sent");
    e.attr("id", ciText(s, "id")).attr("to", ciText(s, "to")).attr("time", hubInt(s, "time"));
    e.attr("opened", hubInt(s, "opened"));
    sent.push_back(std::move(e));
  }
  for (const auto& v : hubList(r, "chats")) {
    const json& m = hubRec(v, "chats");
    XmlElem e("chat");
    e.attr("id", ciText(m, "id")).attr("from", ciText(m, "from")).attr("to", ciText(m, "to"));
    e.attr("text", ciText(m, "text")).attr("time", hubInt(m, "time")).attr("seen", hubInt(m, "seen"));
    e.attr("saved", ciTruth(m, "saved"));
    optTrue(e, "savedMe", ciTruth(m, "savedMe"));
    optTrue(e, "savedThem", ciTruth(m, "savedThem"));
    e.attr("mine", ciTruth(m, "mine"));
    chats.push_back(std::move(e));
  }
  for (const auto& v : hubList(r, "stories")) {
    const json& s = hubRec(v, "stories");
    XmlElem e("story");
    e.attr("id", ciText(s, "id")).attr("author", ciText(s, "author")).attr("caption", ciText(s, "caption"));
    e.attr("time", hubInt(s, "time")).attr("seen", ciTruth(s, "seen")).attr("views", hubInt(s, "views"));
    e.attr("mine", ciTruth(s, "mine"));
    stories.push_back({std::move(e), ciText(s, "id")});
  }

  for (const auto& f : friends) {
    XmlElem& e = doc.add("friend");
    e.attr("id", f.id).attr("name", f.name);
    e.attrOpt("avatar", pk.get("avatars", f.avatar));
    e.attr("streak", f.streak).attr("hourglass", f.hourglass);
    optInt(e, "score", f.score);
  }
  auto fill = [&](std::vector<Pictured>& list) {
    // For a guest the snaps and stories are still listed, but without a file, and keep stays
    // empty.
    if (!host) return;
    for (auto& p : list) {
      try {
        // If the fetch throws, neither the attribute nor the keep entry is made, so the two agree.
        // One failed picture does not stop the others in the list.
        const std::string file = fetch(p.id);
        p.elem.attr("file", file);
        // Stores the name without its folder: "pics/a.png" becomes "a.png". With no slash, find
        // gives npos, and adding 1 wraps it to 0, so the whole text is kept.
        keep.insert(file.substr(file.find('/') + 1));
      } catch (const std::exception&) {
        // Left without a picture; the next sync asks again.
      }
    }
  };
  fill(snaps);
  fill(stories);
  for (auto& s : snaps) doc.add(std::move(s.elem));
  for (auto& s : sent) doc.add(std::move(s));
  for (auto& m : chats) doc.add(std::move(m));
  for (auto& s : stories) doc.add(std::move(s.elem));
  return doc;
}

XmlElem htPeopleDoc(const json& r, const hub::Picker& pk) {
  // Same settings as pk but switched off, for rows past the avatar limit; they still go through
  // the same get call and stay in the list.
  const hub::Picker off{pk.c, pk.dir, false};
  XmlElem doc("htpeople");
  doc.attr("score", hubInt(r, "score"));
  // These names serve both as the keys in the reply and as the element names, and their order here
  // is the order in the document.
  for (const char* list : {"suggest", "incoming", "outgoing", "friends"}) {
    XmlElem w(list);
    // Starts again for each list, so a long list of suggestions does not use up the avatars of the
    // friends. It counts rows, with or without an avatar: rows 0 to 59 use pk, and row 60 onwards
    // uses off.
    size_t i = 0;
    for (const auto& v : hubList(r, list)) {
      const json& p = hubRec(v, list);
      const std::string avatar = ciText(p, "avatar");
      XmlElem e("p");
      e.attr("id", ciText(p, "id")).attr("name", ciText(p, "name"));
      e.attrOpt("farm", ciText(p, "farm"));
      // The remaining fields are read before the avatar is looked up, so a row that cannot be read
      // fails before its own picture is asked for.
      const bool online = ciTruth(p, "online");
      const int64_t mutual = hubInt(p, "mutual"), score = hubInt(p, "score"), time = hubInt(p, "time");
      const std::string reason = ciText(p, "reason");
      e.attrOpt("avatar", (i++ < kPeopleAvatars ? pk : off).get("avatars", avatar));
      optTrue(e, "online", online);
      optInt(e, "mutual", mutual);
      e.attrOpt("reason", reason);
      optInt(e, "score", score);
      optInt(e, "time", time);
      w.children.push_back(std::move(e));
    }
    // An empty list gets no element at all, so a reader must treat a missing one as empty.
    if (!w.children.empty()) doc.add(std::move(w));
  }
  return doc;
}

XmlElem htSpotDoc(const json& r, const hub::Picker& pk) {
  XmlElem doc("htspot");
  doc.attr("time", hubInt(r, "time")).attr("pictures", pk.on);
  for (const auto& v : hubList(r, "posts")) {
    const json& p = hubRec(v, "posts");
    // Read ahead of xPostElem, which is given the picker, so that a damaged field is met before
    // any picture work for this post.
    const int64_t views = hubInt(p, "views");
    const bool spotlight = ciTruth(p, "spotlight"), seen = ciTruth(p, "seen");
    XmlElem e = hub::xPostElem(p, pk);
    e.attr("views", views);
    optTrue(e, "spotlight", spotlight);
    optTrue(e, "seen", seen);
    doc.add(std::move(e));
  }
  return doc;
}
}  // namespace social

namespace {
// The order matters: htSyncDoc fills keep while it builds the document, and htPrune may run only
// after that. If the Hub call or the reading of the reply throws, neither pruning nor writing
// happens and the old document stays. A guest's run never prunes, since its keep is empty and
// would name nothing worth keeping.
void htSync(const fs::path& D, bool host, Response& reply, const Config& c) {
  json r = hubCall(c, "GET", "/api/hedgetalk/sync");
  std::set<std::string> keep;
  XmlElem doc = htSyncDoc(r, hub::Picker{c, D, host}, [&](const std::string& id) { return htPicture(D, id, c); }, keep);
  if (host) htPrune(D, keep);
  bridge::writeDoc(D, "hedgetalk.xml", doc, reply);
}

void htPeople(const fs::path& D, bool host, Response& reply, const Config& c) {
  json r = hubCall(c, "GET", "/api/hedgetalk/people");
  bridge::writeDoc(D, "htpeople.xml", htPeopleDoc(r, hub::Picker{c, D, host}), reply);
}

void htSpot(const fs::path& D, bool host, Response& reply, const Config& c, const Request& req) {
  json r = hubCall(c, "GET", "/api/hedgetalk/spotlight?seed=" + hub::qv(req.get("seed")));
  bridge::writeDoc(D, "htspot.xml", htSpotDoc(r, hub::Picker{c, D, host}), reply);
}

// For calls whose answer holds nothing the game needs: no place for the reply is passed to hubDo,
// in contrast to htSnap, which reads ids from it.
void send(const Config& c, const char* path, const json& body) { hub::hubDo(c, "POST", path, body); }
}  // namespace

// Second half of the dispatch for three kinds. handleHedgetalk passes on just those, so the error
// at the end is reached from there only if the two lists of kinds stop matching.
void handleHedgetalk2(const fs::path& D, bool host, Response& reply, const Config& c, const Request& req) {
  const std::string& k = req.Kind;
  if (k == "htSpot") htSpot(D, host, reply, c, req);
  else if (k == "htPeople") htPeople(D, host, reply, c);
  else if (k == "htSpotView") send(c, "/api/hedgetalk/spotview", {{"id", req.get("id")}});
  else throw Error("unknown request " + goQuote(k));
}

// Returns false for a kind that does not begin with "ht", leaving it to the caller. Once the
// prefix matches, the kind belongs here: it is either handled, giving true, or ends in an error,
// so a mistyped "ht" kind is reported and not passed on.
bool handleHedgetalk(const fs::path& D, bool host, const PictureFn& pic, Response& reply, const Config& c,
                     const Request& req) {
  const std::string& k = req.Kind;
  if (k.size() < 2 || !k.starts_with("ht")) return false;
  if (k == "htChat") {
    json r = hubCall(c, "POST", "/api/hedgetalk/chat", json{{"to", req.get("to")}, {"text", req.get("text")}});
    reply.add("id", ciText(r, "id"));
  } else if (k == "htSave") {
    // The flag is turned into a value by fieldFlag, while the other fields in these bodies go out
    // as the text that came in.
    send(c, "/api/hedgetalk/save", {{"id", req.get("id")}, {"on", hub::fieldFlag(req, "on")}});
  } else if (k == "htSeen") {
    send(c, "/api/hedgetalk/seen", {{"with", req.get("with")}});
  } else if (k == "htOpen" || k == "htStoryDelete") {
    htForget(D, req.get("id"));  // gone from this PC whatever the Hub answers
    send(c, k == "htOpen" ? "/api/hedgetalk/open" : "/api/hedgetalk/storydelete", {{"id", req.get("id")}});
  } else if (k == "htSnap") {
    // The picture is resolved first, so if that throws, nothing has been sent to the Hub.
    auto [file, crop] = pic("file");
    std::map<std::string, std::string> fields;
    for (const char* f : {"caption", "timer", "to", "story", "spotlight"}) fields[f] = req.get(f);
    json r;
    hub::hubDo(c, "POST", "/api/hedgetalk/snap", hub::uploadForm(fields, {{"image", {hub::UpPic{file, crop}}}}), &r);
    const json& o = hub::replyObject(r);
    reply.add("id", ciText(o, "id"));
    reply.add("story", ciText(o, "story"));
    reply.add("spot", ciText(o, "spot"));
  } else if (k == "htSync") {
    htSync(D, host, reply, c);
  } else if (k == "htReport") {
    send(c, "/api/hedgetalk/report", {{"id", req.get("id")}, {"kind", req.get("kind")}, {"reason", req.get("reason")}});
  } else if (k == "htStoryView") {
    send(c, "/api/hedgetalk/storyview", {{"id", req.get("id")}});
  } else if (k == "htSavePhoto") {
    // A guest is refused before the game folder is looked up or any file is touched.
    if (!host) throw Error(kGuestPictures);
    const fs::path G = gameFolderNow();
    reply.add("name", htSavePhoto(D, photosFolder(G), req.get("id")));
  } else if (k == "htSpot" || k == "htPeople" || k == "htSpotView") {
    // A new kind for handleHedgetalk2 has to be named here as well, or it ends in the error below
    // without getting there.
    handleHedgetalk2(D, host, reply, c, req);
  } else {
    throw Error("unknown request " + goQuote(k));
  }
  return true;
}
}  // namespace ov::phone
