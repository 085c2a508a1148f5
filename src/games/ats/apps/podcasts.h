// The truck phone's podcast app: shows found in a public directory, the user's saved
// shows in "podcasts.json", and a show's episodes from its feed with new ones marked.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
struct atsPodShow {
  std::string id, title, author, feed, art;
  int64_t seen = 0;
};
std::string atsPodID(const std::string& feed);
std::filesystem::path atsPodFile();
// (shows, error) of one directory search.
std::pair<std::vector<atsPodShow>, std::string> atsPodSearch(const std::string& text);
// "atsPod"; throws the phone's text.
nlohmann::json atsXPod(const std::vector<bridge::Field>& fields);
inline constexpr size_t kPodShowsMax = 50;
inline constexpr size_t kPodSearchCap = 2097152, kPodFeedCap = 6291456;
}  // namespace ov::ats
