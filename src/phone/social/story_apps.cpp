// The Hub-backed story apps: highlights kept on a profile, and stickers on story
// photos with their places and answers.
#include <map>
#include "base/error.h"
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
// ---- highlights ----------------------------------------------------------------

std::string ownerOf(const Config& c, const Request& req) {
  // With no owner in the request the player's own Hub id is used, so the query and the document
  // both carry the owner that was settled on.
  std::string owner = req.get("owner");
  return owner.empty() ? c.HubID : owner;
}

// A story with its pictures: the avatar, the photo and the viewer rule of the picker.
XmlElem storyOf(const json& s, const hub::Picker& pk, const char* name) {
  XmlElem e = hub::xStoryElem(s, pk);
  // The same record stands as "eligible" in one document and "story" in the other, so the caller
  // chooses the element's name.
  e.name = name;
  return e;
}

void highlightList(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c,
                   const Request& req) {
  const std::string owner = ownerOf(c, req);
  const json o = hubCall(c, "GET", "/api/highlights?owner=" + hub::qv(owner));
  const json* list = jArray(o, "highlights");
  // A missing list is taken as a Hub without this feature. An empty list is a normal answer and
  // gives a document with no highlights.
  if (!list) throw Error("the Hub does not support highlights");
  const hub::Picker pk{c, D, host};
  XmlElem doc("highlights");
  doc.attr("owner", owner);
  doc.attrOpt("nonce", nonceOf(req));
  for (const auto& h : *list) {
    const json& rec = hub::jRec(h, "highlights");
    // The reference points into doc's list of children, so it may be used only until the next
    // doc.add.
    XmlElem& e = doc.add("highlight");
    // A highlight without a count is written with 0.
    e.attr("id", jStr(rec, "id")).attr("name", jStr(rec, "name")).attr("count", jOptInt(rec, "count").value_or(0));
    e.attrOpt("coverFile", pk.get("stories", jStr(rec, "cover")));
  }
  // Optional, unlike "highlights": without it the document just has no eligible stories.
  if (const json* eligible = jArray(o, "eligible"))
    for (const auto& s : *eligible) doc.add(storyOf(hub::jRec(s, "eligible"), pk, "eligible"));
  writeLocked(D, run, "highlights.xml", doc, reply);
}

void highlightGet(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c,
                  const Request& req) {
  const std::string id = req.get("id");
  // Checked first, so that no request with an empty id goes to the Hub.
  if (id.empty()) throw Error("choose a highlight");
  const std::string owner = ownerOf(c, req);
  const json o = hubCall(c, "GET", "/api/highlights?id=" + hub::qv(id) + "&owner=" + hub::qv(owner));
  const json* h = hub::ciFind(o, "highlight");
  // The answer has to name the id that was asked for. If the Hub replied with another highlight,
  // its stories would otherwise be written under this id.
  if (!h || !h->is_object() || jStr(*h, "id") != id) throw Error("that highlight could not be loaded");
  const hub::Picker pk{c, D, host};
  XmlElem doc("highlight");
  doc.attr("owner", owner);
  doc.attrOpt("nonce", nonceOf(req));
  doc.attr("id", id).attr("name", jStr(*h, "name"));
  if (const json* stories = jArray(o, "stories"))
    for (const auto& s : *stories) doc.add(storyOf(hub::jRec(s, "stories"), pk, "story"));
  writeLocked(D, run, "highlight.xml", doc, reply);
}

void highlightChange(Response& reply, const Config& c, const Request& req) {
  json body = json::object();
  // All five keys are sent whatever the action is; those the request lacks go as "".
  for (const char* k : {"action", "id", "name", "story", "opKey"}) body[k] = req.get(k);
  const json o = hubCall(c, "POST", "/api/highlights", body);
  const std::string id = jStr(o, "id");
  // "ok" alone is not enough: without an id there is nothing to hand back. The reply is filled
  // only after this test, so a failure adds no fields.
  if (!jTrue(o, "ok") || id.empty()) throw Error("the Hub did not confirm the highlight");
  reply.add("ok", "1");
  reply.add("id", id);
}

