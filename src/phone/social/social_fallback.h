// The pieces of the social fallback that read request texts (tested and fuzzed alone).
#pragma once
#include <chrono>
#include <cstdint>
#include <string_view>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::phone::social {
// Members of a group page that get their avatar.
inline constexpr size_t kGroupAvatars = 60;
// The largest age sent: the digits stop adding up here (the largest whole number a
// JSON reader of doubles still holds exactly).
inline constexpr int64_t kMaxAge = 9007199254740991;
// Every decimal digit of the text in turn; other characters skipped.
int64_t aboutAge(std::string_view text);
// The about block to send: only the fields the request has.
nlohmann::json aboutBody(const bridge::Request& req);
// A new feed order: 1 .. 1000000007 from the clock.
int64_t feedSeed(std::chrono::system_clock::time_point now);
}  // namespace ov::phone::social
