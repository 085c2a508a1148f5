// The truck phone's news app: the headlines of the feeds chosen in the desktop
// settings, passed on from the desktop feed while fresh, else read here and kept for
// 15 minutes.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/live.h"
namespace ov::ats {
// "atsNews"; throws the phone's text.
nlohmann::json atsXNewsReq();
// The first eight items of each of the first eight feeds (replaceable in tests); throws.
extern std::function<std::vector<shell::NewsItem>(const std::vector<std::string>& feeds)> atsNewsFetch;
std::vector<shell::NewsItem> atsNewsFetchOnline(const std::vector<std::string>& feeds);
void atsNewsResetForTest();
inline constexpr size_t kNewsFeeds = 8, kNewsPerFeed = 8;
// One feed as fetched, at most (a longer one is refused).
inline constexpr size_t kNewsFeedCap = size_t(6) << 20;
inline constexpr int64_t kNewsFreshSecs = 900;
}  // namespace ov::ats
