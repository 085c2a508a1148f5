// The nodes street objects are built into: poles (static) and fittings on the street3
// sheet, and lit glass on the lit-lamp sheet.
#pragma once
#include <memory>

#include "world/tile/kit/mesh.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
inline wsMesh& w3PoleNode(w3St& st) { return *st.get("street3s", "street3.dds", "0.35 1 0", true, true, 700); }
inline wsMesh& w3FitNode(w3St& st) { return *st.get("street3", "street3.dds", "0.35 1 0", false, true, 600); }
inline wsMesh& w3LitNode(w3St& st) { return *st.get("lampsLit", "lamp_lit.dds", "0.1 1 0", false, false, 2500); }
}  // namespace ov::tile
