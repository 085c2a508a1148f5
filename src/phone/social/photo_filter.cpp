/*
 * Turns one of the player's pictures into a grey PNG beside it. handlePhotoFilter checks the
 * filter name, then finds, reads and decodes the picture, and writes what bwImage makes of it
 * under the name from bwName. A picture that can't be read or decoded ends the request before
 * anything is written.
 */
#include "phone/social/photo_filter.h"
#include <algorithm>
#include <filesystem>
#include "base/error.h"
#include "base/files.h"
#include "hub/sync.h"
#include "phone/social/bus_handlers.h"
#include "shell/grey_png.h"
namespace ov::phone {
namespace social {
std::vector<uint8_t> bwImage(const Picture& pic) {
  std::vector<uint8_t> out(size_t(pic.width) * pic.height);
  const uint8_t* px = pic.rgba.data();
  for (size_t i = 0; i < out.size(); ++i, px += 4) {
    // 16-bit premultiplied samples, as a straight 8-bit pixel gives them.
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = px[k] * 0x101u;
      // Straight samples are scaled by alpha, so clear pixels turn black. The largest product,
      // 65535 × 65535, still fits in 32 bits.
      c[k] = pic.premultiplied ? v : v * (px[3] * 0x101u) / 0xffffu;
    }
    const double y = (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 257;
    const double v = std::clamp((y - 128) * 1.15 + 128, 0.0, 255.0);
    // Cut, not rounded: grey 100 gives 95.8 and is stored as 95.
    out[i] = uint8_t(v);
  }
  return out;
}

std::string bwName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // A dot counts only after the last slash, so "a.b/x" keeps its whole name.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) name = name.substr(0, dot);
  return std::string(name) + "_bw.png";
}
}  // namespace social

void handlePhotoFilter(const fs::path& G, bridge::Response& reply, const bridge::Request& req) {
  if (req.get("filter") != "bw") throw Error("unknown filter");
  const fs::path path = hub::gamePicture(G, req.get("path"));
  const RegularRead r = readRegularFile(path, social::kPhotoToolBytes);
  if (r.outcome == ReadOutcome::tooLarge) throw Error("that photo can't be read");
  if (r.outcome != ReadOutcome::ok) throw Error("photo not found");
  Picture pic;
  try {
    pic = decodePicture(r.data);
  } catch (const std::exception&) {
    throw Error("that photo can't be read");
  }
  const std::string name = social::bwName(path.filename().string());
  // A whole new file replaces the old one: the mod never reads half a grey copy.
  writeFileAtomic(path.parent_path() / name, shell::greyPNGBytes(pic.width, pic.height, social::bwImage(pic)));
  reply.add("file", name);
}
}  // namespace ov::phone
