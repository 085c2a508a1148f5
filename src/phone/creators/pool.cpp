/*
 * Turns a phone's pool request into a Hub call and flattens the JSON answer into reply fields.
 * handlePool picks the route by act, and ids, tables and pocketed lists are checked while the
 * request is being built, so bad input throws before the Hub is called. Tables have two readers:
 * poolParseBalls refuses a phone's text on the first flaw, while poolGameBalls fills gaps in the
 * Hub's answer with zeros, which poolBallsString then writes out as text.
 */
#include "phone/creators/pool.h"
#include <cmath>
#include <cstdint>
#include <limits>
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/creators/creators_common.h"
namespace ov::phone {
namespace creators {
namespace {
constexpr size_t kPoolMatches = 30, kPoolOpen = 15, kPoolFriends = 30;
constexpr size_t kPoolNameChars = 40, kPoolWhyChars = 120;

// Toward zero, held inside 64 bits (NaN reads as 0).
int64_t poolWhole(double v) {
  // NaN has to go first: it fails both comparisons below, and casting it to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  // As a double this literal rounds up to 2^63, one more than int64_t can hold, so the test must
  // be >= and not >.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(std::trunc(v));
}

// The parts are views into s, so the text behind s must outlive them. Empty parts are kept: "a,,b"
// gives three parts and an empty text gives one empty part.
std::vector<std::string_view> splitPoolText(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::string poolTextAt(const std::vector<std::string>& v, size_t i) { return i < v.size() ? v[i] : std::string(); }

std::string poolGameID(std::string id) {
  if (!isShortHexID(id)) throw Error("bad game");
  return id;
}

json poolShotBody(const bridge::Request& req) {
  std::string id = poolGameID(req.get("id"));
  std::vector<PoolBall> balls = poolParseBalls(req.get("balls"));
  json pocketed = json::array();
  // The pieces below point into this string, so it needs a name that lives as long as the loop.
  const std::string pocketedText = req.get("pocketed");
  for (std::string_view piece : splitPoolText(pocketedText, ',')) {
    std::string t = trimSpace(piece);
    // Blank pieces are skipped, not refused: "1, ,2,,-3" becomes [1,2,-3], and a blank field
    // becomes an empty list.
    if (t.empty()) continue;
    auto n = commerce::wholeNumber(t);
    if (!n) throw Error("bad shot");
    pocketed.push_back(*n);
  }
  json table = json::array();
  for (const PoolBall& b : balls) table.push_back(json::array({b[0], b[1], b[2]}));
  // An unreadable n or first is sent as 0, while an unreadable pocketed entry has already refused
  // the whole shot.
  return json{{"id", id},
              {"n", commerce::wholeNumber(req.get("n")).value_or(0)},
              {"a", commerce::numberOr0(trimSpace(req.get("a")))},
              {"p", commerce::numberOr0(trimSpace(req.get("p")))},
              {"balls", std::move(table)},
              {"first", commerce::wholeNumber(req.get("first")).value_or(0)},
              {"pocketed", std::move(pocketed)}};
}
}  // namespace

std::string poolBallsString(const std::vector<PoolBall>& balls) {
  std::string out;
  for (size_t i = 0; i < balls.size(); ++i) {
    // The separator goes between balls only; a trailing one would make poolParseBalls count a ball
    // too many.
    if (i) out += ';';
    out += formatFixed(balls[i][0], 5);
    out += ',';
    out += formatFixed(balls[i][1], 5);
    out += ',';
    out += formatInt(poolWhole(balls[i][2]));
  }
  return out;
}

std::vector<PoolBall> poolParseBalls(std::string_view text) {
  // Counting first keeps a huge text from being split into a huge list.
  size_t seps = 0;
  for (char c : text) seps += c == ';';
  // Sixteen balls have fifteen separators, so both a missing ball and a trailing ';' end here.
  if (seps != kPoolBalls - 1) throw Error("bad table");
  std::vector<PoolBall> balls;
  balls.reserve(kPoolBalls);
  for (std::string_view part : splitPoolText(text, ';')) {
    std::vector<std::string_view> nums = splitPoolText(part, ',');
    // Extra or missing numbers are refused: "1,2" splits into two parts and "1,2,3,4" into four.
    if (nums.size() != 3) throw Error("bad table");
    PoolBall b{};
    for (size_t j = 0; j < 3; ++j)
      if (!parseDouble(trimSpace(nums[j]), b[j])) throw Error("bad table");
    balls.push_back(b);
  }
  return balls;
}

// Gaps don't shift the order: an entry that is no array still takes its place as 0,0,0, so a
// ball's index matches the Hub's list.
std::vector<PoolBall> poolGameBalls(const json& game) {
  std::vector<PoolBall> balls;
  for (const auto& b : jList(game, "balls")) {
    if (balls.size() >= kPoolBalls) break;
    PoolBall v{};
    if (b.is_array())
      for (size_t j = 0; j < 3 && j < b.size(); ++j)
        if (b[j].is_number()) v[j] = b[j].get<double>();
    balls.push_back(v);
  }
  return balls;
}

std::vector<bridge::Field> poolGameFields(const json& game) {
  std::vector<std::string> names = commerce::jTexts(game, "names"), groups = commerce::jTexts(game, "groups");
  std::vector<bridge::Field> f;
  f.push_back({"id", jText(game, "id")});
  f.push_back(bridge::fI("me", jInt(game, "me")));
  f.push_back({"name1", clip(poolTextAt(names, 0), kPoolNameChars)});
  f.push_back({"name2", clip(poolTextAt(names, 1), kPoolNameChars)});
  for (const char* k : {"turn", "shots", "winner"}) f.push_back(bridge::fI(k, jInt(game, k)));
  f.push_back({"status", jText(game, "status")});
  f.push_back({"why", clip(jText(game, "why"), kPoolWhyChars)});
  f.push_back({"g1", poolTextAt(groups, 0)});
  f.push_back({"g2", poolTextAt(groups, 1)});
  f.push_back({"balls", poolBallsString(poolGameBalls(game))});
  // The three last_ fields are appended only when the answer has a "last" object, so a game gives
  // 12 fields without it and 15 with it.
  if (const json* last = jObj(game, "last")) {
    f.push_back(bridge::fI("last_by", jInt(*last, "by")));
    f.push_back({"last_a", formatFixed(jNum(*last, "a"), 6)});
    f.push_back({"last_p", formatFixed(jNum(*last, "p"), 4)});
  }
  return f;
}

std::vector<bridge::Field> poolListFields(const json& answer) {
  std::vector<bridge::Field> f;
  size_t n = 0, on = 0, fn = 0;
  for (const auto& m : jList(answer, "matches")) {
    if (n >= kPoolMatches) break;
    // The counter goes up as the prefix is made, so rows run m0_, m1_ and so on without gaps, and
    // n ends as the number of rows written.
    std::string p = "m" + std::to_string(n++) + "_";
    f.push_back({p + "id", jText(m, "id")});
    f.push_back({p + "vs", clip(jText(m, "vsName"), kPoolNameChars)});
    f.push_back(bridge::fB(p + "myTurn", jBool(m, "myTurn")));
    f.push_back({p + "status", jText(m, "status")});
    f.push_back(bridge::fI(p + "shots", jInt(m, "shots")));
    f.push_back(bridge::fB(p + "won", jBool(m, "won")));
  }
  for (const auto& g : jList(answer, "open")) {
    if (on >= kPoolOpen) break;
    std::string p = "o" + std::to_string(on++) + "_";
    f.push_back({p + "id", jText(g, "id")});
    f.push_back({p + "host", clip(jText(g, "hostName"), kPoolNameChars)});
  }
  for (const auto& fr : jList(answer, "friends")) {
    if (fn >= kPoolFriends) break;
    std::string p = "f" + std::to_string(fn++) + "_";
    f.push_back({p + "id", jText(fr, "id")});
    f.push_back({p + "name", clip(jText(fr, "name"), kPoolNameChars)});
  }
  // These count the rows in the reply, not the Hub's: 40 matches give n = 30. They come last
  // because they are known only after the loops.
  f.push_back(bridge::fI("n", int64_t(n)));
  f.push_back(bridge::fI("on", int64_t(on)));
  f.push_back(bridge::fI("fn", int64_t(fn)));
  return f;
}
}  // namespace creators

void handlePool(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace creators;
  shell::Config acting = actingPlayer(settings, req);
  const std::string act = req.get("act");
  json answer;
  if (act == "get") {
    // poolGameID runs while the address is being put together, so a bad id throws before the
    // request goes out, and a checked id needs no escaping.
    hub::hubDo(acting, "GET", "/api/pool/get?id=" + poolGameID(req.get("id")), hub::NoBody{}, &answer);
    commerce::appendFields(reply, poolGameFields(answer));
  } else if (act == "new" || act == "join" || act == "resign") {
    json body = act == "new" ? json{{"vs", req.get("vs")}} : json{{"id", poolGameID(req.get("id"))}};
    hub::hubDo(acting, "POST", "/api/pool/" + act, body, &answer);
    // An answer without an id leaves the reply empty, which still counts as success. The shot
    // branch has no such test and shows whatever came back.
    if (!jText(answer, "id").empty()) commerce::appendFields(reply, poolGameFields(answer));
  } else if (act == "list") {
    hub::hubDo(acting, "GET", "/api/pool", hub::NoBody{}, &answer);
    commerce::appendFields(reply, poolListFields(answer));
  } else if (act == "shot") {
    json body = poolShotBody(req);
    hub::hubDo(acting, "POST", "/api/pool/shot", body, &answer);
    commerce::appendFields(reply, poolGameFields(answer));
  } else {
    throw Error("unknown pool action");
  }
}
}  // namespace ov::phone
