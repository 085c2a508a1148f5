// The mini-games' readers over any bytes: a pool table text reads as 16 finite balls
// or fails "bad table", and the text written from what was read reads back to the same
// balls but for the third value's fraction; Hub answers of any shape give capped rows
// (games, runs, levels, book pages, boards, charts and the flattened answer, whose
// numbers read back without an exponent).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "phone/creators/bk_levels.h"
#include "phone/creators/books.h"
#include "phone/creators/drag.h"
#include "phone/creators/pool.h"
#include "phone/creators/zuvo_json.h"
#include "phone/creators/zuvo_profile.h"

namespace {
using namespace ov;
using namespace ov::phone::creators;

void checkTable(const std::string& text) {
  std::vector<PoolBall> balls;
  try {
    balls = poolParseBalls(text);
  } catch (const Error& e) {
    fuzz::checkEq(e.what(), "bad table", "table error");
    return;
  }
  fuzz::check(balls.size() == kPoolBalls, "sixteen balls");
  for (auto& b : balls)
    for (double v : b) fuzz::check(std::isfinite(v), "finite values");
  std::string written = poolBallsString(balls);
  std::vector<PoolBall> again = poolParseBalls(written);
  for (size_t i = 0; i < kPoolBalls; ++i)
    fuzz::check(again[i][2] == std::trunc(balls[i][2]) || std::fabs(balls[i][2]) >= 9.2e18, "whole third value");
  fuzz::checkEq(poolBallsString(again), written, "table round trip");
}

void checkAnswer(const std::string& text) {
  json a = parseJSON(text);
  if (a.is_discarded()) return;
  fuzz::check(poolGameBalls(a).size() <= kPoolBalls, "ball cap");
  auto game = poolGameFields(a);
  fuzz::check(game.size() == 12 || game.size() == 15, "game field count");
  fuzz::check(poolListFields(a).size() <= 30 * 6 + 15 * 2 + 30 * 2 + 3, "pool list cap");
  fuzz::check(dragRunFields(a).size() <= 50 * 8 + 1, "drag run cap");
  fuzz::check(bkLevelFields(a).size() <= 60 * 12 + 1, "level row cap");
  fuzz::check(bkBookFields(a).size() <= 17 + 30 * 8 + 1, "book page cap");
  fuzz::check(bkPostsFields(a).size() <= 1 + 40 * 12 + 1 + 12 + 100 * 12 + 1, "board cap");
  fuzz::check(bkChartFields(a).size() <= 2 + (4 * 20 + 200) * 4 + 5, "chart cap");
  try {
    auto me = zuvoMeFields(a);
    fuzz::check(!me.empty() && me.back().name == "d_streakBest", "profile ends with the daily fields");
  } catch (const Error&) {
    // a mistyped key fails the whole profile
  }
  try {
    auto board = zuvoBoardFields("all", true, a);
    fuzz::check(board.size() <= 2 + 50 * 9 + 1 + 3 + 2 + 7 * 3 + 1, "board cap");
    fuzz::check(zuvoStartFields(a).size() == 8, "start fields");
    auto round = zuvoRoundFields(a);
    fuzz::check(round.size() >= 10 && round.size() <= 30, "round fields");
    auto ghost = zuvoGhostFields(a);
    fuzz::check(ghost.size() == 5 && ghost[4].value.size() <= 12000, "ghost trace cap");
  } catch (const Error&) {
    // mistyped keys and refused traces fail the answer
  }
  bridge::Response flat;
  zuvoFlatten("", a, flat);
  fuzz::check(flat.Fields.size() <= kZuvoFieldCap, "flattened field cap");
  for (const auto& f : flat.Fields) fuzz::check(validUTF8(f.value), "flattened values are UTF-8");
  if (a.is_number()) {
    double v = a.get<double>(), back = 0;
    std::string t = zuvoNumber(v);
    fuzz::check(t.find_first_of("eE") == std::string::npos, "no exponent");
    fuzz::check(parseDouble(t, back) && back == v, "number reads back");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  checkTable(text);
  checkAnswer(text);
  return 0;
}
