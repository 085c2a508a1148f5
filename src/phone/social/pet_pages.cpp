/*
 * Reads and changes pet pages on the Hub and keeps their photos in a local cache. handlePetPage
 * picks the path by request kind. A read checks the whole reply before it fetches a photo, then
 * writes pets.xml; a change posts a form and accepts the answer only when it echoes the request.
 * Photo addresses from the Hub are never used as given: petPhotoAddress takes them apart and
 * rebuilds them, and petPicture fetches the rebuilt one.
 */
#include "phone/social/pet_pages.h"
#include <mutex>
#include <set>
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/image.h"
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/kind_fields.h"
#include "phone/social/hub_handlers.h"
#include "phone/social/app_pattern.h"
#include "phone/social/social_common.h"
#include "shell/reply.h"
namespace ov::phone {
using namespace social;
namespace {
std::mutex gPetPhotoMu;  // one writer of pet photos at a time

// Returns -1 for a character that is no hex digit, which unescapeQuery turns into a broken escape.
int hexVal(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}
// Form decoding of one query part; nullopt for a broken escape.
std::optional<std::string> unescapeQuery(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') out += ' ';
    else if (s[i] == '%') {
      // Both digits must lie inside the text, so "%4" at the end is refused.
      if (i + 2 >= s.size()) return std::nullopt;
      const int a = hexVal(s[i + 1]), b = hexVal(s[i + 2]);
      if (a < 0 || b < 0) return std::nullopt;
      // "%41" gives 4 * 16 + 1 = 65, the letter A.
      out += char(a * 16 + b);
      i += 2;
    } else out += s[i];
  }
  return out;
}

void petsRead(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c, const Request& req) {
  static constexpr const char* kNotConfirmed = "the Hub did not confirm this pet page";
  std::string owner = req.get("owner");
  // Without an owner the request means the player's own page.
  if (owner.empty()) owner = c.HubID;
  const std::string id = req.get("id");
  std::string q = "/api/pets?";
  if (!id.empty()) q += "id=" + hub::qv(id) + "&";
  q += "owner=" + hub::qv(owner);
  json r;
  hub::hubDo(c, "GET", q, hub::NoBody{}, &r);
  const json& o = hub::replyObject(r);
  const auto rev = jOptInt(o, "rev");
  const json* pets = jArray(o, "pets");
  // The order matters: rev and pets are tested before they are dereferenced. The reply must name
  // the owner that was asked for, so an answer about another profile is refused.
  bool ok = jTrue(o, "ok") && !jStr(o, "owner").empty() && jStr(o, "owner") == owner && rev && *rev >= 0 &&
            jHasBool(o, "mine") && pets && pets->size() <= kMaxPets;
  // When our own id is known, the Hub's "mine" must agree with it; without one there is nothing to
  // compare.
  if (ok && !c.HubID.empty()) ok = jTrue(o, "mine") == (owner == c.HubID);
  // A request for one pet accepts exactly that pet, not an empty list or a longer one.
  if (ok && !id.empty()) ok = pets->size() == 1 && (*pets)[0].is_object() && jStr((*pets)[0], "id") == id;
  if (!ok) throw Error(kNotConfirmed);
  XmlElem doc("pets");
  doc.attr("owner", owner).attr("rev", *rev).attr("mine", jTrue(o, "mine"));
  doc.attrOpt("id", id).attrOpt("nonce", nonceOf(req));
  std::set<std::string> seen;
  struct Pet {
    std::string id, name, kind, bio, image;
  };
  std::vector<Pet> list;
  // All entries are checked before the first photo is fetched, so one bad entry fails the page
  // without any download.
  for (const auto& p : *pets) {
    if (!p.is_object()) throw Error("invalid pet page");
    Pet pet{jStr(p, "id"), jStr(p, "name"), jStr(p, "kind"), jStr(p, "bio"), jStr(p, "image")};
    // An empty bio or image is allowed; a repeated id is not.
    if (pet.id.empty() || !seen.insert(pet.id).second || pet.name.empty() || pet.kind.empty())
      throw Error("invalid pet page");
    list.push_back(std::move(pet));
  }
  for (const auto& pet : list) {
    XmlElem& e = doc.add("pet");
    e.attr("id", pet.id).attr("name", pet.name).attr("kind", pet.kind).attr("bio", pet.bio);
    // Guests get the page without photo files.
    if (host && !pet.image.empty()) {
      try {
        e.attr("file", petPicture(D, owner, pet.id, pet.image, c));
      } catch (const std::exception&) {
        // The pet is shown without its photo.
      }
    }
  }
  writeLocked(D, run, "pets.xml", doc, reply);
}

void petChange(bool host, Response& reply, const PictureFn& pic, const Config& c, const Request& req) {
  if (!featureOn(hubFeatures(c), "petPages")) throw Error("this Hub does not support pet pages");
  // The caller sends the revision it last saw, and the check of the reply below counts on from it.
  const auto rev = fieldInt64(req, "rev");
  if (!rev || *rev < 0) throw Error("refresh this profile");
  std::map<std::string, std::string> fields{{"rev", std::to_string(*rev)}};
  // Absent fields are left out instead of being sent empty, so the Hub can tell the two apart.
  for (const char* k : {"action", "id", "name", "kind", "bio", "opKey", "removePhoto"})
    if (req.has(k)) fields[k] = req.get(k);
  std::map<std::string, std::vector<hub::UpPic>> pictures;
  if (!req.get("file").empty()) {
    if (!host) throw Error(kGuestPictures);
    auto [file, crop] = pic("file");
    if (!photoFits(file)) throw Error("choose a photo up to 8 MB");
    pictures["image"] = {hub::UpPic{file, crop}};
  }
  json r;
  hub::hubDo(c, "POST", "/api/pets", hub::uploadForm(fields, pictures), &r);
  const json& o = hub::replyObject(r);
  const std::string action = jStr(o, "action"), id = jStr(o, "id"), opKey = jStr(o, "opKey");
  const auto newRev = jOptInt(o, "rev");
  // The answer must repeat action and opKey and raise the revision by exactly one: 7 must become
  // 8. A created pet gets a new id, so only other actions compare it. The INT64_MAX test stands
  // before the addition because signed overflow is undefined.
  const bool ok = jTrue(o, "ok") && action == req.get("action") && !id.empty() &&
                  (action == "create" || id == req.get("id")) && !opKey.empty() && opKey == req.get("opKey") &&
                  newRev && *rev < INT64_MAX && *newRev == *rev + 1;
  if (!ok) throw Error("the Hub did not confirm the pet page");
  reply.add("ok", "1");
  reply.add("id", id);
  reply.add("action", action);
  reply.add("opKey", opKey);
  reply.add("rev", *newRev);
}
}  // namespace

