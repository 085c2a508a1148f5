/*
 * Turns one bus request about player-made levels into at most one Hub call and flattens the answer
 * into reply fields. The `act` field picks the branch: a listing goes through bkLevelOrder and
 * bkLevelFields, a new level is cut to size and posted, and the remaining acts share one branch
 * keyed by level id. Bad input throws before the Hub is called.
 */
#include "phone/creators/bk_levels.h"
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/creators/creators_common.h"
namespace ov::phone {
namespace creators {
namespace {
constexpr size_t kBkLevelRows = 60, kBkLevelNameChars = 30, kBkLevelCodeChars = 1600, kBkLevelKindChars = 10,
                 kBkLevelPlayerChars = 40;
}  // namespace

// The result goes into the query unescaped, so only known words may pass: "top&x=1" comes back as
// "new".
std::string bkLevelOrder(std::string_view sort) {
  if (sort.empty() || sort == "new" || sort == "top" || sort == "mine") return std::string(sort);
  return "new";
}

std::vector<bridge::Field> bkLevelFields(const json& answer) {
  using namespace commerce;
  std::vector<bridge::Field> f;
  size_t n = 0;
  for (const auto& l : jList(answer, "levels")) {
    // Tested before the row gets its number, so 75 levels give l0_ to l59_ and n = 60.
    if (n >= kBkLevelRows) break;
    std::string p = "l" + std::to_string(n++) + "_";
    f.push_back({p + "id", jText(l, "id")});
    f.push_back({p + "name", clip(jText(l, "name"), kBkLevelNameChars)});
    f.push_back({p + "code", clip(jText(l, "code"), kBkLevelCodeChars)});
    f.push_back({p + "kind", clip(jText(l, "kind"), kBkLevelKindChars)});
    f.push_back({p + "author", clip(jText(l, "authorName"), kBkLevelPlayerChars)});
    for (const char* k : {"plays", "wins", "best"}) f.push_back(bridge::fI(p + k, jInt(l, k)));
    f.push_back({p + "bestName", clip(jText(l, "bestName"), kBkLevelPlayerChars)});
    f.push_back(bridge::fI(p + "likes", jInt(l, "likes")));
    f.push_back(bridge::fB(p + "liked", jBool(l, "liked")));
    f.push_back(bridge::fB(p + "mine", jBool(l, "mine")));
  }
  f.push_back(bridge::fI("n", int64_t(n)));
  return f;
}
}  // namespace creators

void handleBkLevels(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace creators;
  shell::Config acting = actingPlayer(settings, req);
  const std::string act = req.get("act");
  json answer;
  if (act == "list") {
    hub::hubDo(acting, "GET", "/api/bklevels?sort=" + bkLevelOrder(req.get("sort")), hub::NoBody{}, &answer);
    commerce::appendFields(reply, bkLevelFields(answer));
  } else if (act == "post") {
    // The same limits apply here as when levels are read back.
    json body{{"name", clip(req.get("name"), kBkLevelNameChars)}, {"code", clip(req.get("code"), kBkLevelCodeChars)}};
    hub::hubDo(acting, "POST", "/api/bklevels", body, &answer);
    reply.add("id", commerce::jText(answer, "id"));
  } else if (act == "like" || act == "delete" || act == "report" || act == "played") {
    std::string id = req.get("id");
    if (!isShortHexID(id)) throw Error("bad level");
    json body{{"id", id}};
    if (act == "played") {
      // Seconds that cannot be read as a number are sent as 0 and do not fail the request.
      body["secs"] = commerce::numberOr0(trimSpace(req.get("secs")));
      body["won"] = commerce::flagOn(req.get("won"));
    }
    // The act becomes the last part of the path as it stands, which works because the branch
    // admits just four fixed words. A word added to that condition becomes a Hub path too.
    hub::hubDo(acting, "POST", "/api/bklevels/" + act, body, &answer);
    reply.Fields.push_back(bridge::fI("plays", commerce::jInt(answer, "plays")));
    reply.Fields.push_back(bridge::fI("likes", commerce::jInt(answer, "likes")));
  } else {
    throw Error("unknown request");
  }
}
}  // namespace ov::phone
