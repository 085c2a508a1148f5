// The truck phone TV app's shortcuts to free video sites: five built in, the user's own
// added and removed, kept in "tvlinks.json" of the truck-game data folder.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
struct atsTvLink {
  std::string name, url;
  bool own = false;
};
std::vector<atsTvLink> atsTvLinkDefaults();
std::filesystem::path atsTvLinksFile();
std::vector<atsTvLink> atsTvLinksList();
nlohmann::json atsTvLinksJSON(const std::vector<atsTvLink>& links);
// "atsTvLinks": {"links": [...]} after the op; throws the phone's text.
nlohmann::json atsXTvLinks(const std::vector<bridge::Field>& fields);
inline constexpr size_t kTvLinksMax = 30;
}  // namespace ov::ats
