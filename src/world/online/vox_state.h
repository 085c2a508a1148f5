// Nearby voice: one voice state under one voice mutex, fed by the position report, changed
// by the game mod (worldVox) and by the voice window, shown to the mod as vox.xml and to
// the window as the plan. Functions ending in Locked run with voxMutex() held.
#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "base/json.h"
#include "base/xml.h"
#include "bridge/bus.h"
namespace ov::world {
namespace fs = std::filesystem;
using VoxClock = std::chrono::steady_clock;

struct VoxPeer {
  std::string id, name;
  double d = 0, dx = 0, dz = 0;
};
// What vox.json keeps.
struct VoxSaved {
  int sens = 50, outVol = 80;
  bool pan = false;
  std::set<std::string> localMute;
};
struct VoxState {
  // From the last position reply.
  bool on = false;
  std::string why, me, srv;
  std::vector<VoxPeer> near;  // at most 16, in the Hub's order
  std::optional<VoxClock::time_point> lastPos;
  double fx = 0, fz = 0;
  bool facing = false;
  // The player's choice, never saved.
  std::string mode = "muted";
  bool ptt = false;
  int64_t seq = 0;
  // The voice window.
  std::string tab;
  VoxClock::time_point tabAt{};
  std::string mic;
  std::map<std::string, std::string> conn;
  std::set<std::string> talking;
  bool selfTalk = false;
  // vox.xml.
  fs::path folder;
  std::optional<VoxClock::time_point> lastOpen;
  std::string lastSig;
  bool loaded = false;
  VoxSaved saved;
};
inline constexpr size_t kVoxNearMax = 16;
inline constexpr size_t kVoxMutesMax = 500;
inline constexpr size_t kVoxIdBytes = 40;

std::mutex& voxMutex();
VoxState& voxStateLocked();
// Woken at every change (seq risen).
std::condition_variable& voxChanged();
// Everything back to the start of the process (tests).
void resetVoxState();

void voxLoadLocked();
void voxSaveLocked();
void voxChangeLocked();
bool voxInWorldLocked();
bool voxWindowOpenLocked();
bool voxLiveLocked();
std::string voxSummaryLocked();
// Adds the id to the mute set (cut to 40 bytes) when it holds fewer than 500, or removes it.
void voxMuteLocked(const std::string& who, bool on);

// The position report's hook: takes the reply's "vox", adds the field "vox".
void voxOnPos(const json& reply, const std::function<void(std::string, std::string)>& add, const bridge::Request& req);
bool voxFast();

// The plan of the voice window.
json voxPlanLocked(const std::set<std::string>& cur, const std::set<std::string>& party);
std::vector<std::string> voxSelect(const std::vector<VoxPeer>& near, const std::set<std::string>& cur,
                                   const std::set<std::string>& party, size_t want, size_t hardMax);
double voxPan(double dx, double dz, double fx, double fz);
double voxVolume(double d);
std::set<std::string> voxCurParam(std::string_view text);

// vox.xml.
XmlElem voxDocLocked(const std::set<std::string>& party);
void voxWriteLocked();
bool voxMaybeOpenLocked();
// Starts the one-second vox.xml writer once.
void voxWatch();
}  // namespace ov::world
