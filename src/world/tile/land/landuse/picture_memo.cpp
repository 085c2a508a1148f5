#include "world/tile/land/landuse/picture_memo.h"

#include <map>
#include <memory>
#include <mutex>

#include "world/tile/land/landuse/crop_sheets.h"
namespace ov::tile {
namespace {
struct PicMemo {
  std::mutex mu;
  std::map<std::string, std::unique_ptr<const ddsImage>, std::less<>> pics;
};
PicMemo& picMemo() {
  static PicMemo memo;
  return memo;
}
}  // namespace

const ddsImage& lx3Pic(const std::string& key, const std::function<ddsImage()>& make) {
  PicMemo& m = picMemo();
  std::lock_guard lock(m.mu);
  auto it = m.pics.find(key);
  if (it == m.pics.end()) it = m.pics.emplace(key, std::make_unique<const ddsImage>(make())).first;
  return *it->second;
}

const ddsImage& lx3CropImg(const std::string& name) {
  return lx3Pic(name, [&name] { return lx3DrawCrop(name); });
}

}  // namespace ov::tile
