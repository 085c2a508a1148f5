// What shared game content asks of modules that stand above it (the DDS writer of the
// World tiles): filled once at start-up by the program (app/wiring.cpp), before any
// loop or bus request runs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include "base/image.h"
namespace ov::content {

struct ContentHooks {
  // Writes the straight-alpha picture as a DXT5 DDS file with the program's stamp,
  // through a temporary file renamed over the path. Throws ov::Error.
  std::function<void(const std::filesystem::path&, const Picture&)> writeDDS;
  // The stamp of one of the program's DDS files from its first 40 bytes, else 0.
  std::function<uint32_t(std::string_view first40)> ddsStamp;
};
ContentHooks& contentHooks();
}  // namespace ov::content
