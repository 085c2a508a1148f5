// The material of a scene node in a written tile.i3d: the files its texture, normal map
// and gloss map name, and whether it blends.
#pragma once
#include <map>
#include <regex>
#include <string>
namespace ov::tile::testutil {

struct SceneMaterial {
  bool found = false, blend = false;
  std::string texture, normal, gloss;  // file names, empty when the material has none
};

inline SceneMaterial sceneMaterialOf(const std::string& i3d, const std::string& shape) {
  SceneMaterial r;
  std::smatch m;
  if (!std::regex_search(i3d, m, std::regex("<Shape [^\n]*name=\"" + shape + "\"[^\n]*materialIds=\"(\\d+)\"")))
    return r;
  const std::string id = m[1];
  std::map<std::string, std::string> files;
  const std::regex file("<File fileId=\"(\\d+)\" filename=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(i3d.begin(), i3d.end(), file); it != std::sregex_iterator(); ++it)
    files[(*it)[1]] = (*it)[2];
  if (!std::regex_search(i3d, m, std::regex("<Material [^>]*materialId=\"" + id + "\"[^>]*>[\\s\\S]*?</Material>")))
    return r;
  const std::string block = m.str();
  r.found = true;
  r.blend = block.find("alphaBlending=\"true\"") != std::string::npos;
  auto fileOf = [&](const char* tag) {
    std::smatch f;
    if (!std::regex_search(block, f, std::regex(std::string("<") + tag + " fileId=\"(\\d+)\"/>"))) return std::string();
    return files[f[1]];
  };
  r.texture = fileOf("Texture"), r.normal = fileOf("Normalmap"), r.gloss = fileOf("Glossmap");
  return r;
}

}  // namespace ov::tile::testutil
