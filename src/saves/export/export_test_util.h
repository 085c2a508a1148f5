// Small file helpers the map export's tests share.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
namespace ov::saves::testutil {
inline void put(const std::filesystem::path& p, const std::string& s) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}
}  // namespace ov::saves::testutil
