/*
 * Turns requests about creator pages into Hub calls and flattens the JSON answers into the flat,
 * prefixed fields the phone reads. handleCreator splits the request kind into a page key and an
 * operation, then calls the Hub under that key's path as the acting player. Whole feeds go through
 * znFeedFields, which caps lists, clips texts and leaves out posts with malformed ids. Link
 * numbering is shared: pageLinks builds the list both when a feed is sent and when an Open request
 * names a link by number. Ids and scores are checked before the Hub is called, so bad input costs
 * no request.
 */
#include "phone/creators/creator_pages.h"
#include <optional>
#include "base/error.h"
#include "base/text.h"
#include "base/url.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/sync.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/creators/creators_common.h"
#include "phone/creators/quorl_chat.h"
#include "shell/open_url.h"
#include "shell/state.h"
namespace ov::phone {
namespace creators {
std::function<void(const std::string&)> openPageURL = [](const std::string& url) { shell::openBrowser(url); };

namespace {
// Links and posts are counted after unusable ones are dropped. The comment limit instead picks the
// last ten entries first and checks their ids afterwards, so fewer than ten may remain.
constexpr size_t kPageLinks = 6, kPagePosts = 40, kPostComments = 10, kPageScores = 10;

bool isCreatorAppID(std::string_view s) {
  if (s.size() != 10) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// The page's links that may be shown, in order and numbered as the phone numbers them.
std::vector<std::pair<std::string, std::string>> pageLinks(const json& config) {
  // A link that fails znHTTPS takes no number, so later ones move up: with https, http, https the
  // third link becomes number 1. Feed and Open must both use this function, or a tap would open a
  // different link than the one shown. Titles leave here unclipped.
  std::vector<std::pair<std::string, std::string>> links;
  for (const auto& l : jList(config, "links")) {
    if (links.size() >= kPageLinks) break;
    std::string url = znHTTPS(jText(l, "url"));
    if (!url.empty()) links.emplace_back(jText(l, "title"), std::move(url));
  }
  return links;
}

const json& pageConfig(const json& page) {
  // Static because the function returns a reference; a local object would be gone by the time the
  // caller reads it. A page without a usable config thus reads as one with empty fields.
  static const json kNone = json::object();
  const json* c = jObj(page, "config");
  return c ? *c : kNone;
}

// Writes one post under the prefix p, such as "p0_". Link, picture, app and preview fields are
// left out when there is nothing to show, so the phone can tell by their absence. The key goes to
// the picker together with each picture id.
void creatorPostFields(std::vector<bridge::Field>& f, const std::string& p, std::string_view key, const json& post,
                       const hub::Picker& pictures) {
  f.push_back({p + "id", jText(post, "id")});
  f.push_back({p + "by", clip(jText(post, "by"), 40)});
  f.push_back(bridge::fB(p + "off", jBool(post, "official")));
  f.push_back({p + "text", clip(jText(post, "text"), 1000)});
  // Integer division drops the remainder: 5999 becomes 5.
  f.push_back(bridge::fI(p + "time", jInt(post, "time") / 1000));
  f.push_back(bridge::fI(p + "likes", jInt(post, "likes")));
  f.push_back(bridge::fB(p + "liked", jBool(post, "liked")));
  f.push_back(bridge::fI(p + "nc", jInt(post, "nComments")));
  f.push_back(bridge::fB(p + "del", jBool(post, "canDelete")));
  if (std::string url = znHTTPS(jText(post, "linkUrl")); !url.empty()) {
    f.push_back({p + "url", std::move(url)});
    f.push_back({p + "ut", clip(jText(post, "linkTitle"), 60)});
  }
  if (const std::string& ph = pictures.get(key, jText(post, "image")); !ph.empty()) f.push_back({p + "ph", ph});
  const json* app = jObj(post, "app");
  const json* preview = jObj(post, "preview");
  // A post shows one card at most. An app with a well-formed id wins; when the id is malformed the
  // preview is tried instead, provided its address passes znHTTPS.
  if (app && isCreatorAppID(jText(*app, "id"))) {
    f.push_back({p + "app", jText(*app, "id")});
    f.push_back({p + "at", clip(jText(*app, "title"), 60)});
    f.push_back({p + "ad", clip(jText(*app, "desc"), 220)});
    f.push_back({p + "aa", clip(jText(*app, "author"), 40)});
    // Any kind other than exactly "app" is sent as "mod", including "App" and a missing kind.
    f.push_back({p + "ak", jText(*app, "kind") == "app" ? "app" : "mod"});
    f.push_back(bridge::fB(p + "ac", jBool(*app, "community")));
  } else if (std::string lu = preview ? znHTTPS(jText(*preview, "url")) : ""; !lu.empty()) {
    f.push_back({p + "lu", std::move(lu)});
    f.push_back({p + "lt", clip(jText(*preview, "title"), 90)});
    f.push_back({p + "ls", clip(jText(*preview, "site"), 40)});
    f.push_back({p + "ld", clip(jText(*preview, "desc"), 160)});
    if (const std::string& lph = pictures.get(key, jText(*preview, "image")); !lph.empty()) f.push_back({p + "lph", lph});
  }
  const json& comments = jList(post, "comments");
  size_t cn = 0;
  // Starts far enough in to keep the last ten: with 14 comments i begins at 4. The size is
  // compared first because the subtraction is unsigned and would wrap for shorter lists.
  for (size_t i = comments.size() > kPostComments ? comments.size() - kPostComments : 0; i < comments.size(); ++i) {
    const json& c = comments[i];
    if (!isCreatorPostID(jText(c, "id"))) continue;
    // cn advances only for comments that are kept, so the numbers have no gaps and the final cn
    // field is exactly how many the phone can read.
    std::string cp = p + "c" + std::to_string(cn++) + "_";
    f.push_back({cp + "id", jText(c, "id")});
    f.push_back({cp + "name", clip(jText(c, "name"), 40)});
    f.push_back({cp + "text", clip(jText(c, "text"), 300)});
    f.push_back(bridge::fI(cp + "time", jInt(c, "time") / 1000));
    f.push_back(bridge::fB(cp + "mine", jBool(c, "mine")));
    f.push_back(bridge::fB(cp + "del", jBool(c, "canDelete")));
  }
  f.push_back(bridge::fI(p + "cn", int64_t(cn)));
}

// The address an Open request names, or "" when the page no longer has it.
std::string creatorOpenTarget(const json& page, const std::string& what, const bridge::Request& req) {
  if (what == "link") {
    auto links = pageLinks(pageConfig(page));
    // Text that is no whole number, a negative number and one past the end all give "". With six
    // links, 5 is the last that resolves.
    std::optional<int64_t> i = commerce::wholeNumber(req.get("i"));
    if (i && *i >= 0 && size_t(*i) < links.size()) return links[size_t(*i)].second;
    return "";
  }
  if (what == "post") {
    std::string id = req.get("id"), url;
    if (!isCreatorPostID(id)) return "";
    // There is no early exit, so if two posts carry the same id the later one decides, even when
    // its address is unusable and clears url.
    for (const auto& post : jList(page, "posts"))
      if (jText(post, "id") == id) url = znHTTPS(jText(post, "linkUrl"));
    return url;
  }
  if (what == "patreon") return znHTTPS(jText(pageConfig(page), "patreon"));
  return "";
}

// Hands the id back so that a check can wrap the value where it is read, as CommentDelete does
// with cid.
std::string creatorPostIDOrThrow(std::string id) {
  if (!isCreatorPostID(id)) throw Error("bad post");
  return id;
}
}  // namespace

std::pair<std::string, std::string> creatorKind(std::string_view kind) {
  // The size test makes a bare "drubo" fail, since it names no operation. No key is a prefix of
  // another, so the order of the keys does not affect the result. The operation itself is not
  // checked here.
  for (std::string_view key : kCreatorKeys)
    if (kind.size() > key.size() && kind.substr(0, key.size()) == key)
      return {std::string(key), std::string(kind.substr(key.size()))};
  throw Error("unknown request");
}

std::string znHTTPS(std::string_view text) {
  std::string t = trimSpace(text);
  // Measured after trimming, so outer blanks do not count. A longer address is refused rather than
  // cut, because a cut one would lead somewhere else.
  if (t.size() > 300) return "";
  URLParts u;
  if (!parseURL(t, u) || u.scheme != "https" || u.host.empty() || u.hasUserInfo()) return "";
  if (t.find_first_of(" \t\r\n\"<>\\") != std::string::npos) return "";
  return urlWithLowerScheme(t);
}

bool isCreatorPostID(std::string_view s) { return commerce::isMarketID(s); }

// Each list is followed by its count (ln, n, sn), and the numbered prefixes run from 0 to that
// count minus one. Values of the wrong type read as empty or 0 instead of failing the whole page.
std::vector<bridge::Field> znFeedFields(std::string_view key, const json& page, const hub::Picker& pictures) {
  std::vector<bridge::Field> f;
  const json& config = pageConfig(page);
  f.push_back({"name", clip(jText(config, "name"), 30)});
  f.push_back({"tagline", clip(jText(config, "tagline"), 80)});
  f.push_back({"bio", clip(jText(config, "bio"), 600)});
  f.push_back({"patreon", znHTTPS(jText(config, "patreon"))});
  f.push_back(bridge::fB("canPost", jBool(page, "canPost")));
  f.push_back(bridge::fB("isCreator", jBool(page, "isCreator")));
  f.push_back(bridge::fI("best", jInt(page, "best")));
  auto links = pageLinks(config);
  for (size_t i = 0; i < links.size(); ++i) {
    std::string p = "l" + std::to_string(i) + "_";
    f.push_back({p + "title", clip(links[i].first, 60)});
    f.push_back({p + "url", links[i].second});
  }
  f.push_back(bridge::fI("ln", int64_t(links.size())));
  size_t n = 0;
  for (const auto& post : jList(page, "posts")) {
    if (n >= kPagePosts) break;
    // Skipped before n advances, so a malformed first post leaves "p0_" to the next valid one.
    if (!isCreatorPostID(jText(post, "id"))) continue;
    creatorPostFields(f, "p" + std::to_string(n++) + "_", key, post, pictures);
  }
  f.push_back(bridge::fI("n", int64_t(n)));
  size_t sn = 0;
  for (const auto& s : jList(page, "scores")) {
    if (sn >= kPageScores) break;
    std::string p = "s" + std::to_string(sn++) + "_";
    f.push_back({p + "name", clip(jText(s, "name"), 40)});
    f.push_back(bridge::fI(p + "score", jInt(s, "score")));
    f.push_back(bridge::fB(p + "me", jBool(s, "me")));
  }
  f.push_back(bridge::fI("sn", int64_t(sn)));
  return f;
}
}  // namespace creators

void handleCreator(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace creators;
  auto [key, op] = creatorKind(req.Kind);
  shell::Config acting = actingPlayer(settings, req);
  const std::string as = req.get("as");
  const bool host = hub::isHostKey(as);
  const std::string base = "/api/" + key, id = req.get("id");
  json a;
  if (op == "Feed") {
    // The short form asks only for the newest entry and replies with four fields and no pictures.
    // The name comes from the top level of the answer, not from head.
    if (req.get("head") == "1") {
      hub::hubDo(acting, "GET", base + "/feed?head=1", hub::NoBody{}, &a);
      const json* head = jObj(a, "head");
      const json none = json::object();
      const json& h = head ? *head : none;
      std::string hid = jText(h, "id");
      reply.add("hid", isCreatorPostID(hid) ? hid : "");
      reply.Fields.push_back(bridge::fI("htime", jInt(h, "time") / 1000));
      reply.add("htext", clip(jText(h, "text"), 120));
      reply.add("hname", clip(jText(a, "name"), 30));
      return;
    }
    hub::hubDo(acting, "GET", base + "/feed", hub::NoBody{}, &a);
    const hub::Picker pictures{acting, hub::idFolder(G, as), host};
    commerce::appendFields(reply, znFeedFields(key, a, pictures));
  } else if (op == "Like") {
    creatorPostIDOrThrow(id);
    hub::hubDo(acting, "POST", base + "/like", json{{"id", id}, {"on", commerce::flagOn(req.get("on"))}}, &a);
    reply.add("id", id);
    reply.Fields.push_back(bridge::fI("likes", jInt(a, "likes")));
    reply.Fields.push_back(bridge::fB("liked", jBool(a, "liked")));
  } else if (op == "Open") {
    // Refused before the feed is fetched, so a guest's tap causes no Hub call.
    if (!host) throw Error("links open on the PC running Ostrevane Vorn");
    // The request carries only a number or an id. The address is taken from a fresh feed and has
    // passed znHTTPS by the time it reaches openPageURL.
    hub::hubDo(acting, "GET", base + "/feed", hub::NoBody{}, &a);
    std::string url = creatorOpenTarget(a, req.get("what"), req);
    if (url.empty()) throw Error("that link isn't there any more");
    try {
      openPageURL(url);
    } catch (const std::exception&) {
      // the link stays on the page; a desktop without a browser is not the phone's error
    }
    reply.add("url", url);
    shell::logf("opened a link from the {} page in the browser", key);
  } else if (op == "Post") {
    std::map<std::string, std::vector<hub::UpPic>> pics;
    // Only the picture is reserved for the host; a guest may still post text and a link.
    if (std::string file = req.get("file"); !file.empty()) {
      if (!host) throw Error("pictures only work for the player running Ostrevane Vorn");
      pics["image"].push_back({hub::gamePicture(G, file), req.get("crop")});
    }
    hub::MultipartBody form =
        hub::uploadForm({{"text", req.get("text")}, {"linkUrl", req.get("linkUrl")}, {"linkTitle", req.get("linkTitle")}}, pics);
    hub::hubDo(acting, "POST", base + "/post", form, &a);
    reply.add("id", jText(a, "id"));
    shell::logf("posted on the {} page", key);
  } else if (op == "Score") {
    std::optional<int64_t> score = commerce::wholeNumber(req.get("score"));
    // Zero is a valid score. Fractions, empty text and numbers too large for int64_t give no value
    // and end here too.
    if (!score || *score < 0) throw Error("bad score");
    hub::hubDo(acting, "POST", base + "/score", json{{"score", *score}}, &a);
    reply.Fields.push_back(bridge::fB("best", jBool(a, "best")));
    reply.Fields.push_back(bridge::fI("score", jInt(a, "score")));
  } else if (op == "Delete") {
    creatorPostIDOrThrow(id);
    // No answer is read. The reply stays without fields, and a refusal by the Hub arrives as an
    // exception.
    hub::hubDo(acting, "POST", base + "/delete", json{{"id", id}});
  } else if (op == "Comment") {
    creatorPostIDOrThrow(id);
    hub::hubDo(acting, "POST", base + "/comment", json{{"id", id}, {"text", req.get("text")}}, &a);
    reply.add("id", id);
    reply.Fields.push_back(bridge::fI("nc", jInt(a, "nComments")));
  } else if (op == "CommentDelete") {
    creatorPostIDOrThrow(id);
    std::string cid = creatorPostIDOrThrow(req.get("cid"));
    hub::hubDo(acting, "POST", base + "/comment/delete", json{{"id", id}, {"cid", cid}});
  } else if (op == "Chat" || op == "ChatSend" || op == "ChatReport") {
    // Chat exists on one page only; for the other keys these operations fail with the same error
    // as an unknown key.
    if (key != "quorl") throw Error("unknown request");
    quorlChatOp(op, reply, acting, req);
  }
}
}  // namespace ov::phone
