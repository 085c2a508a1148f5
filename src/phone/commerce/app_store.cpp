/*
 * Turns app store requests from the phone into Hub calls and flattens the JSON answers into
 * numbered reply fields. handleStore first works out who is acting, passes the mod store kinds on,
 * then checks the app id and picks the endpoint. Requests that answer with an app page share
 * storeAppAnswer, while charts, notices and installs have their own converters. Lists follow one
 * pattern: a prefix, a running index and a count field, with a cap on length. Reply fields are
 * added after the Hub call has succeeded, so a failed call leaves the reply as it was.
 */
#include "phone/commerce/app_store.h"
#include <chrono>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/sync.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/mod_store.h"
namespace ov::phone {
using bridge::fB;
using bridge::fF;
using bridge::fI;
using bridge::Field;
namespace commerce {
namespace {
// The caps on lists count the entries that are kept, so skipped ones do not use up room.
constexpr size_t kStoreReviews = 30, kStoreReviewPhotos = 10, kStoreChartRows = 20, kStoreNotifyMax = 200,
                 kStoreInstallsMax = 200;

// An element of a list read as a whole number, 0 when it is not one that fits.
int64_t storeListInt(const json& v) {
  json box = {{"v", v}};
  return jInt(box, "v");
}

// Builds the fields of one review under the prefix p. The Hub's times are in milliseconds and
// leave here in seconds: 1700000000123 becomes 1700000000. An edited of 0 stays 0.
std::vector<Field> storeReviewFields(const std::string& p, const json& r, bool withPhoto, const hub::Picker& picker) {
  std::vector<Field> out = {
      {p + "author", jText(r, "author")},
      {p + "name", clip(jText(r, "name"), 40)},
      fI(p + "stars", jInt(r, "stars")),
      {p + "text", clip(jText(r, "text"), 400)},
      fI(p + "time", jInt(r, "time") / 1000),
      fI(p + "edited", jInt(r, "edited") / 1000),
      fB(p + "mine", jBool(r, "mine")),
      fB(p + "reported", jBool(r, "reported")),
  };
  std::string photo = jText(r, "photo");
  // The id is checked before it goes to the picker, and a review without a valid one gets no
  // photoFile field at all.
  if (withPhoto && isReviewPhotoID(photo)) out.push_back({p + "photoFile", picker.get("crof", photo)});
  return out;
}

// The last branch of handleStore takes whatever passes this list and is not named there. A kind
// added here without its own branch would be sent as an installs report.
bool isStoreKind(std::string_view k) {
  for (std::string_view x : {"storeApp", "storeLike", "storeReview", "storeReviewDelete", "storeReviewPhoto", "storeReport",
                             "storeCharts", "storeNotify", "storeInstalls"})
    if (k == x) return true;
  return false;
}

// Sends one request and puts the app page it returns into the reply. hubDo throws on failure,
// before the first field is appended.
void storeAppAnswer(const fs::path& G, bridge::Response& reply, const shell::Config& acting, const std::string& as,
                    std::string_view method, std::string_view path, const hub::Body& body) {
  json answer;
  hub::hubDo(acting, method, path, body, &answer);
  // Picture files are for the player running the program: for a guest the picker gives an empty
  // file name, though the photo id in the app fields is still sent.
  hub::Picker picker{acting, hub::idFolder(G, as), hub::isHostKey(as)};
  appendFields(reply, storeAppFields(answer, picker));
}

// Removal comes before the host check because it needs no file, so a guest can remove a photo but
// not upload one. The host check in turn comes before the game's folder is touched.
hub::MultipartBody storePhotoForm(const fs::path& G, const bridge::Request& req, const std::string& app, bool host) {
  if (req.get("remove") == "1") return hub::uploadForm({{"app", app}, {"remove", "1"}}, {});
  if (!host) throw Error("pictures only work for the player running Ostrevane Vorn");
  std::string file = hub::gamePicture(G, req.get("file"));
  return hub::uploadForm({{"app", app}}, {{"image", {hub::UpPic{file, req.get("crop")}}}});
}
}  // namespace

// Besides guarding the requests, this rule keeps commas and spaces out of ids, which the
// comma-separated lists below depend on. The plain ranges do not change with the locale, as
// isalnum could.
bool isStoreAppID(std::string_view s) {
  if (s.empty() || s.size() > 48) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
          c == ':' || c == '-'))
      return false;
  return true;
}

