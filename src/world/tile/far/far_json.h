// Field readers of the Hub's far answers: a missing or null field reads as zero or
// empty, a field of another type is an error (never a silent conversion).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <nlohmann/json_fwd.hpp>
namespace ov::tile {
// The member of that key, matched exactly first and then without regard to case; null when missing.
const nlohmann::json* wjMember(const nlohmann::json& v, std::string_view key);
int64_t wjInt(const nlohmann::json& v, std::string_view key);
double wjNum(const nlohmann::json& v, std::string_view key);
std::string wjText(const nlohmann::json& v, std::string_view key);
}  // namespace ov::tile
