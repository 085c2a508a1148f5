// Night and seasonal layers of building shells: a mesh named base + "_gb".
#pragma once
#include <string>
#include <string_view>
#include <utility>
namespace ov::tile {
// (base, true) when name is one of the known layer bases followed by "_gb"; else ("", false).
std::pair<std::string, bool> gbNightBase(std::string_view name);
}  // namespace ov::tile
