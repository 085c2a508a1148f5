// worldVox: the game mod's side of nearby voice (mode, push-to-talk, volumes, mutes,
// facing, opening the voice window); every request ends by keeping vox.xml current.
#include <algorithm>
#include "base/error.h"
#include "base/text.h"
#include "world/bus_handlers.h"
#include "world/online/online_hooks.h"
#include "world/online/vox_state.h"
namespace ov::world {
namespace {
// Applies one request to s; the caller holds voxMutex. An Error thrown here also leaves handleVox,
// so neither voxWriteLocked nor the reply fields are reached.
void voxGameOp(VoxState& s, const bridge::Request& req, bool on) {
  std::string op = req.get("op");
  if (op == "dir") {
    double fx, fz;
    if (parseDouble(req.get("fx"), fx) && parseDouble(req.get("fz"), fz)) {
      s.fx = fx;
      s.fz = fz;
      s.facing = true;
    }
  } else if (op == "ptt") {
    // The key counts only in push-to-talk mode, and a repeated press or release announces no
    // change.
    if (s.mode == "ptt" && s.ptt != on) {
      s.ptt = on;
      voxChangeLocked();
    }
  } else if (op == "vol" || op == "sens") {
    int64_t v;
    if (!parseInt(trimSpace(req.get("v")), v)) throw Error("a number 0-100");
    (op == "sens" ? s.saved.sens : s.saved.outVol) = int(std::clamp<int64_t>(v, 0, 100));
    voxSaveLocked();
    voxChangeLocked();
  } else if (op == "open") {
    if (!onlineVoiceCallsOn()) throw Error("turn on \"Real voice on calls\" in Ostrevane Vorn's Settings first");
    s.lastOpen.reset();
    voxMaybeOpenLocked();
  } else if (op == "mode") {
    std::string m = req.get("mode");
    // Unknown or empty text falls back to muted, so a bad request cannot leave the microphone
    // open.
    if (m != "ptt" && m != "open") m = "muted";
    if (m != s.mode) {
      s.mode = m;
      // A key held under the old mode must not carry over into the new one.
      s.ptt = false;
      voxChangeLocked();
    }
    if (s.mode != "muted" && voxInWorldLocked()) voxMaybeOpenLocked();
  } else if (op == "mute") {
    std::string who = req.get("who");
    if (who.empty()) throw Error("who?");
    voxMuteLocked(who, on);
    voxSaveLocked();
    voxChangeLocked();
  } else if (op != "state") {
    throw Error("unknown voice request");
  }
}
}  // namespace

void handleVox(const fs::path& V, bridge::Response& reply, const bridge::Request& req) {
  std::lock_guard lk(voxMutex());
  voxLoadLocked();
  VoxState& s = voxStateLocked();
  // An empty path keeps the folder learned from an earlier request.
  if (!V.empty()) s.folder = V;
  std::string onText = req.get("on");
  voxGameOp(s, req, onText == "1" || onText == "true");
  voxWriteLocked();
  reply.add("mode", s.mode);
  reply.add("win", voxWindowOpenLocked() ? "open" : "none");
}
}  // namespace ov::world
