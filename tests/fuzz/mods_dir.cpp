// The mods-folder scanners over the mod's modsdir.xml and the game's gameSettings.xml:
// the input up to its first NUL is modsdir.xml, the rest gameSettings.xml. The mod's
// report gives "" or a folder that exists; the settings give the override or the game's
// "mods", never an empty answer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/files.h"
#include "fuzz_check.h"
#include "shell/config.h"
#include "updates/mods_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  namespace fs = std::filesystem;
  static const fs::path game = [] {
    fs::path g = fuzz::scratchPath("ov-fuzz-game-");
    fs::create_directories(shell::vornFolder(g.string()));
    fs::create_directories(g / "mods");
    return g;
  }();
  const std::string_view in = fuzz::asText(data, size);
  const size_t nul = in.find('\0');
  const std::string_view report = in.substr(0, nul), settings = nul == in.npos ? "" : in.substr(nul + 1);
  std::ofstream(shell::vornFolder(game.string()) / "modsdir.xml", std::ios::binary | std::ios::trunc)
      .write(report.data(), std::streamsize(report.size()));
  std::ofstream(game / "gameSettings.xml", std::ios::binary | std::ios::trunc)
      .write(settings.data(), std::streamsize(settings.size()));
  const std::string fromGame = updates::modsFolderFromGame(game.string());
  fuzz::check(fromGame.empty() || dirExists(fromGame), "the mod's folder exists");
  fuzz::check(!updates::modsFolderFromSettings(game.string()).empty(), "the settings always give a folder");
  return 0;
}
