// The last handler of the Hub dispatcher: pages, groups, pokes, the about block and
// the feed shuffle; other kinds go on to mail, Hedgetalk, chat photos and the hide
// handler in turn.
#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "base/error.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
#include "phone/social/hub_handlers.h"
#include "phone/hub_json.h"
#include "phone/social/social_common.h"
#include "phone/social/social_docs.h"
#include "phone/social/social_fallback.h"
namespace ov::phone {
using namespace social;
namespace {

// An object of the reply (missing or null: {}); another type is a bad reply.
const json& replyRec(const json& r, std::string_view key) {
  // Static because the function returns a reference. In the other case the reference points into
  // r, so r has to outlive the result.
  static const json empty = json::object();
  const json* v = hub::ciFind(r, key);
  if (!v || v->is_null()) return empty;
  if (!v->is_object()) badHubValue(key, "an object");
  return *v;
}

// Wraps the elements in an element of that name, added only when there are some.
void addList(XmlElem& doc, const char* name, std::vector<XmlElem> items) {
  if (items.empty()) return;
  XmlElem w(name);
  w.children = std::move(items);
  doc.add(std::move(w));
}

std::vector<XmlElem> postElems(const json& r, const hub::Picker& pk) {
  std::vector<XmlElem> out;
  for (const auto& p : hubList(r, "posts")) out.push_back(hub::xPostElem(hubRec(p, "posts"), pk));
  return out;
}

}  // namespace

namespace social {
XmlElem pageDoc(const json& r, const hub::Picker& pk) {
  XmlElem doc("page");
  XmlElem info = hub::xPageElem(replyRec(r, "page"), pk, true);
  // The builder chose a name of its own; in this document the record is "info". The true passed
  // above goes with the cover attribute, which listDoc does without.
  info.name = "info";
  doc.add(std::move(info));
  addList(doc, "posts", postElems(r, pk));
  return doc;
}

XmlElem groupDoc(const json& r, const hub::Picker& pk) {
  // The same picker switched off, for the members past kGroupAvatars: they are still listed, but
  // no picture is fetched for them.
  hub::Picker noPictures{pk.c, pk.dir, false};
  XmlElem doc("group");
  XmlElem info = hub::xGroupElem(replyRec(r, "group"), pk);
  info.name = "info";
  doc.add(std::move(info));
  addList(doc, "posts", postElems(r, pk));
  // Gathered before the members are built, because the admin mark is set by looking up a member's
  // id here.
  std::set<std::string, std::less<>> admins;
  for (const auto& a : hubList(r, "admins")) {
    if (!a.is_string()) badHubValue("admins", "a list of texts");
    admins.insert(a.get<std::string>());
  }
  std::vector<XmlElem> members;
  size_t i = 0;
  for (const auto& m : hubList(r, "members")) {
    // i counts members, whether or not they have a picture: indexes 0 to 59 get pk, index 60 and
    // later get noPictures.
    XmlElem e = hub::xPlayerElem(hubRec(m, "members"), i++ < kGroupAvatars ? pk : noPictures, true);
    for (const auto& [k, v] : e.attrs)
      if (k == "id") {
        // attr() changes e while its attributes are being walked, so the break below must follow
        // at once. Members who are not admins get no admin attribute at all, rather than a false
        // one.
        if (admins.count(v)) e.attr("admin", true);
        break;
      }
    members.push_back(std::move(e));
  }
  addList(doc, "members", std::move(members));
  std::vector<XmlElem> requests;
  for (const auto& m : hubList(r, "requests")) requests.push_back(hub::xPlayerElem(hubRec(m, "requests"), pk, true));
  addList(doc, "requests", std::move(requests));
  return doc;
}

XmlElem listDoc(const json& r, bool pages, std::string_view scope, const hub::Picker& pk) {
  XmlElem doc(pages ? "pages" : "groups");
  doc.attr("scope", scope);
  const char* key = pages ? "pages" : "groups";
  for (const auto& e : hubList(r, key))
    doc.add(pages ? hub::xPageElem(hubRec(e, key), pk) : hub::xGroupElem(hubRec(e, key), pk));
  return doc;
}
}  // namespace social

namespace {
void pageGet(const fs::path& D, bool host, Response& reply, const Config& c, const Request& req) {
  // hubSeg throws before the Hub is asked, and a failed call or a bad value throws before
  // writeDoc, so an earlier page.xml stays as it was.
  json r = hubCall(c, "GET", "/api/pages/" + hubSeg(req.get("id")));
  bridge::writeDoc(D, "page.xml", pageDoc(r, hub::Picker{c, D, host}), reply);
}

void groupGet(const fs::path& D, bool host, Response& reply, const Config& c, const Request& req) {
  json r = hubCall(c, "GET", "/api/groups/" + hubSeg(req.get("id")));
  bridge::writeDoc(D, "group.xml", groupDoc(r, hub::Picker{c, D, host}), reply);
}

void listGet(const fs::path& D, bool host, Response& reply, const Config& c, const Request& req, bool pages) {
  const std::string scope = req.get("scope");
  // The scope is escaped for the query only; listDoc gets the plain text and repeats it in the
  // document.
  json r = hubCall(c, "GET", std::string(pages ? "/api/pages" : "/api/groups") + "?scope=" + hub::qv(scope));
  bridge::writeDoc(D, pages ? "pages.xml" : "groups.xml", listDoc(r, pages, scope, hub::Picker{c, D, host}), reply);
}

void upload(const PictureFn& pic, const Config& c, const std::string& path) {
  // The picture comes first: when pic refuses it by throwing, nothing has been sent to the Hub.
  auto [file, crop] = pic("file");
  hub::hubDo(c, "POST", path, hub::uploadForm({}, {{"image", {hub::UpPic{file, crop}}}}));
}

void post(const Config& c, const std::string& path, const json& body) { hub::hubDo(c, "POST", path, body); }

// The id of the record the Hub made ("" when it sent none).
std::string madeID(const json& r, std::string_view key) { return hub::ciText(replyRec(r, key), "id"); }
}  // namespace

namespace social {
int64_t aboutAge(std::string_view text) {
  int64_t n = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') continue;
    const int d = ch - '0';
    // Tests before multiplying, so n cannot overflow. With n = 900719925474099, a digit 1 still
    // gives kMaxAge exactly, while a digit 2 lowers the limit to 900719925474098 and n is capped.
    // Once at kMaxAge, n stays there whatever digits follow.
    n = n > (kMaxAge - d) / 10 ? kMaxAge : n * 10 + d;
  }
  return n;
}

json aboutBody(const Request& req) {
  json body = json::object();
  // Presence decides, not content: a field sent empty goes out as "", an absent one is left out of
  // the body.
  for (const char* k : {"rel", "relWith", "location", "hometown", "work", "song"})
    if (req.has(k)) body[k] = req.get(k);
  if (req.has("age")) body["age"] = aboutAge(req.get("age"));
  if (req.has("traits")) {
    json list = json::array();
    const std::string t = req.get("traits");
    size_t start = 0;
    // With <= the text after the last comma gets its turn too. For " calm, ,funny " (14
    // characters) the cuts are 5, 7 and 14; the blank middle piece is dropped, and start = 15 ends
    // the loop.
    while (start <= t.size()) {
      size_t cut = t.find(',', start);
      if (cut == std::string::npos) cut = t.size();
      std::string piece = trimSpace(std::string_view(t).substr(start, cut - start));
      if (!piece.empty()) list.push_back(std::move(piece));
      start = cut + 1;
    }
    // Set even when no piece was left, so " , " sends an empty list, unlike a request without
    // traits.
    body["traits"] = std::move(list);
  }
  return body;
}

int64_t feedSeed(std::chrono::system_clock::time_point now) {
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  int64_t m = ns % 1000000007;
  // In C++ the remainder takes the sign of the dividend, so a clock before 1970 gives a negative
  // one. A remainder of -5 becomes 1000000002 and the seed 1000000003; the result is never 0.
  if (m < 0) m += 1000000007;
  return m + 1;
}
}  // namespace social

