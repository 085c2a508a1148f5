// Posting from the phone: Crofteo photos, Acrefolio posts, before-and-after
// comparisons, the comparison feed and stories.
#include <algorithm>
#include <mutex>
#include <system_error>
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
#include "hub/sync.h"
namespace ov::hub {
namespace {
constexpr uintmax_t kComparePhotoBytes = 16ull * 1024 * 1024;
constexpr size_t kFeedIdsBytes = 4160;
// 63 commas separate 64 ids, the number named in the error message.
constexpr size_t kFeedMaxCommas = 63;
constexpr size_t kNonceBytes = 48;

using Fields = std::map<std::string, std::string>;
using Pictures = std::map<std::string, std::vector<UpPic>>;

UpPic ownPicture(HubCall& c) {
  auto [path, crop] = c.picture("file");
  return {std::move(path), std::move(crop)};
}

// Sends the form and returns the reply as an object, from which the callers pick the fields that
// confirm the post.
json postUpload(HubCall& c, std::string_view path, const Fields& fields, const Pictures& pics) {
  MultipartBody body = uploadForm(fields, pics);
  json r;
  hubDo(c.settings, "POST", path, body, &r);
  return replyObject(r);
}

void crofPost(HubCall& c) {
  // The picture is mandatory here and is resolved before anything is sent, so a refused one costs
  // no request.
  UpPic pic = ownPicture(c);
  Fields f{{"caption", c.req.get("caption")}, {"place", c.req.get("place")}, {"tags", c.req.get("tags")}};
  json post = postUpload(c, "/api/posts", f, {{"image", {pic}}});
  c.reply.add("id", jText(post, "id"));
}

Fields folvFields(const bridge::Request& req) {
  // The request calls it text but the Hub's field is caption. The comparison post starts from
  // these same fields.
  Fields f{{"kind", "folv"}, {"caption", req.get("text")}};
  for (const char* k : {"audience", "group", "page", "feeling", "place", "tags"}) f[k] = req.get(k);
  return f;
}

void folvPost(HubCall& c) {
  Fields f = folvFields(c.req);
  Pictures pics;
  // A text post without a picture is allowed, so the picture is resolved only when a file was
  // named.
  if (!c.req.get("file").empty()) pics["image"].push_back(ownPicture(c));
  json post = postUpload(c, "/api/posts", f, pics);
  c.reply.add("id", jText(post, "id"));
}

UpPic comparePhoto(HubCall& c, const char* fileField, const char* cropField) {
  std::string path = gamePicture(c.G, c.req.get(fileField));
  std::error_code ec;
  // The error_code form doesn't throw, so a size that can't be read gives the same message as a
  // file that is too big. Exactly 16 * 1024 * 1024 = 16,777,216 bytes still passes.
  uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kComparePhotoBytes) throw Error("choose two photos under 16 MB each");
  return {std::move(path), c.req.get(cropField)};
}

// Goes from cheap to costly: the host and settings checks need no network, then the Hub is asked
// for the feature, and only then are the photos checked and uploaded.
void folvComparePost(HubCall& c) {
  if (!c.host) throw Error("pictures only work for the player running Ostrevane Vorn");
  if (!c.settings.comparePosts) throw Error("update Ostrevane Vorn to share a comparison");
  Fields f = folvFields(c.req);
  if (!infoFeature(c, "beforeAfter")) throw Error("this Hub does not support before and after photos");
  f["format"] = "beforeAfter";
  f["opKey"] = c.req.get("opKey");
  Pictures pics;
  // Both photos go under the same field name, so their order alone tells before from after. Don't
  // swap these two calls.
  pics["media"].push_back(comparePhoto(c, "beforeFile", "beforeCrop"));
  pics["media"].push_back(comparePhoto(c, "afterFile", "afterCrop"));
  json post = postUpload(c, "/api/posts/compare", f, pics);
  // Read outside the try: an id of the wrong type fails with its own error, while a wrong ba or
  // format counts as not confirmed.
  std::string id = jText(post, "id");
  bool ba = false;
  try {
    ba = jTruth(post, "ba") && jText(post, "format") == "beforeAfter";
  } catch (const BadReply&) {
    ba = false;  // a confirmation of the wrong type is no confirmation
  }
  // A successful status is not enough. The Hub must return an id and say that it stored a
  // comparison, or the caller gets an error and no id.
  if (id.empty() || !ba) throw Error("the Hub did not confirm the comparison");
  c.reply.add("id", id);
}

void folvCompareInfo(HubCall& c) {
  if (infoFeature(c, "beforeAfter")) c.reply.add("beforeAfter", "1");
}

// Accepts up to 48 ASCII letters and digits. The explicit ranges don't depend on the locale, as
// isalnum would. An empty value passes too.
bool nonceOK(std::string_view n) {
  if (n.size() > kNonceBytes) return false;
  for (char ch : n)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) return false;
  return true;
}

void folvCompareFeed(HubCall& c) {
  if (!c.settings.comparePosts) throw Error("request the comparison feed again");
  std::string ids = c.req.get("ids");
  // Counting commas bounds the number of ids without splitting the text: 63 commas pass as 64 ids,
  // 64 are refused. The ids themselves are not checked, only escaped.
  if (ids.empty() || ids.size() > kFeedIdsBytes || size_t(std::count(ids.begin(), ids.end(), ',')) > kFeedMaxCommas)
    throw Error("choose up to 64 posts");
  std::string nonce = c.req.get("nonce");
  // A bad nonce doesn't fail the request; the feed is written without that attribute.
  if (!nonceOK(nonce)) nonce.clear();
  json r = hubGet(c, "/api/posts/compare-feed?ids=" + qv(ids));
  const Picker pk{c.settings, c.D, c.host};
  XmlElem doc("feed");
  doc.attrOpt("nonce", nonce);
  // Pictures for the posts are fetched while building, before the lock is taken, so the mutex
  // covers just the writing.
  for (const auto& p : jList(r, "posts")) doc.add(xPostElem(p, pk));
  std::scoped_lock l(c.run.mu);  // held until the request ends
  bridge::writeDoc(c.D, "compareFeed.xml", doc, c.reply);
}

void storyPost(HubCall& c) {
  UpPic pic = ownPicture(c);
  Fields f{{"text", c.req.get("text")}, {"song", c.req.get("song")}, {"studio", c.req.get("studio")}};
  // The Hub's reply is not read, so unlike the post kinds a story returns no id.
  hubDo(c.settings, "POST", "/api/stories", uploadForm(f, {{"image", {pic}}}));
}
}  // namespace

void handlePosting(HubCall& c) {
  const std::string& k = c.req.Kind;
  if (k == "crofPost") return crofPost(c);
  if (k == "folvPost") return folvPost(c);
  if (k == "folvComparePost") return folvComparePost(c);
  if (k == "folvCompareInfo") return folvCompareInfo(c);
  if (k == "folvCompareFeed") return folvCompareFeed(c);
  if (k == "storyPost") return storyPost(c);
  // storyView, storyDelete: the action word is the kind's own, never request text
  if (k == "storyView") return hubSend(c, "/api/stories/view", {{"id", c.req.get("id")}});
  if (k == "storyDelete") return hubSend(c, "/api/stories/delete", {{"id", c.req.get("id")}});
  throw Error("unknown request " + goQuote(k));
}
}  // namespace ov::hub
