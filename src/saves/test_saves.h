// Test fixtures: slot folders with careerSavegame.xml and farms.xml as the game writes
// them, and a process probe for "the game runs".
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include "error_of.h"
#include "base/error.h"
#include "shell/state.h"
#include "saves/slots.h"
namespace ov::saves::testing {
namespace fs = std::filesystem;
using testtools::errorOf;

struct CareerSpec {
  std::string name = "My farm";
  std::string mapTitle = "Riverbend Springs";
  std::string mapId = "MapUS";
  std::string money = "125000.5";
  std::string playTime = "130";
  std::string savedText = "2025-03-14";
  std::vector<sgMod> mods = {};
};

inline std::string careerXML(const CareerSpec& s) {
  std::string mods;
  for (const auto& m : s.mods)
    mods += fmt::format("    <mod modName=\"{}\" title=\"{}\" version=\"{}\" required=\"true\"/>\n", m.Name, m.Title, m.Version);
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<careerSavegame revision=\"2\">\n"
      "    <settings>\n        <savegameName>{}</savegameName>\n        <mapId>{}</mapId>\n"
      "        <mapTitle>{}</mapTitle>\n        <saveDateFormatted>{}</saveDateFormatted>\n"
      "        <saveDate>2025-03-14</saveDate>\n    </settings>\n"
      "    <statistics>\n        <money>{}</money>\n        <playTime>{}</playTime>\n    </statistics>\n{}"
      "</careerSavegame>\n",
      s.name, s.mapId, s.mapTitle, s.savedText, s.money, s.playTime, mods);
}

inline void putFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Read in one piece: a character at a time took most of a test of a 60 MiB share.
inline std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  if (!in) return "";
  std::string out(size_t(in.tellg()), '\0');
  in.seekg(0);
  in.read(out.data(), std::streamsize(out.size()));
  out.resize(size_t(in.gcount()));
  return out;
}

// A slot folder with its career file and farms.xml naming farm 1.
inline fs::path makeSlot(const fs::path& game, int slot, const CareerSpec& s = {}, const std::string& farm = "Home") {
  fs::path dir = game / fmt::format("savegame{}", slot);
  putFile(dir / "careerSavegame.xml", careerXML(s));
  putFile(dir / "farms.xml", fmt::format("<farms><farm farmId=\"1\" name=\"{}\" money=\"1\"/></farms>", farm));
  return dir;
}

inline void setModTime(const fs::path& p, int64_t unixSeconds, long nanoseconds = 0) {
  struct timespec t[2] = {{time_t(unixSeconds), nanoseconds}, {time_t(unixSeconds), nanoseconds}};
  ::utimensat(AT_FDCWD, p.c_str(), t, 0);
}

// The shared settings signed in to a Hub for one test, put back afterwards.
struct SignedInTo {
  shell::Config old;
  explicit SignedInTo(const std::string& hub) {
    std::scoped_lock l(shell::state().mu);
    old = shell::state().cfg;
    shell::state().cfg.HubURL = hub;
    shell::state().cfg.HubFor = hub;
    shell::state().cfg.HubToken = "tok";
  }
  ~SignedInTo() {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = old;
  }
  static void signOut() {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubToken.clear();
  }
};

// The game's running state as the operations see it, for one test.
inline bool& fakeRunning() {
  static bool running = false;
  return running;
}
struct RunningProbe {
  explicit RunningProbe(bool on = false) {
    fakeRunning() = on;
    setSgRunningProbe([] { return fakeRunning(); });
  }
  ~RunningProbe() { setSgRunningProbe(nullptr); }
};
}  // namespace ov::saves::testing
