// The Performance page: the request file that keeps the mod sampling its script parts,
// and the summary it writes back, sorted by cost.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <nlohmann/json_fwd.hpp>
#include "base/http.h"
namespace ov::saves {
// The number, or 0 when it does not parse, is NaN, negative or above 1,000,000.
double perfNum(std::string_view s);
// Throws ov::Error when the folder or the file cannot be written.
void perfPing(const std::filesystem::path& game, std::chrono::system_clock::time_point now);
std::optional<nlohmann::json> perfRead(const std::filesystem::path& game, std::chrono::system_clock::time_point now);
void perfRoutesIn(http::Mux& mux, std::function<std::filesystem::path()> gameOf);
}  // namespace ov::saves
