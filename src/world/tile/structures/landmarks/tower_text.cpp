// The water towers' lettering: the table that lends each landmark pass its tile's
// lettering mesh, and the picture the lettering is mapped onto.
#include <algorithm>
#include <map>
#include <mutex>
#include "world/tile/structures/landmarks/site.h"
#include "world/tile/kit/sign_art.h"
namespace ov::tile {
namespace {
// Keeps a process-wide table from a ground record's address to a lettering mesh, with each access
// under one mutex, and paints the picture that lettering samples. A pass sets its entry, towerName
// looks it up through the site's ground record, and the entry is dropped afterwards.
struct ttTable {
  std::mutex mu;
  std::map<const wtGround*, std::shared_ptr<wsMesh>> meshes;
};
ttTable& ttShared() {
  static ttTable t;
  return t;
}
}  // namespace

void l3TextMeshSet(const wtGround* g, std::shared_ptr<wsMesh> mesh) {
  auto& t = ttShared();
  std::lock_guard lock(t.mu);
  t.meshes[g] = std::move(mesh);
}
// The caller gets its own share of the mesh, which stays alive even if the entry is dropped
// meanwhile.
std::shared_ptr<wsMesh> l3TextMeshOf(const wtGround* g) {
  auto& t = ttShared();
  std::lock_guard lock(t.mu);
  auto it = t.meshes.find(g);
  return it == t.meshes.end() ? nullptr : it->second;
}
// The key is a bare address: an entry left behind would be found by a later ground record placed
// at the same address.
void l3TextMeshDrop(const wtGround* g) {
  auto& t = ttShared();
  std::lock_guard lock(t.mu);
  t.meshes.erase(g);
}
size_t l3TextMeshCount() {
  auto& t = ttShared();
  std::lock_guard lock(t.mu);
  return t.meshes.size();
}

ddsImage l3TowerTextImage() {
  const ashPics& pics = ashLoad();
  auto it = pics.pics.find("glyph_black");
  const ddsImage* sheet = it == pics.pics.end() ? nullptr : &it->second;
  ddsImage img(1024, 512);
  for (int i = 0; i < 512; ++i)
    for (int j = 0; j < 1024; ++j) {
      std::array<double, 4> s{0, 0, 0, 0};
      if (sheet) s = ashSample(*sheet, (j + 0.5) / 1024, (i + 0.5) / 512);
      // Alpha blends glyph over grey: black at alpha 0.5 gives red 80. Without a sheet alpha stays
      // 0 and the picture is plain grey.
      const double c = std::clamp(s[3], 0.0, 1.0);
      uint8_t* p = img.at(j, i);
      p[0] = uint8_t(160 * (1 - c) + s[0] * c);
      p[1] = uint8_t(164 * (1 - c) + s[1] * c);
      p[2] = uint8_t(166 * (1 - c) + s[2] * c);
      p[3] = 255;
    }
  return img;
}
}  // namespace ov::tile