bool isReviewPhotoID(std::string_view s) {
  if (s.size() != 16) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A missing rank reads as 0.
std::vector<Field> storeAppFields(const json& a, const hub::Picker& picker) {
  auto ranks = jIntMap(a, "ranks");
  auto rank = [&](const char* k) {
    auto it = ranks.find(k);
    return it == ranks.end() ? int64_t(0) : it->second;
  };
  std::vector<Field> out = {
      {"app", jText(a, "id")},   fF("avg", jNum(a, "avg")),           fI("count", jInt(a, "count")),
      fI("likes", jInt(a, "likes")), fI("installs", jInt(a, "installs")), fB("liked", jBool(a, "liked")),
      fI("min", jInt(a, "min")), fI("rankTop", rank("top")),          fI("rankLiked", rank("liked")),
      fI("rankInstalled", rank("installed")),
  };
  const json& stars = jList(a, "stars");
  // Five star fields are written whatever the list holds. A short list is filled up with 0, and a
  // bad element becomes 0 in its own place: 1, 2, "x", 4, 5 gives s3 = 0 and leaves s4 at 4.
  for (size_t i = 0; i < 5; ++i) out.push_back(fI("s" + std::to_string(i + 1), i < stars.size() ? storeListInt(stars[i]) : 0));
  // Without an own review none of the mine fields exist, so their absence carries the meaning.
  if (const json* mine = jObj(a, "mine")) {
    out.push_back(fI("mineStars", jInt(*mine, "stars")));
    out.push_back({"mineText", jText(*mine, "text")});
    // The later of the two wins; a review that was not edited has 0 there and keeps its first
    // time.
    out.push_back(fI("mineTime", std::max(jInt(*mine, "time"), jInt(*mine, "edited"))));
    std::string photo = jText(*mine, "photo");
    if (isReviewPhotoID(photo)) {
      out.push_back({"minePhoto", photo});
      out.push_back({"minePhotoFile", picker.get("crof", photo)});
    }
  }
  size_t n = 0;
  for (const auto& r : jList(a, "reviews")) {
    if (n >= kStoreReviews) break;
    // Only the first 10 reviews ask the picker for a picture; the rest, up to 30, are text only.
    appendFields(out, storeReviewFields("rv" + std::to_string(n) + "_", r, n < kStoreReviewPhotos, picker));
    ++n;
  }
  out.push_back(fI("n", int64_t(n)));
  return out;
}

// The three charts use one loop with a prefix for each; "installed" is shortened to inst in the
// field names.
std::vector<Field> storeChartFields(const json& answer) {
  std::vector<Field> out = {fI("min", jInt(answer, "min"))};
  for (auto [key, prefix] : {std::pair{"top", "top"}, {"liked", "liked"}, {"installed", "inst"}}) {
    size_t n = 0;
    for (const auto& row : jList(answer, key)) {
      if (n >= kStoreChartRows) break;
      std::string id = jText(row, "id");
      if (!isStoreAppID(id)) continue;
      // The index moves on here, after the id check, so a bad row leaves no gap: with a bad first
      // row, the second becomes top0.
      std::string p = prefix + std::to_string(n++) + "_";
      appendFields(out, {{p + "id", id},
                         fF(p + "avg", jNum(row, "avg")),
                         fI(p + "count", jInt(row, "count")),
                         fI(p + "likes", jInt(row, "likes")),
                         fI(p + "n", jInt(row, "n"))});
    }
    // Written for a missing list too, as 0. Note the underscore: top_n is the number of rows,
    // top0_n the n of the first row.
    out.push_back(fI(std::string(prefix) + "_n", int64_t(n)));
  }
  return out;
}

// The time comes in as a parameter, so the result depends on the arguments alone.
std::vector<Field> storeNotifyFields(const json& answer, int64_t nowSeconds) {
  std::string mine;
  size_t kept = 0;
  for (const auto& id : jTexts(answer, "mine")) {
    if (kept >= kStoreNotifyMax) break;
    if (!isStoreAppID(id)) continue;
    // kept++ yields the old count, which is 0 for the first id, so the comma goes in front of the
    // later ones only.
    if (kept++) mine += ",";
    mine += id;
  }
  std::vector<Field> out = {{"mine", mine}, fB("mail", jBool(answer, "mail"))};
  size_t n = 0;
  for (const auto& e : jList(answer, "apps")) {
    if (n >= kStoreNotifyMax) break;
    std::string id = jText(e, "id");
    if (!isStoreAppID(id)) continue;
    std::string p = "a" + std::to_string(n++) + "_";
    appendFields(out, {{p + "id", id},
                       {p + "state", clip(jText(e, "state"), 8)},
                       {p + "version", clip(jText(e, "version"), 32)},
                       {p + "title", clip(jText(e, "title"), 40)},
                       fI(p + "time", jInt(e, "time"))});
  }
  out.push_back(fI("n", int64_t(n)));
  out.push_back(fI("now", nowSeconds));
  return out;
}

// An empty field still makes one pass, whose empty piece fails the id check, and the result is
// null. Bad pieces are dropped without an error: "a, b ,,bad id!,c" gives a, b, c.
json storeInstallList(std::string_view field) {
  json apps = json::array();
  size_t start = 0;
  while (start <= field.size() && apps.size() < kStoreInstallsMax) {
    size_t comma = field.find(',', start);
    if (comma == std::string_view::npos) comma = field.size();
    std::string piece = trimSpace(field.substr(start, comma - start));
    if (isStoreAppID(piece)) apps.push_back(piece);
    // After the last piece start is size + 1, which ends the loop. After a trailing comma it
    // equals the size, where substr is still valid and gives an empty piece.
    start = comma + 1;
  }
  return apps.empty() ? json(nullptr) : apps;
}
}  // namespace commerce

