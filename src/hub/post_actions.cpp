// Acting on posts that exist: edit, delete, like, react, share, comment, pin and
// react to comments, who reacted, and the collaborations of Acrefolio posts.
#include <mutex>
#include "base/error.h"
#include "base/text.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
namespace ov::hub {
namespace {
// Avatars fetched for a reactors list, however long it is.
constexpr size_t kReactorAvatars = 60;

// Reads the first field of a list entry. The object check turns an entry such as a bare string
// into a BadReply that says what was wrong.
std::string text(const json& o, std::string_view key) {
  if (!o.is_object()) throw BadReply("bad reply from the server: a list entry is not an object");
  return jText(o, key);
}

void reactors(HubCall& c) {
  std::string path = "/api/posts/reactors?id=" + qv(c.req.get("id"));
  // The comment parameter is sent only when set; without it the request names the post alone.
  if (std::string comment = c.req.get("comment"); !comment.empty()) path += "&comment=" + qv(comment);
  json r = hubGet(c, path);
  const json& who = jList(r, "who");
  const Picker pk{c.settings, c.D, c.host};
  // Every entry is read before any picture is fetched, so a bad entry late in
  // the list costs no downloads.
  struct Row { std::string id, name, avatar, k; };
  std::vector<Row> rows;
  rows.reserve(who.size());
  // Braced values are evaluated from left to right, so text() has checked that the entry is an
  // object before jText reads the rest.
  for (const auto& w : who) rows.push_back({text(w, "id"), jText(w, "name"), jText(w, "avatar"), jText(w, "k")});
  XmlElem doc("reactors");
  for (size_t i = 0; i < rows.size(); ++i) {
    XmlElem& x = doc.add("who");
    x.attr("id", rows[i].id).attr("name", rows[i].name);
    // The limit counts rows, not pictures found: a row without an avatar among the first 60 uses
    // up its place. Later rows are still listed, just without a fetch.
    if (i < kReactorAvatars) x.attrOpt("avatar", pk.get("avatars", rows[i].avatar));
    x.attr("k", rows[i].k);
  }
  bridge::writeDoc(c.D, "reactors.xml", doc, c.reply);
}

void collab(HubCall& c) {
  const bridge::Request& q = c.req;
  json r = hubPost(c, "/api/posts/collab",
                   {{"id", q.get("id")}, {"action", q.get("action")}, {"friend", q.get("friend")}, {"inviteId", q.get("inviteId")}});
  bool ok = false;
  // A missing ok and a false one both mean no; one of the wrong type, such as the text "true",
  // throws and is turned into the same answer. The key is matched without regard to case, so "OK"
  // confirms too.
  try {
    ok = ciTruth(r, "ok");
  } catch (const BadReply&) {
    ok = false;
  }
  if (!ok) throw Error("the Hub did not confirm the collaboration");
  c.reply.add("ok", "1");
}

void collabOwned(HubCall& c) {
  std::string path = "/api/posts/collab-owned";
  // beforeId has a meaning only together with before, so on its own it is ignored.
  if (std::string before = c.req.get("before"); !before.empty())
    path += "?before=" + qv(before) + "&beforeId=" + qv(c.req.get("beforeId"));
  json r = hubGet(c, path);
  const Picker pk{c.settings, c.D, c.host};
  XmlElem doc("feed");
  // The posts are built before the lock below is taken, so that slow picture requests don't hold
  // up others waiting for the mutex.
  for (const auto& p : jList(r, "posts")) doc.add(xPostElem(p, pk));
  std::scoped_lock l(c.run.mu);  // held until the request ends
  bridge::writeDoc(c.D, "collabOwned.xml", doc, c.reply);
}
}  // namespace

void handlePostActions(HubCall& c) {
  const std::string& k = c.req.Kind;
  const bridge::Request& q = c.req;
  // Read once for all kinds; those that carry no id simply don't use it.
  const std::string id = q.get("id");
  if (k == "postEdit") return hubSend(c, "/api/posts/edit", {{"id", id}, {"caption", q.get("text")}, {"audience", q.get("audience")}});
  if (k == "crofDelete") return hubSend(c, "/api/posts/delete", {{"id", id}});
  // Here just a clear yes counts: "true" likes, while "1" or a missing field sends false.
  if (k == "crofLike") return hubSend(c, "/api/posts/like", {{"id", id}, {"on", fieldFlag(q, "on")}});
  if (k == "react") return hubSend(c, "/api/posts/react", {{"id", id}, {"text", q.get("react")}});
  if (k == "share") return hubSend(c, "/api/posts/share", {{"id", id}, {"text", q.get("text")}});
  if (k == "crofComment") {
    json body = {{"id", id}, {"text", q.get("text")}};
    // An empty parent is left out, so a plain comment has no parent key at all.
    if (std::string parent = q.get("parent"); !parent.empty()) body["parent"] = parent;
    return hubSend(c, "/api/posts/comment", body);
  }
  if (k == "commentPin") {
    // The default is the reverse of crofLike: a missing or unknown value pins, and "0" or "false"
    // unpins.
    const std::string on = q.get("on");
    return hubSend(c, "/api/posts/comment/pin", {{"id", id}, {"comment", q.get("comment")}, {"on", on != "0" && on != "false"}});
  }
  if (k == "commentReact")
    return hubSend(c, "/api/posts/comment/react", {{"id", id}, {"comment", q.get("comment")}, {"text", q.get("react")}});
  if (k == "reactors") return reactors(c);
  if (k == "folvCollab") return collab(c);
  if (k == "folvCollabInfo") {
    // A Hub without the feature gives an empty reply, not an error.
    if (infoFeature(c, "collab")) c.reply.add("collab", "1");
    return;
  }
  if (k == "folvCollabOwned") return collabOwned(c);
  throw Error("unknown request " + goQuote(k));
}
}  // namespace ov::hub
