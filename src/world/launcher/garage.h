// The garage: the vehicles farm 1 owns or leases in one career, with names and
// pictures from their mods' store data. Read only.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/http.h"
namespace ov::world {
namespace fs = std::filesystem;

struct garageConfigOpt {
  std::string name, id;
};
struct garageVehicle {
  std::string id, name, brand, mod;
  double price = 0, hours = 0, age = 0;
  std::string power;
  bool leased = false;
  std::string img;
  std::vector<garageConfigOpt> options;
  nlohmann::ordered_json toJSON() const;
};
struct storeInfo {
  std::string name, brand, image, power;
};
storeInfo parseStoreInfo(std::string_view xml);
std::string niceBrand(std::string_view s);
std::string niceFileName(std::string_view s);
std::string urlQ(std::string_view s);
// The vehicles of a career's vehicles.xml text, before store data (fuzz target, tests).
std::vector<garageVehicle> garageVehicles(std::string_view xml, std::vector<std::string>* files = nullptr);
// Throws ov::Error when vehicles.xml can't be read or parsed.
std::vector<garageVehicle> garageFor(const fs::path& gameFolder, int64_t slot);
void garageAPI(const http::Request& req, http::Response& res);
void serveGarageImg(const http::Request& req, http::Response& res);
// Pictures decoded so far (tests).
int garageDecodes();
void garageReset();
}  // namespace ov::world