void handleStore(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace commerce;
  std::string as = req.get("as");
  shell::Config acting = hub::identCfg(as, req.get("asName"), req.get("asFarm"), settings);
  const std::string& k = req.Kind;
  // These two kinds are not in isStoreKind, so they must be handled before that check returns.
  if (k == "modStoreCatalog" || k == "modStoreDownload") {
    modStoreKind(G, reply, acting, as, req);
    return;
  }
  if (!isStoreKind(k)) return;
  std::string app = req.get("app");
  // storeNotify has two forms: without an app it reads the current notices, with one it changes
  // that app's setting. An empty app is therefore accepted there, but a malformed one is still
  // refused.
  bool needsApp = k != "storeCharts" && k != "storeInstalls" && !(k == "storeNotify" && app.empty());
  if (needsApp && !isStoreAppID(app)) throw Error("bad app");
  if (k == "storeApp") {
    storeAppAnswer(G, reply, acting, as, "GET", "/api/store/app?id=" + http::queryEscape(app), hub::NoBody{});
  } else if (k == "storeLike") {
    storeAppAnswer(G, reply, acting, as, "POST", "/api/store/like", json{{"app", app}, {"on", flagOn(req.get("on"))}});
  } else if (k == "storeReview") {
    int64_t stars = 0;
    // Stars that are not a number go out as 0. The range is not checked here.
    if (!parseInt(req.get("stars"), stars)) stars = 0;
    storeAppAnswer(G, reply, acting, as, "POST", "/api/store/review",
                   json{{"app", app}, {"stars", stars}, {"text", req.get("text")}});
  } else if (k == "storeReviewDelete") {
    storeAppAnswer(G, reply, acting, as, "POST", "/api/store/review/delete", json{{"app", app}});
  } else if (k == "storeReviewPhoto") {
    auto form = storePhotoForm(G, req, app, hub::isHostKey(as));
    storeAppAnswer(G, reply, acting, as, "POST", "/api/store/review/photo", form);
  } else if (k == "storeReport") {
    // No place for an answer is passed, so the body of a successful reply is not looked at and
    // plain text is accepted.
    hub::hubDo(acting, "POST", "/api/store/report",
               json{{"app", app}, {"author", req.get("author")}, {"reason", req.get("reason")}});
  } else if (k == "storeCharts") {
    json answer;
    hub::hubDo(acting, "GET", "/api/store/charts", hub::NoBody{}, &answer);
    appendFields(reply, storeChartFields(answer));
  } else if (k == "storeNotify") {
    json answer;
    if (app.empty())
      hub::hubDo(acting, "GET", "/api/store/notify", hub::NoBody{}, &answer);
    else
      hub::hubDo(acting, "POST", "/api/store/notify",
                 json{{"app", app}, {"on", flagOn(req.get("on"))}, {"title", clip(req.get("title"), 40)}}, &answer);
    // Taken after the Hub has answered, so it is not older than the times in the answer by the
    // length of the call.
    int64_t now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    appendFields(reply, storeNotifyFields(answer, now));
  } else {
    json answer;
    hub::hubDo(acting, "POST", "/api/store/installs", json{{"apps", storeInstallList(req.get("apps"))}}, &answer);
    reply.Fields.push_back(fB("counted", jBool(answer, "counted")));
  }
}
}  // namespace ov::phone
