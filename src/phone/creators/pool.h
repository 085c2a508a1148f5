// The pool mini-game's table text: the balls of a game packed into one reply field
// as "x,y,k;x,y,k;…" (coordinates with five decimals, the third value whole).
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::creators {
using PoolBall = std::array<double, 3>;

// A shot always carries exactly this many balls.
inline constexpr size_t kPoolBalls = 16;

// The table text of balls; the third value drops its fraction toward zero.
std::string poolBallsString(const std::vector<PoolBall>& balls);
// Reads a shot's table text: exactly 16 balls of three finite numbers, blanks around
// each number allowed. Throws "bad table".
std::vector<PoolBall> poolParseBalls(std::string_view text);
// The balls of a game answer: at most 16, a missing or non-numeric value reads as 0.
std::vector<PoolBall> poolGameBalls(const json& game);
// The reply fields of one game as the Hub sends it.
std::vector<bridge::Field> poolGameFields(const json& game);
// The reply fields of the list of matches, open games and friends.
std::vector<bridge::Field> poolListFields(const json& answer);
}  // namespace ov::phone::creators