// Answers one request by its Kind. Kinds handled here fill reply or just post to the Hub; failures
// leave as exceptions. The four handlers at the end are asked only when no branch above matched.
void handleSocial4(const fs::path& D, bool host, const PictureFn& pic, Response& reply, const Config& c,
                   const Request& req) {
  const std::string& k = req.Kind;
  if (k == "poke") {
    json r = hubCall(c, "POST", "/api/poke", json{{"id", req.get("id")}});
    reply.add("name", hub::ciText(r, "name"));
  } else if (k == "pageGet") {
    pageGet(D, host, reply, c, req);
  } else if (k == "pageAct") {
    const std::string path = "/api/pages/" + hubSeg(req.get("id")) + "/" + hubSeg(req.get("action"));
    // The body's "id" is filled from the request's "who", since the request's own "id" has already
    // gone into the path. Absent fields are sent as "".
    post(c, path, {{"id", req.get("who")}, {"name", req.get("name")}, {"category", req.get("category")},
                   {"about", req.get("about")}});
  } else if (k == "pageList") {
    listGet(D, host, reply, c, req, true);
  } else if (k == "pageCover" || k == "pageAvatar") {
    // The path is built before upload runs, so a bad id is refused before the picture is looked
    // at.
    upload(pic, c, "/api/pages/" + hubSeg(req.get("id")) + (k == "pageCover" ? "/cover" : "/avatar"));
  } else if (k == "pageCreate") {
    const json body{{"name", req.get("name")}, {"category", req.get("category")}, {"about", req.get("about")}};
    reply.add("id", madeID(hubCall(c, "POST", "/api/pages", body), "page"));
  } else if (k == "groupGet") {
    groupGet(D, host, reply, c, req);
  } else if (k == "groupAct") {
    const std::string path = "/api/groups/" + hubSeg(req.get("id")) + "/" + hubSeg(req.get("action"));
    json body{{"id", req.get("who")}, {"name", req.get("name")}, {"about", req.get("about")}};
    // Sent only when the request has it, so an action that says nothing of privacy sends no value
    // for it. Creating a group sends the flag in either case.
    if (req.has("private")) body["private"] = hub::fieldFlag(req, "private");
    post(c, path, body);
  } else if (k == "groupList") {
    listGet(D, host, reply, c, req, false);
  } else if (k == "groupCover") {
    upload(pic, c, "/api/groups/" + hubSeg(req.get("id")) + "/cover");
  } else if (k == "groupCreate" || k == "afGroupCreate") {
    const json body{{"name", req.get("name")}, {"about", req.get("about")}, {"private", hub::fieldFlag(req, "private")}};
    reply.add("id", madeID(hubCall(c, "POST", "/api/groups", body), "group"));
  } else if (k == "aboutSet") {
    post(c, "/api/me/about", aboutBody(req));
  } else if (k == "feedRefresh") {
    std::string key = req.get("as");
    // A request without "as" belongs to the host's run.
    if (key.empty()) key = "host";
    hub::IdRun& run = hub::runFor(key);
    // Worked out before the lock is taken; the mutex covers just the store into the run.
    const int64_t seed = feedSeed(socialNow());
    std::scoped_lock l(run.mu);
    run.seed = seed;
  } else if (handleMail(reply, c, req) || handleHedgetalk(D, host, pic, reply, c, req) ||
             handleMsgPhoto(pic, reply, c, req) || handleSocial6(D, host, reply, c, req)) {
    // The || chain stops at the first handler that returns true, so their order decides who gets a
    // kind that two of them would accept.
    return;
  } else {
    throw Error("unknown request " + goQuote(k));
  }
}
}  // namespace ov::phone
