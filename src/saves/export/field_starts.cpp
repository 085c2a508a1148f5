/*
 * Turns each drawn field's start word into a field entry and writes the result as a new XML tree.
 * The tree starts as the base file when there is one, otherwise as a bare map element; the entries
 * go at the end of its first fields list, after those already there. The base file is only read.
 */
#include "saves/export/field_starts.h"

#include <string>

#include "base/files.h"

namespace ov::saves {
namespace {
struct StartRow {
  std::string_view key, fruit, growth, ground;
};
// Growth "HARVESTREADY" and ground "HARVEST_READY" are the game's own spellings.
constexpr StartRow kRows[] = {
    {"plowed", "UNKNOWN", "", "PLOWED"},
    {"cultivated", "UNKNOWN", "", "CULTIVATED"},
    {"stubble", "WHEAT", "HARVESTED", "HARVEST_READY"},
    {"wheat", "WHEAT", "HARVESTREADY", "HARVEST_READY"},
    {"barley", "BARLEY", "HARVESTREADY", "HARVEST_READY"},
    {"canola", "CANOLA", "HARVESTREADY", "HARVEST_READY"},
    {"corn", "MAIZE", "HARVESTREADY", "HARVEST_READY"},
    {"soybean", "SOYBEAN", "HARVESTREADY", "HARVEST_READY"},
    {"grass", "GRASS", "HARVESTREADY", "HARVEST_READY"},
};
// Matching is exact, case included. An empty or unknown word gets the first row, plowed, so that
// row must stay first.
const StartRow& rowFor(std::string_view start) {
  for (const auto& r : kRows)
    if (r.key == start) return r;
  return kRows[0];
}
}  // namespace

void writeFieldStarts(const std::filesystem::path& base, const std::filesystem::path& out,
                      const std::vector<meField>& fields, int64_t firstId) {
  xnode doc;
  if (!base.empty() && fileExists(base)) {
    doc = readXMLFile(base);
  } else {
    doc.Tag = "map";
  }
  xnode* list = nullptr;
  for (auto& c : doc.Children)
    if (c.Tag == "fields") {
      list = &c;
      break;
    }
  if (!list) list = &doc.Add("fields");
  for (size_t i = 0; i < fields.size(); ++i) {
    const StartRow& r = rowFor(fields[i].Start);
    xnode& f = list->Add("field", {"fieldId", std::to_string(firstId + int64_t(i)), "weedState", "0"});
    // Tied to the ground type, so fields that fell back to the first row get it too.
    if (r.ground == "PLOWED") f.Attrs.push_back({"plowLevel", "1"});
    xnode& fruit = f.Add("fruit", {"type", r.fruit});
    if (!r.growth.empty()) fruit.Attrs.push_back({"growthState", std::string(r.growth)});
    f.Add("ground", {"type", r.ground, "angle", "0"});
    f.Add("spray", {"type", "NONE", "level", "0"});
  }
  writeXTree(doc, out);
}

}  // namespace ov::saves
