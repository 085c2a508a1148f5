// The stage records' methods: the output's own getter, its drop and its adoption of the
// core stage's nodes.
#include "world/tile/kit/stage_types.h"

#include <cstdint>

namespace ov::tile {

// A node with a new mesh and the caller's material wishes.
wl2Node g2NewNode(const NewMeshFn& make, const std::string& name, const std::string& tex, const std::string& spec,
                  bool isStatic, bool shadows, int64_t clip) {
  wl2Node n;
  n.mesh = make ? make(name) : std::make_shared<wsMesh>(name, 0);
  n.tex = tex;
  n.spec = spec;
  n.isStatic = isStatic;
  n.shadows = shadows;
  n.clip = clip;
  return n;
}

std::shared_ptr<wsMesh> wl2Out::wl2Get(const std::string& name, const std::string& tex, const std::string& spec,
                                       bool isStatic, bool shadows, int64_t clip) {
  if (auto it = byName_.find(name); it != byName_.end()) return nodes[it->second].mesh;
  wl2Node n;
  if (auto h = held_.find(name); h != held_.end()) {
    n = std::move(h->second);  // dropped by the core stage for having no vertex: same mesh
    held_.erase(h);
  } else {
    n = g2NewNode(newMesh, name, tex, spec, isStatic, shadows, clip);
  }
  byName_[name] = nodes.size();
  nodes.push_back(std::move(n));
  return nodes.back().mesh;
}

void wl2Out::wl2Drop(const std::string& meshName) {
  std::vector<size_t> moved(nodes.size(), SIZE_MAX);
  size_t k = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].mesh && nodes[i].mesh->Name == meshName) continue;
    moved[i] = k;
    if (k != i) nodes[k] = std::move(nodes[i]);
    ++k;
  }
  nodes.resize(k);
  for (auto it = byName_.begin(); it != byName_.end();) {
    if (it->second < moved.size() && moved[it->second] != SIZE_MAX) {
      it->second = moved[it->second];
      ++it;
    } else {
      it = byName_.erase(it);
    }
  }
}

void wl2Out::wl2Adopt(std::map<std::string, wl2Node> made) {
  for (auto& [name, n] : made) {  // ascending byte order of the names
    if (byName_.count(name)) continue;
    if (n.mesh && !n.mesh->P.empty()) {
      byName_[name] = nodes.size();
      nodes.push_back(std::move(n));
    } else {
      held_[name] = std::move(n);
    }
  }
}

}  // namespace ov::tile
