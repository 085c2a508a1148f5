// Fields drawn in the game become fields of the exported map's scene: one of the base
// map's own fields is cloned as the pattern, renumbered, and given the drawn corners.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "saves/export/xml_tree.h"
namespace ov::saves {

struct meField {
  std::string Name;   // cleaned, at most 40 bytes
  std::string Start;  // as written
  std::vector<std::pair<double, double>> Points;  // (x, z), 3 to 200
};

// The drawn fields of the save's ovme_fields.xml; none without the file. Throws
// ov::Error.
std::vector<meField> readSaveFields(const std::filesystem::path& saveFolder);
// The same from the file's tree.
std::vector<meField> saveFieldsFrom(const xnode& root);
// A typed name made safe for the game's files: no control characters or < > & ",
// trimmed, at most 40 bytes (never cut inside a character).
std::string clipName(std::string_view s);

bool isSceneNode(std::string_view tag);
// The scene node at an index path ("0|2|1") below node, or nullptr.
xnode* i3dIndex(xnode& node, std::string_view path);
std::array<double, 3> vec3(std::string_view text);
// The element (root or a scene node below it) whose scene-node children hold node.
xnode* parentIn(xnode& root, const xnode* node);
// Shortest text that reads back to v, exponent form below 1e-4 and from 1e6.
std::string gNumber(double v);

struct FieldsAdded {
  int added = 0;
  int64_t firstId = 0;
  std::vector<std::string> warnings;
};
// Adds one field per drawn field to the i3D scene under root. Throws ov::Error; fields
// added before a failure stay in the document.
FieldsAdded addFields(xnode& root, const std::vector<meField>& fields);
}  // namespace ov::saves
