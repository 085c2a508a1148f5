// The Hub-backed post apps: photo tags on a post's photos, a post's insights and
// views, and the saved-post folders.
#include <set>
#include "base/error.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
#include "phone/social/hub_handlers.h"
#include "phone/social/app_pattern.h"
#include "phone/social/social_common.h"
namespace ov::phone {
using namespace social;
namespace {
// ---- photo tags ----------------------------------------------------------------

void tagsRead(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c, const Request& req) {
  const std::string id = req.get("id");
  if (id.empty()) throw Error("choose a post");
  const json o = hubCall(c, "GET", "/api/posts/photo-tags?id=" + hub::qv(id));
  const json* photos = jArray(o, "photos");
  // The answer must name the post that was asked for. A missing photo list is an error, while a
  // missing tag list further down just means no tags.
  if (jStr(o, "id") != id || !photos) throw Error("the Hub did not confirm the photo tags");
  const hub::Picker pk{c, D, host};
  // The document is built in memory and written once at the end, so a bad row throws before
  // photoTags.xml is touched.
  XmlElem doc("photoTags");
  doc.attr("id", id);
  doc.attrOpt("format", jStr(o, "format"));
  doc.attr("rev", jOptInt(o, "rev").value_or(0));
  doc.attrOpt("nonce", nonceOf(req));
  doc.attr("canTag", jTrue(o, "canTag"));
  for (const auto& p : *photos) {
    if (!p.is_object()) throw Error("the Hub did not confirm the photo tags");
    XmlElem& e = doc.add("photo");
    const std::string photoId = jStr(p, "photoId");
    e.attr("photoIndex", jOptInt(p, "photoIndex").value_or(0)).attr("photoId", photoId);
    e.attr("w", jOptInt(p, "w").value_or(0)).attr("h", jOptInt(p, "h").value_or(0));
    // Only a well-formed picture id is looked up; a photo with another id is still listed, but
    // without a file.
    if (hub::isPictureID(photoId)) e.attrOpt("file", pk.get("crof", photoId));
  }
  if (const json* tags = jArray(o, "photoTags"))
    for (const auto& t : *tags) {
      if (!t.is_object()) throw Error("the Hub did not confirm the photo tags");
      XmlElem& e = doc.add("tag");
      e.attr("id", jStr(t, "id")).attr("photoId", jStr(t, "photoId"));
      e.attr("photoIndex", jOptInt(t, "photoIndex").value_or(0));
      e.attr("friend", jStr(t, "friend")).attr("name", jStr(t, "name"));
      const json* x = hub::ciFind(t, "x");
      const json* y = hub::ciFind(t, "y");
      // A missing or non-numeric coordinate becomes 0, so the tag moves to the edge instead of
      // failing the whole answer.
      e.attr("x", x && x->is_number() ? x->get<double>() : 0.0).attr("y", y && y->is_number() ? y->get<double>() : 0.0);
      // Written only when true, unlike canTag above, so a reader must take a missing canRemove as
      // no.
      if (jTrue(t, "canRemove")) e.attr("canRemove", true);
    }
  writeLocked(D, run, "photoTags.xml", doc, reply);
}

// Accepts 0 and 1 themselves. Not-a-number fails both comparisons and is refused. The value may be
// set even when the result is false, so use it only after true.
bool unitNumber(std::string_view s, double& v) { return parseDouble(s, v) && v >= 0 && v <= 1; }

void tagChange(Response& reply, const Config& c, const Request& req) {
  // Asked before anything is sent, so a Hub without the feature gets no change request.
  if (!featureOn(hubFeatures(c), "photoTags")) throw Error("this Hub does not support photo tags");
  const std::string action = req.get("action");
  json body;
  if (action == "add") {
    const auto index = fieldInt64(req, "photoIndex");
    const auto rev = fieldInt64(req, "rev");
    double x = 0, y = 0;
    // The tests run from left to right, so index and rev are looked into only once they are known
    // to hold a value. Index 0 is the first photo allowed; x "1.2" is refused.
    if (!index || *index < 0 || !rev || *rev < 0 || !unitNumber(req.get("x"), x) || !unitNumber(req.get("y"), y))
      throw Error("choose a point on the photo");
    body = {{"action", action}, {"id", req.get("id")}, {"opKey", req.get("opKey")}, {"friend", req.get("friend")},
            {"photoId", req.get("photoId")}, {"photoIndex", *index}, {"x", x}, {"y", y}, {"rev", *rev}};
  } else if (action == "remove") {
    body = {{"action", action}, {"id", req.get("id")}, {"tagId", req.get("tagId")}};
  } else {
    throw Error("unknown photo tag action");
  }
  const json o = hubCall(c, "POST", "/api/posts/photo-tags", body);
  const std::string id = jStr(o, "id");
  // A removal must confirm the very tag that was named. For an added tag the id comes from the Hub
  // and can't be known here, so it only has to be there.
  if (!jTrue(o, "ok") || id.empty() || (action == "remove" && id != req.get("tagId")))
    throw Error("the Hub did not confirm the photo tag");
  reply.add("ok", "1");
  reply.add("id", id);
  reply.add("rev", jOptInt(o, "rev").value_or(0));
}

// ---- post insights -------------------------------------------------------------

void insights(Response& reply, const Config& c, const std::string& id) {
  const json o = hubCall(c, "GET", "/api/posts/insights?id=" + hub::qv(id));
  if (!jTrue(o, "ok") || jStr(o, "id") != id || !jHasBool(o, "reachCapped"))
    throw Error("the Hub did not confirm post insights");
  // The counts are gathered and checked as a whole before the reply gets its first field, so a bad
  // one leaves no half-filled reply.
  int64_t n[5];
  const char* keys[5] = {"views", "reach", "likes", "comments", "shares"};
  for (int i = 0; i < 5; ++i) {
    const auto v = jOptInt(o, keys[i]);
    if (!v || *v < 0 || *v > kMaxCount) throw Error("invalid post insights counts");
    n[i] = *v;
  }
  const bool capped = jTrue(o, "reachCapped");
  const int64_t views = n[0], reach = n[1];
  // Reach can't exceed views and stops at 256. A capped reach must be exactly 256 with more views
  // than that: 300 views with reach 256 pass as capped, 256 views with reach 256 do not. Uncapped,
  // both pass.
  if (reach > views || reach > 256 || (capped && (reach != 256 || views <= 256))) throw Error("invalid post reach");
  reply.add("ok", "1");
  reply.add("id", id);
  reply.add("reachCapped", capped ? "1" : "0");
  for (int i = 0; i < 5; ++i) reply.add(keys[i], n[i]);
}

void postView(Response& reply, const Config& c, const std::string& id, const std::string& exposure) {
  // Between 1 and 62 bytes, checked before the Hub is called.
  if (exposure.empty() || exposure.size() > 62) throw Error("invalid post view");
  const json o = hubCall(c, "POST", "/api/posts/view", json{{"id", id}, {"exposureId", exposure}});
  // Both ids must come back unchanged, so a confirmation for another post or another view is not
  // taken for this one.
  if (!jTrue(o, "ok") || jStr(o, "id") != id || jStr(o, "exposureId") != exposure)
    throw Error("the Hub did not confirm this view");
  reply.add("ok", "1");
  reply.add("id", id);
  reply.add("exposureId", exposure);
}

// ---- saved-post folders -----------------------------------------------------------

void savedChange(Response& reply, const Config& c, const Request& req) {
  const auto rev = fieldInt64(req, "rev");
  // The change is made against the revision the caller last saw, so without one the caller is told
  // to load the folders first.
  if (!rev || *rev < 0) throw Error("refresh saved folders");
  const json body{{"rev", *rev}, {"action", req.get("action")}, {"id", req.get("id")}, {"name", req.get("name")},
                  {"post", req.get("post")}, {"opKey", req.get("opKey")}};
  const json o = hubCall(c, "POST", "/api/saved/folders", body);
  const std::string action = jStr(o, "action"), id = jStr(o, "id"), post = jStr(o, "post"), opKey = jStr(o, "opKey");
  const auto newRev = jOptInt(o, "rev");
  // The answer must repeat the request, except that a created folder brings its own id. The
  // revision must grow by exactly one: sent 7, only 8 is accepted. The test against INT64_MAX
  // stands before the addition because going past it would be undefined.
  const bool ok = jTrue(o, "ok") && action == req.get("action") && !id.empty() &&
                  (action == "create" || id == req.get("id")) && post == req.get("post") && !opKey.empty() &&
                  opKey == req.get("opKey") && newRev && *rev < INT64_MAX && *newRev == *rev + 1;
  if (!ok) throw Error("the Hub did not confirm the saved folder update");
  reply.add("ok", "1");
  reply.add("action", action);
  reply.add("id", id);
  reply.add("post", post);
  reply.add("opKey", opKey);
  reply.add("rev", *newRev);
}

void savedRead(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c, const Request& req) {
  std::string folder = req.get("folder");
  // The name is filled in here because the Hub's answer is later compared with it.
  if (folder.empty()) folder = "all";
  int64_t offset = 0;
  if (!req.get("offset").empty()) {
    const auto v = fieldInt64(req, "offset");
    // The same ceiling of 300 is applied to the total and to each folder's count below.
    if (!v || *v < 0 || *v > 300) throw Error("invalid saved page");
    offset = *v;
  }
  const std::string wantRev = req.get("rev");
  // Keys in sorted order: folder, offset, rev.
  std::string q = "/api/saved/folders?folder=" + hub::qv(folder) + "&offset=" + std::to_string(offset);
  if (!wantRev.empty()) q += "&rev=" + hub::qv(wantRev);
  const json o = hubCall(c, "GET", q);
  const std::string owner = jStr(o, "owner");
  const auto gotOffset = jOptInt(o, "offset"), rev = jOptInt(o, "rev"), next = jOptInt(o, "next"),
             total = jOptInt(o, "total"), unfiled = jOptInt(o, "unfiled");
  const json* folders = jArray(o, "folders");
  const json* posts = jArray(o, "posts");
  // The owner is compared only when this side knows its own Hub id. The value next is -1 on the
  // last page and otherwise lies past the offset, so a caller following it can't go round in a
  // loop: at offset 30, next 60 passes and next 30 is refused.
  const bool ok = jTrue(o, "ok") && !owner.empty() && (c.HubID.empty() || owner == c.HubID) &&
                  jStr(o, "folder") == folder && gotOffset && *gotOffset == offset && rev && *rev >= 0 && next &&
                  (*next == -1 || (*next > offset && *next <= 299)) && total && *total >= 0 && *total <= 300 &&
                  unfiled && *unfiled >= 0 && *unfiled <= *total && folders && posts && posts->size() <= 30 &&
                  folders->size() <= 20;
  if (!ok) throw Error("the Hub did not confirm this saved page");
  // Compared as text, so "07" does not match revision 7. This keeps a caller from joining pages of
  // two different states.
  if (!wantRev.empty() && std::to_string(*rev) != wantRev) throw Error("saved posts changed; refresh");
  // Only the last page may be short. With next 60 and 12 posts, or with 30 posts and a total of
  // 10, the page is refused.
  if ((*next != -1 && posts->size() != 30) || *total < int64_t(posts->size())) throw Error("incomplete saved page");
  // Serves twice: it catches a folder listed twice, and later tells whether a post's folder
  // exists. The folders must therefore be read before the posts.
  std::set<std::string> folderIDs;
  // Starts with the posts in no folder, and each folder adds its count. Unfiled 4 with folders of
  // 10 and 6 must give a total of 20. With at most 20 folders of 300 the sum stays far below
  // overflow.
  int64_t sum = *unfiled;
  XmlElem doc("savedFolders");
  doc.attr("owner", owner).attr("folder", folder).attr("offset", offset).attr("next", *next).attr("rev", *rev);
  doc.attr("total", *total).attr("unfiled", *unfiled);
  doc.attrOpt("nonce", nonceOf(req));
  for (const auto& f : *folders) {
    if (!f.is_object()) throw Error("invalid saved folder");
    const std::string id = jStr(f, "id"), name = jStr(f, "name");
    const auto count = jOptInt(f, "count");
    if (id.empty() || !folderIDs.insert(id).second || name.empty() || !count || *count < 0 || *count > 300)
      throw Error("invalid saved folder");
    sum += *count;
    doc.add("folder").attr("id", id).attr("name", name).attr("count", *count);
  }
  if (sum != *total) throw Error("invalid saved folder totals");
  std::set<std::string> postIDs;
  for (const auto& p : *posts) {
    if (!p.is_object()) throw Error("invalid saved post row");
    const std::string id = jStr(p, "id"), in = jStr(p, "savedFolderId");
    // An empty folder id is accepted for a post in no folder; another one must be among the
    // folders just read.
    if (id.empty() || !postIDs.insert(id).second || (!in.empty() && !folderIDs.count(in)))
      throw Error("invalid saved post row");
  }
  // By now each row has passed its checks, so no element is built for a page that is refused over
  // a later row.
  const hub::Picker pk{c, D, host};
  for (const auto& p : *posts) doc.add(hub::xPostElem(p, pk));
  writeLocked(D, run, "savedFolders.xml", doc, reply);
}
}  // namespace

void handlePhotoTag(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c,
                    const Request& req) {
  // The kind picks the step. A kind that is none of these three leaves the reply as it was.
  if (req.Kind == "photoTagInfo") infoReply(reply, c, "photoTags");
  else if (req.Kind == "photoTagGet") tagsRead(D, host, reply, run, c, req);
  else if (req.Kind == "photoTag") tagChange(reply, c, req);
}

void handlePostInsights(Response& reply, const Config& c, const Request& req) {
  // Answered before the id check, because this question is about the Hub and names no post.
  if (req.Kind == "postInsightsInfo") return infoReply(reply, c, "postInsights");
  const std::string id = req.get("id");
  if (id.empty() || id.size() > 96) throw Error("choose a post");
  // A kind other than postView is taken as a request for the insights.
  if (req.Kind == "postView") postView(reply, c, id, req.get("exposureId"));
  else insights(reply, c, id);
}

void handleSavedFolder(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c,
                       const Request& req) {
  // A kind other than these first two falls through to reading a page, which changes nothing on
  // the Hub's folders by itself.
  if (req.Kind == "savedFolderInfo") infoReply(reply, c, "savedFolders");
  else if (req.Kind == "savedFolder") savedChange(reply, c, req);
  else savedRead(D, host, reply, run, c, req);
}
}  // namespace ov::phone
