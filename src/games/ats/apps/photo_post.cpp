/*
 * Turns the phone's post form into one multipart upload to the Hub and returns the new post's id.
 * atsXPhotoPost checks the form first, then has the pictures staged, then sends, so a refused form
 * causes no file or network work. The tag goes through atsXTagWord and joins the caption before
 * the checks, which lets a tag alone count as text.
 */
#include "games/ats/apps/photo_post.h"
#include <map>
#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/hub_call.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/beamng/api.h"
#include "shell/state.h"
#include "games/ats/apps/screenshots.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// Collects the values of a repeated field in the order sent, blank ones included; the callers drop
// those.
std::vector<std::string> photoAll(const std::vector<bridge::Field>& f, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& x : f)
    if (x.name == name) out.push_back(x.value);
  return out;
}
}  // namespace

std::string atsXTagWord(std::string_view text) {
  std::string s = trimSpace(text);
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  std::string w;
  // Bytes outside ASCII and other signs are dropped, while blanks, apostrophes, hyphens and dots
  // become "_".
  for (char c : toLowerASCII(s)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') w += c;
    else if (c == ' ' || c == '\'' || c == '-' || c == '.')
      w += '_';
  }
  // An underscore is kept only after another character, so runs shrink to one and leading ones go:
  // "road__trip_" becomes "road_trip_", then loses its last one.
  std::string out;
  for (char c : w)
    if (c != '_' || (!out.empty() && out.back() != '_')) out += c;
  while (!out.empty() && out.back() == '_') out.pop_back();
  if (out.size() < 2) return "";
  return clip(out, 30);
}

json atsXPhotoPost(const std::vector<bridge::Field>& f) {
  // Only the exact text "folv" selects that kind; "Folv" or nothing at all means "crof", which
  // needs a picture.
  std::string kind = atsArg(f, "kind") == "folv" ? "folv" : "crof";
  std::string caption = trimSpace(atsArg(f, "caption"));
  // Compared in lower case so a caption with #ROAD_TRIP is not tagged again, while the caption
  // keeps its own case.
  if (std::string word = atsXTagWord(atsArg(f, "tag"));
      !word.empty() && toLowerASCII(caption).find("#" + word) == std::string::npos)
    caption = trimSpace(caption + " #" + word);
  std::vector<std::string> shots;
  for (auto& s : photoAll(f, "shots"))
    if (!s.empty()) shots.push_back(s);
  if (shots.size() > 4) throw Error("4 pictures at most");
  if (kind == "crof" && shots.empty()) throw Error("pick a picture first");
  std::vector<std::string> answers;
  // Poll answers sent with a "crof" post are ignored, not refused.
  if (kind == "folv")
    for (auto& a : photoAll(f, "poll"))
      if (std::string t = trimSpace(a); !t.empty()) answers.push_back(clip(t, 60));
  if (!answers.empty() && (answers.size() < 2 || answers.size() > 4)) throw Error("a poll has 2 to 4 answers");
  if (caption.empty() && shots.empty()) throw Error("write something first");

  std::map<std::string, std::string> form = {{"kind", kind},
                                             {"caption", clip(caption, 2000)},
                                             {"place", clip(atsArg(f, "place"), 60)},
                                             {"audience", clip(atsArg(f, "audience"), 20)}};
  if (!answers.empty())
    form["poll"] = json{{"hours", atsArgInt(f, "pollHours", 24, 1, 168)}, {"options", answers}}.dump();
  // The mark needs exactly two pictures; with another number it is left out without an error.
  if (atsTruthy(atsArg(f, "ba")) && shots.size() == 2) form["ba"] = "1";
  std::vector<hub::UpPic> pics;
  if (!shots.empty()) {
    fs::path exchange = beamng::beamEnv().exchange;
    // A screenshot that is gone throws here, before anything is sent.
    for (const auto& s : shots) pics.push_back({atsStageShot(exchange, s), ""});
  }
  hub::MultipartBody body = hub::uploadForm(form, pics.empty() ? std::map<std::string, std::vector<hub::UpPic>>{}
                                                               : std::map<std::string, std::vector<hub::UpPic>>{{"image", pics}});
  // An accepted answer that is not the post's record is no post made: said as the phone's
  // other Hub calls say it, never logged as a post. A list comes back under "list" alone.
  json reply = atsXHubJSON("POST", "/api/posts", body);
  if (reply.size() == 1 && reply.contains("list")) throw Error(kHubOdd);
  std::string id;
  // The id stays "" when the reply carries none, as with an empty body; that still counts as
  // posted.
  readJSON(reply, "id", id);
  shell::logf("ATS: {} post with {} picture(s)", kind == "folv" ? "Acrefolio" : "Crofteo", shots.size());
  return {{"post", id}};
}
}  // namespace ov::ats
