// Podcast feeds for the truck phone: a show's RSS read into its title, its explicit mark
// and its playable episodes, newest first; and the duration text reader the audiobook
// app shares.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
namespace ov::ats {
struct atsPodEp {
  std::string title;
  int64_t date = 0;
  std::string url, type;
  int64_t secs = 0;
  std::string text;
  bool fresh = false;  // "new": set by the podcast app only
};
nlohmann::json atsPodEpJSON(const atsPodEp& e);
struct atsPodFeed {
  std::string title;
  bool explicitShow = false;
  std::vector<atsPodEp> episodes;
  std::string error;  // "that isn't a podcast feed" when the body is not XML
};
atsPodFeed atsPodParse(std::string_view body);
// "h:m:s", "m:s" or seconds, each part a whole number; 0 for anything else.
int64_t atsDurSecs(std::string_view text);
// An RSS publication date in Unix seconds, 0 when no layout fits.
int64_t atsPodDate(std::string_view text);
inline constexpr size_t kPodEpisodes = 60;
}  // namespace ov::ats
