// The mod checker's check of one mod: its name and layout, modDesc.xml, a scan of every
// file (kinds, files that don't belong, XML and i3D form and references, DDS headers,
// Lua syntax), the summary findings, sizes and biggest files. It only reads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "mods/creator_view.h"
namespace ov::mods {
// name: the last element of the checked path (a zip keeps ".zip"); kind "zip" or "folder".
ccReport ccCheck(const std::string& name, const std::string& kind, const std::vector<ccFile>& files);

struct ccDDS {
  uint32_t width = 0, height = 0, mipmaps = 0;
  bool uncompressed = false, ok = false;
};
// From the first 148 bytes of a .dds file (fewer when it is shorter).
ccDDS ccReadDDS(std::string_view data);

// Lexical clean of a "/" path: "." and ".." steps resolved, "" gives ".", leading ".."
// kept, a leading "/" kept.
std::string ccCleanPath(std::string_view p);
}  // namespace ov::mods
