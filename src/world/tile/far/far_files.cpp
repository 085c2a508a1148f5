/*
 * Checks a far request, reads a build's description text and swaps a finished build in for the old
 * folder. Refused or unreadable input comes back as an empty optional, while a failed swap throws.
 * wfMoveIn takes the next folder by renaming it, so the build must be complete before the call.
 */
#include "world/tile/far/far_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/error.h"
#include "base/text.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/driver/tile_cache.h"
#include "world/tile/kit/tile_files.h"

namespace ov::tile {

std::optional<wfAsk> wfParseFarAsk(const bridge::Request& req) {
  int64_t z = 0, x = 0, y = 0;
  double mpu = 0;
  if (!parseInt(req.get("z"), z) || !parseInt(req.get("x"), x) || !parseInt(req.get("y"), y) ||
      !parseDouble(req.get("mpu"), mpu))
    return std::nullopt;
  // Zoom 12 has 4096 tiles a side (2 to the 12th). The mpu test is negated so that NaN, which
  // fails both comparisons, is refused as well.
  if (z != 12 || x < 0 || x >= 4096 || y < 0 || y >= 4096 || !(mpu >= 0.01 && mpu <= 10)) return std::nullopt;
  return wfAsk{x, y, mpu};
}

std::optional<std::string> wfReadDescription(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return std::nullopt;
  fs::path p = dir / name;
  auto st = fs::symlink_status(p, ec);
  if (ec || !fs::is_regular_file(st)) return std::nullopt;
  auto size = fs::file_size(p, ec);
  if (ec || size > kMaxFarDescription) return std::nullopt;
  try {
    std::string text = wtReadFileRetry(p);
    // The file can grow between the size check and the read, so the limit is tested again on the
    // text itself.
    if (text.size() > kMaxFarDescription) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void wfTouch(const fs::path& dir) {
  ::utimensat(AT_FDCWD, dir.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);  // a failed touch only ages the folder
}

void wfMoveIn(const fs::path& next, const fs::path& dir, std::string_view shapes) {
  fs::path old = dir;
  old += ".old";
  std::error_code ec;
  fs::remove_all(old, ec);
  wsShapesForget(dir / shapes);
  wsShapesForget(next / shapes);
  bool aside = false;
  if (fs::exists(fs::symlink_status(dir, ec))) {
    wtCache().rename(dir, old, ec);
    if (ec) fs::remove_all(dir, ec);  // cannot be kept: replaced like any old folder
    else aside = true;
  }
  // An error left from setting the old folder aside must not count as a failure of the move below.
  ec.clear();
  wtCache().rename(next, dir, ec);
  if (ec) {
    // Clean-up has its own error code, so ec keeps the message that is thrown.
    std::error_code ig;
    fs::remove_all(next, ig);
    if (aside) wtCache().rename(old, dir, ig);
    throw Error(ec.message());
  }
  fs::remove_all(old, ec);  // a leftover is removed by the next build of this folder
}
}  // namespace ov::tile