// ---- stickers ------------------------------------------------------------------

constexpr const char* kStickerTexts[] = {"opKey", "text", "studio", "question", "songTitle", "songArtist",
                                         "countdownUtc", "locationId"};
// These names serve two ends: a plain post is refused if one of them has a value, and a layout
// post copies those that do. A name added here takes part in both.
constexpr const char* kStickerPlaces[] = {"countdownX", "countdownY", "questionX", "questionY",
                                          "songX", "songY", "locationX", "locationY"};

void stickerInfo(Response& reply, const Config& c) {
  const json f = hubFeatures(c);
  // A Hub without stickers is no error here: the missing field is the answer. Layout is reported
  // only on top of plain stickers, never alone.
  if (!featureOn(f, "storyStickers")) return;
  reply.add("storyStickers", "1");
  if (featureOn(f, "storyStickerLayout")) reply.add("storyStickerLayout", "1");
}

void stickerPost(bool host, Response& reply, const PictureFn& pic, const Config& c, const Request& req, bool layout) {
  // Guests are refused before the fields, the Hub's features or the picture are looked at.
  if (!host) throw Error(kGuestPictures);
  // Positions in a plain post are refused before anything is asked of the Hub.
  if (!layout)
    for (const char* k : kStickerPlaces)
      if (!req.get(k).empty()) throw Error("use a positioned sticker post");
  // Both features are checked before the picture is taken, so an unsuitable Hub ends the request
  // without an upload.
  const json f = hubFeatures(c);
  if (!featureOn(f, "storyStickers")) throw Error("this Hub does not support story stickers");
  if (layout && !featureOn(f, "storyStickerLayout")) throw Error("this Hub cannot save sticker positions");
  auto [file, crop] = pic("file");
  // Tested on this side, before the form is built and sent.
  if (!photoFits(file)) throw Error("choose a photo smaller than 8 MB");
  std::map<std::string, std::string> fields;
  // Empty values are left out of the form. A position of "0" is not empty, so in a layout post the
  // edge of the photo is still sent.
  for (const char* k : kStickerTexts)
    if (!req.get(k).empty()) fields[k] = req.get(k);
  if (layout)
    for (const char* k : kStickerPlaces)
      if (!req.get(k).empty()) fields[k] = req.get(k);
  json r;
  hub::hubDo(c, "POST", layout ? "/api/stories/sticker-layout-post" : "/api/stories/sticker-post",
             hub::uploadForm(fields, {{"image", {hub::UpPic{file, crop}}}}), &r);
  const json& o = hub::replyObject(r);
  const std::string id = jStr(o, "id");
  // A layout post needs "stickerLayout" to be exactly 1. When it is missing the optional is empty,
  // which compares unequal to 1, so a Hub that took the photo but did not confirm the positions
  // counts as a failure.
  if (!jTrue(o, "ok") || !jTrue(o, "stickers") || id.empty() || (layout && jOptInt(o, "stickerLayout") != 1))
    throw Error("the Hub did not confirm the story stickers");
  if (layout) reply.add("stickerLayout", "1");
  reply.add("ok", "1");
  reply.add("id", id);
}

void stickerAnswer(Response& reply, const Config& c, const Request& req) {
  // Empty fields are passed on as they are; the Hub's "ok" decides whether the answer counted.
  const json o = hubCall(c, "POST", "/api/stories/sticker-answer",
                         json{{"id", req.get("id")}, {"opKey", req.get("opKey")}, {"text", req.get("text")}});
  if (!jTrue(o, "ok")) throw Error("the Hub did not confirm your answer");
  reply.add("ok", "1");
}

