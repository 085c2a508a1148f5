#include "saves/export/roads.h"
namespace ov::saves {
// Until the baking itself is in, an export carries no roads.
nlohmann::ordered_json bakeRoads(const std::filesystem::path&, const std::filesystem::path&, xnode&, std::string_view,
                                 const roadBakeOptions&) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["roads"] = 0;
  j["pieces"] = 0;
  return j;
}
}  // namespace ov::saves
