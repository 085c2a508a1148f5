/*
 * Answers five request kinds about people and post photos, and returns false for any other so the
 * caller can try elsewhere. Three of them pass request fields on to the Hub, while s6State turns
 * the Hub's lists into an XML document. savePhoto works on files: it checks the name, looks for an
 * earlier copy in Photos, then takes the picture from the Hub or, failing that, from the player's
 * folder. That order keeps a repeated save off the network.
 */
#include "phone/social/hides.h"
#include <exception>
#include "base/error.h"
#include "base/http.h"
#include "base/http_client.h"
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
#include "phone/social/hub_handlers.h"
#include "phone/hub_json.h"
#include "phone/social/social_common.h"
#include "phone/social/social_docs.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::phone {
using namespace social;
namespace {
// An empty text passes, so the caller has to check the length first.
bool isHex(std::string_view s) {
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}
bool digits(std::string_view s, size_t lo, size_t hi) {
  if (s.size() < lo || s.size() > hi) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

// until, snooze and daysLeft are written only when set, so whoever reads the document must take a
// missing attribute as zero or false.
XmlElem personElem(const char* name, const json& p, const hub::Picker& pk) {
  XmlElem e(name);
  e.attr("id", hub::ciText(p, "id")).attr("name", hub::ciText(p, "name"));
  const std::string avatar = hub::ciText(p, "avatar");
  const int64_t until = hubInt(p, "until");
  const bool snooze = hub::ciTruth(p, "snooze");
  const int64_t left = hubInt(p, "daysLeft");
  e.attrOpt("avatar", pk.get("avatars", avatar));
  if (until) e.attr("until", until);
  if (snooze) e.attr("snooze", true);
  if (left) e.attr("daysLeft", left);
  return e;
}

}  // namespace

namespace social {
XmlElem s6Doc(const json& r, const hub::Picker& pk) {
  // Same Hub and folder with pictures turned off: people past the cap stay in the list and lose
  // only their avatar.
  const hub::Picker off{pk.c, pk.dir, false};
  XmlElem doc("s6");
  doc.attr("time", hubInt(r, "time"));
  for (const char* list : {"hidden", "blocked"}) {
    size_t i = 0;
    // The count restarts for each list and rises for every person, with or without an avatar.
    // Indexes 0 to 39 get pk, the rest get off.
    for (const auto& p : hubList(r, list)) doc.add(personElem(list, hubRec(p, list), i++ < kHiddenAvatars ? pk : off));
  }
  for (auto [list, elem] : {std::pair{"following", "follow"}, std::pair{"unfollowed", "unfollow"}})
    for (const auto& id : hubList(r, list)) {
      if (!id.is_string()) badHubValue(list, "a list of texts");
      doc.add(elem).attr("id", id.get<std::string>());
    }
  return doc;
}
}  // namespace social

namespace {
void s6State(const fs::path& D, bool host, Response& reply, const Config& c) {
  json r = hubCall(c, "GET", "/api/social6");
  bridge::writeDoc(D, "s6.xml", s6Doc(r, hub::Picker{c, D, host}), reply);
}
}  // namespace

namespace social {
std::optional<std::string> crofPhotoID(std::string_view file) {
  if (!file.starts_with("crof/") || !file.ends_with(".png")) return std::nullopt;
  // The prefix of 5 and the suffix of 4 can't overlap, so the subtraction can't wrap.
  // crof/0123456789abcdef_640x480.png has 33 characters, which leaves a stem of 24.
  std::string_view stem = file.substr(5, file.size() - 9);
  if (stem.size() < 16 || !isHex(stem.substr(0, 16))) return std::nullopt;
  std::string_view size = stem.substr(16);
  if (!size.empty()) {
    const size_t x = size.find('x');
    // In _640x480 the x is at 4, so the width is the 3 characters from 1 and the height starts at
    // 5. The underscore test must come first: it rules out an x at 0, where x - 1 would wrap. A
    // second x falls into the height and fails digits.
    if (size[0] != '_' || x == std::string_view::npos || !digits(size.substr(1, x - 1), 1, 5) ||
        !digits(size.substr(x + 1), 1, 5))
      return std::nullopt;
  }
  return std::string(stem.substr(0, 16));
}

Picture fetchFull(std::string_view id, const Config& c) {
  const std::string base = hub::hubURL(c);
  if (base.empty()) throw Error("not connected to a Ostrevane Hub server");
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(30);
  o.maxBody = kFullPictureBytes;
  o.failOverMax = true;
  o.maxRedirects = 0;  // nothing but the Hub's own picture
  auto r = http::fetch(base + "/img/" + http::pathEscape(std::string(id) + "_full.jpg"), o);
  if (r.status != 200) throw Error("picture: " + std::to_string(r.status));
  return decodePicture(r.body);
}

Saved savePhoto(const fs::path& D, const fs::path& photos, std::string_view file, const Config& c) {
  const auto id = crofPhotoID(file);
  if (!id) throw Error("that picture can't be saved");
  // Only the id between underscores is compared, not the size, so any accepted name of the same
  // photo finds the first copy.
  const std::string mark = "_" + *id + "_";
  auto earlier = firstFile(photos, [&](std::string_view n) {
    return starMatch(n, "saved_", ".png") && n.find(mark, 6) != std::string_view::npos;
  });
  if (earlier) return {*earlier, true};
  Picture pic;
  try {
    pic = fetchFull(*id, c);
  } catch (const std::exception& hubErr) {
    std::optional<Picture> local;
    try {
      // crofPhotoID has accepted file, so only crof/, hex digits, an optional size and .png are
      // joined to D. A missing file or a link gives no picture, and then the Hub's error is the
      // one reported.
      local = readPictureFile(D / fs::path(std::string(file)), kCachedPictureBytes);
    } catch (const std::exception& e) {
      throw Error(std::string("couldn't read the picture: ") + e.what());
    }
    if (!local) throw Error(std::string("couldn't get the picture: ") + hubErr.what());
    pic = std::move(*local);
  }
  // Must come before the name is built, since the name carries the saved size: 4000x3000 is saved
  // as 1600x1200.
  pic = shrinkTo(pic, kSavedSide);
  const std::string name = "saved_" + localStamp(socialNow()) + "_" + *id + "_" + std::to_string(pic.width) + "x" +
                           std::to_string(pic.height) + ".png";
  fs::create_directories(photos);
  shell::writePNG(photos / name, pic);
  shell::logf("saved a Acrefolio photo to Photos ({})", name);
  return {name, false};
}
}  // namespace social

bool handleSocial6(const fs::path& D, bool host, Response& reply, const Config& c, const Request& req) {
  const std::string& k = req.Kind;
  if (k == "s6State") {
    s6State(D, host, reply, c);
  } else if (k == "personHide") {
    const json body{{"id", req.get("id")}, {"mode", req.get("mode")}};
    json r = hubCall(c, "POST", "/api/people/hide", body);
    reply.add("until", hubInt(r, "until"));
    reply.add("name", hub::ciText(r, "name"));
  } else if (k == "postFollow") {
    const json body{{"id", req.get("id")}, {"on", hub::fieldFlag(req, "on")}};
    json r = hubCall(c, "POST", "/api/posts/follow", body);
    reply.add("following", hub::ciTruth(r, "following"));
  } else if (k == "friendUnblock") {
    hub::hubDo(c, "POST", "/api/friends/unblock", json{{"id", req.get("id")}});
  } else if (k == "savePhoto") {
    // Guests are refused before the game folder is looked up or the Hub is asked.
    if (!host) throw Error(kGuestPictures);
    const fs::path G = gameFolderNow();
    Saved s = savePhoto(D, photosFolder(G), req.get("file"), c);
    reply.add("name", s.name);
    reply.add("already", s.already);
  } else {
    return false;
  }
  return true;
}
}  // namespace ov::phone
