// worldFarBldNeed: a complete far-building folder from disk, or one Hub request and
// one build at a time per folder; a busy or failing Hub is asked again after 20 s.
#include <chrono>
#include <fmt/format.h>

#include "base/error.h"
#include "shell/config.h"
#include "world/tile/far/far_bld.h"
#include "world/tile/far/far_files.h"
#include "world/tile/far/far_view.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/driver/tile_cache.h"
#include "world/tile/kit/tile_files.h"
#include "world/tile/driver/tile_sweep.h"

namespace ov::tile {
namespace {
constexpr auto kWfbRetry = std::chrono::seconds(20);

// Answers from a complete folder; false when the folder is missing or incomplete.
bool wfbFromDisk(const fs::path& G, const fs::path& dir, bridge::Response& reply) {
  auto meta = wfbMetaOf2(dir);
  if (!meta.found || meta.fb < 4) return false;
  if (meta.n == 0) {
    reply.add("state", "none");
    return true;
  }
  std::vector<std::string> need = {"fbld_pal.dds", "fbld_win.dds"};
  if (meta.tall) need.insert(need.end(), {"fbld.i3d", "fbld.i3d.shapes"});
  if (!meta.hgroups.empty()) need.insert(need.end(), {"fhouse.i3d", "fhouse.i3d.shapes"});
  try {
    for (auto& f : need) wtStatRetry(dir / f);
  } catch (const std::exception&) {
    return false;  // an incomplete folder is built again
  }
  reply.add("state", "ready");
  wfTouch(dir);
  wtInUseMark(dir);
  const fs::path V = shell::vornFolder(G);
  if (meta.tall) reply.add("i3d", (dir / "fbld.i3d").lexically_relative(V).generic_string());
  reply.add("hmin", fmt::format("{:.2f}", meta.hmin));
  reply.add("groups", meta.groups);
  reply.add("n", meta.n);
  if (!meta.hgroups.empty()) {
    reply.add("hi3d", (dir / "fhouse.i3d").lexically_relative(V).generic_string());
    reply.add("hgroups", meta.hgroups);
  }
  return true;
}
}  // namespace

void handleWorldFarBld(const fs::path& G, bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  auto ask = wfParseFarAsk(req);
  if (!ask) throw Error("bad far tile request");
  const fs::path dir = wfbDir(G, ask->mpu, ask->x, ask->y);
  if (wfbFromDisk(G, dir, reply)) return;
  auto hold = wtFarBldTake(dir);  // its end closes the signal and removes the entry on every way out
  if (!hold) {
    reply.add("state", "wait");
    return;
  }
  std::shared_ptr<wfbIn> in;
  try {
    in = worldFarBldFetch()(12, ask->x, ask->y, c);
  } catch (const std::exception&) {
    wtFarBldRetryIn(dir, kWfbRetry);  // the Hub failed: the mod keeps waiting, the Hub is asked later
    reply.add("state", "wait");
    return;
  }
  if (!in) {
    reply.add("state", "none");
    return;
  }
  if (in->state == "wait") {
    wtFarBldRetryIn(dir, kWfbRetry);
    reply.add("state", "wait");
    return;
  }
  if (in->state != "ready" && !in->state.empty()) {
    reply.add("state", "none");
    return;
  }
  if (in->z != 12 || in->x != ask->x || in->y != ask->y) throw Error("the server sent a different far tile");
  std::error_code ec;
  fs::remove_all(dir, ec);
  wsShapesForget(dir / "fbld.i3d.shapes");
  try {
    buildFarBldFiles(*in, dir, ask->mpu);
  } catch (...) {
    fs::remove_all(dir, ec);
    throw;
  }
  if (!wfbFromDisk(G, dir, reply)) throw Error("far buildings not built");
}
}  // namespace ov::tile