namespace social {
// Takes the query apart, compares id and owner with the expected ones and builds the address anew
// from the decoded values.
std::optional<std::string> petPhotoAddress(std::string_view image, std::string_view petID, std::string_view owner) {
  static constexpr std::string_view kPath = "/api/pets/photo";
  if (image.find('#') != std::string_view::npos) return std::nullopt;
  const size_t qmark = image.find('?');
  // Without a '?' the substr takes the whole text, which must then be the bare path; the missing
  // id refuses it later.
  if (image.substr(0, qmark) != kPath) return std::nullopt;  // also no scheme or host
  std::optional<std::string> id, own, v;
  std::string_view query = qmark == std::string_view::npos ? std::string_view() : image.substr(qmark + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t eq = part.find('=');
    auto key = unescapeQuery(part.substr(0, eq));
    auto val = unescapeQuery(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1));
    if (!key || !val) return std::nullopt;
    // The first value of a key counts; repeated and unknown keys are dropped.
    if (*key == "id" && !id) id = *val;
    else if (*key == "owner" && !own) own = *val;
    else if (*key == "v" && !v) v = *val;
  }
  if (!id || *id != petID || !own || *own != owner || !v || v->size() != 16) return std::nullopt;
  for (char ch : *v)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return std::nullopt;
  // The fixed order gives the same address, and so the same cache name, however the Hub ordered
  // its query. The version needs no escaping, being only hex digits by now.
  return std::string(kPath) + "?id=" + hub::qv(*id) + "&owner=" + hub::qv(*own) + "&v=" + *v;
}

std::string petPicture(const fs::path& D, std::string_view owner, std::string_view petID, std::string_view image,
                       const Config& c) {
  const auto address = petPhotoAddress(image, petID, owner);
  if (!address) throw Error("invalid pet photo");
  const std::string base = hub::hubURL(c);
  if (base.empty()) throw Error("no server set");
  // The Hub's address and the photo's version are both part of the hash, so another Hub or a new
  // version gets its own file and an old one is never mistaken for it.
  const std::string name = "pets/" + hexLower(sha256(base + "|" + *address)) + ".png";
  const fs::path file = D / "pets" / name.substr(5);
  std::error_code ec;
  // Only a regular file is a cache hit; a link is not followed and doesn't count.
  if (fs::symlink_status(file, ec).type() == fs::file_type::regular) return name;
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(15);
  o.maxBody = kPetPhotoBytes;
  o.failOverMax = true;
  o.maxRedirects = 0;  // the token goes to the Hub's own address and nowhere else
  const std::string tok = hub::hubToken(c);
  if (!tok.empty()) o.headers.emplace_back("Authorization", "Bearer " + tok);
  http::FetchResult r;
  try {
    r = http::fetch(base + *address, o);
  } catch (const Error& e) {
    // The case is known only by the words of the message, so this depends on the text the fetch
    // throws.
    if (std::string_view(e.what()).find("too large") != std::string_view::npos) throw Error("invalid pet photo");
    throw;
  }
  if (r.status != 200) throw Error("pet photo unavailable");
  // Format and size are checked before the full decoding, so an oversized picture is refused
  // before its pixels are unpacked.
  const PictureInfo info = pictureInfo(r.body);
  if (info.format != PictureFormat::JPEG || info.width < 1 || info.height < 1 || info.width > kPetPhotoSide ||
      info.height > kPetPhotoSide)
    throw Error("invalid pet photo");
  Picture pic = decodePicture(r.body);
  shell::keepRealFolder(D / "pets");  // never written through a link
  fs::permissions(D / "pets", fs::perms::owner_all, ec);
  // Download and decoding are finished by now, so a slow Hub doesn't make other writers wait.
  std::scoped_lock l(gPetPhotoMu);
  shell::writePNG(file, pic);
  return name;
}
}  // namespace social

void handlePetPage(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const PictureFn& pic,
                   const Config& c, const Request& req) {
  // Any kind other than these two is treated as a read.
  if (req.Kind == "petPagesInfo") infoReply(reply, c, "petPages");
  else if (req.Kind == "petPage") petChange(host, reply, pic, c, req);
  else petsRead(D, host, reply, run, c, req);
}
}  // namespace ov::phone
