// The weather and news feed: one run rebuilds "live.xml" in the exchange folder from
// the Hub's weather or the weather service, and the configured news feeds.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>
#include "bridge/live.h"
#include "services/weather.h"
namespace ov::bridge {

// RSS 2.0 and Atom by the lenient reader; throws ov::Error on a reading error.
std::vector<shell::NewsItem> parseFeed(std::string_view body);
// What a feed is asked for with.
inline constexpr const char* kFeedAccept = "application/rss+xml, application/xml, text/xml";
std::vector<shell::NewsItem> fetchFeed(const std::string& address);
// "Mar 7" in local time, or "" for a date in none of the accepted forms.
std::string shortDate(std::string_view text);
std::string summary(const shell::Live& l);

// One feed run (the loop calls it with the start-time addresses).
void runOnce(const WxBases& b = wxBases());
}  // namespace ov::bridge