void stickerPlaces(const fs::path& D, Response& reply, hub::IdRun& run, const Config& c, const Request& req) {
  const std::string nonce = nonceOf(req);
  const json o = hubCall(c, "GET", "/api/stories/sticker-places");
  const json* places = jArray(o, "places");
  // As with highlights, no list means no support, while an empty list gives an empty document.
  if (!places) throw Error("the Hub does not support sticker locations");
  XmlElem doc("places");
  doc.attrOpt("nonce", nonce);
  for (const auto& p : *places) {
    const json& rec = hub::jRec(p, "places");
    doc.add("place").attr("id", jStr(rec, "id")).attr("name", jStr(rec, "name"));
  }
  writeLocked(D, run, "stickerPlaces.xml", doc, reply);
}

void stickerAnswers(const fs::path& D, Response& reply, hub::IdRun& run, const Config& c, const Request& req) {
  const std::string id = req.get("id");
  // Must come before the removal below, so that a request without an id leaves the last document
  // in place.
  if (id.empty()) throw Error("choose a question");
  const std::string nonce = nonceOf(req);
  // One answers request of this player at a time, from the removal to the write; the
  // document lock is held only around the file steps, never across the Hub call.
  std::scoped_lock seq(run.answersMu);
  {
    std::scoped_lock l(run.mu);
    std::error_code ec;
    // A file that is already gone sets no error, so the first request passes. Removing it ahead of
    // the Hub call means that a failed request leaves no document, rather than the answers to an
    // earlier question.
    fs::remove(D / "stickerAnswers.xml", ec);
    if (ec) throw Error("remove stickerAnswers.xml: " + ec.message());
  }
  const json o = hubCall(c, "GET", "/api/stories/sticker-answers?id=" + hub::qv(id));
  const json* answers = jArray(o, "answers");
  // The id must match the question asked, and the list must be there even if it is empty. On
  // failure stickerAnswers.xml stays removed.
  if (jStr(o, "id") != id || !answers) throw Error("the Hub did not confirm access to these answers");
  XmlElem doc("answers");
  doc.attrOpt("nonce", nonce);
  doc.attr("id", id);
  for (const auto& a : *answers) {
    const json& rec = hub::jRec(a, "answers");
    XmlElem& e = doc.add("answer");
    e.attr("id", jStr(rec, "id")).attr("name", jStr(rec, "name")).attr("text", jStr(rec, "text"));
    // An answer without a time is written with 0.
    e.attr("time", jOptInt(rec, "time").value_or(0));
  }
  writeLocked(D, run, "stickerAnswers.xml", doc, reply);
}
}  // namespace

void handleStoryHighlight(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c,
                          const Request& req) {
  // The last branch takes whatever kind is left, so a kind routed here by mistake would be
  // answered with the list of highlights.
  if (req.Kind == "storyHighlightInfo") infoReply(reply, c, "highlights");
  else if (req.Kind == "storyHighlight") highlightChange(reply, c, req);
  else if (req.Kind == "storyHighlightGet") highlightGet(D, host, reply, run, c, req);
  else highlightList(D, host, reply, run, c, req);
}

void handleStorySticker(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const PictureFn& pic,
                        const Config& c, const Request& req) {
  // A kind that matches none of the branches adds nothing to reply and raises no error, so the
  // caller has to route only sticker kinds here.
  const std::string& k = req.Kind;
  if (k == "storyStickerInfo") stickerInfo(reply, c);
  else if (k == "storyStickerPost") stickerPost(host, reply, pic, c, req, false);
  else if (k == "storyStickerLayoutPost") stickerPost(host, reply, pic, c, req, true);
  else if (k == "storyStickerAnswer") stickerAnswer(reply, c, req);
  else if (k == "storyStickerPlaces") stickerPlaces(D, reply, run, c, req);
  else if (k == "storyStickerAnswers") stickerAnswers(D, reply, run, c, req);
}
}  // namespace ov::phone
