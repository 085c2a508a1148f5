// The launcher's slideshow (the Hub's list or the built-in nine) and the player's
// own screenshots from the game.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "base/http.h"
#include <nlohmann/json.hpp>
namespace ov::world {
namespace fs = std::filesystem;

// The Hub's reply to /api/world/slides; throws ov::Error ("HTTP %d", transport, JSON).
using SlidesFetch = std::function<nlohmann::json(const std::string& url)>;
extern SlidesFetch slidesFetch;
// The slideshow reply built from a Hub reply (nullptr: none or failed).
nlohmann::ordered_json slidesFrom(const std::string& hub, const nlohmann::json* reply);
nlohmann::ordered_json worldSlides();
void slidesReset();  // forgets the cache (tests)

bool shotNameOK(const std::string& name);
std::vector<std::string> coverShots(size_t n);
void serveCoverShot(const http::Request& req, http::Response& res);
}  // namespace ov::world
