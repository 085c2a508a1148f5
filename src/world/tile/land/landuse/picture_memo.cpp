#include "world/tile/land/landuse/picture_memo.h"

#include <map>
#include <memory>
#include <mutex>

#include "world/tile/land/landuse/crop_sheets.h"
namespace ov::tile {
namespace {
// One entry per key, drawn once; the memo's lock is held only to find or add the entry,
// so pictures of other keys are drawn meanwhile.
struct PicEntry {
  std::once_flag once;
  ddsImage pic;
};
struct PicMemo {
  std::mutex mu;
  std::map<std::string, std::unique_ptr<PicEntry>, std::less<>> pics;
};
PicMemo& picMemo() {
  static PicMemo memo;
  return memo;
}
}  // namespace

const ddsImage& lx3Pic(const std::string& key, const std::function<ddsImage()>& make) {
  PicMemo& m = picMemo();
  PicEntry* e;
  {
    std::lock_guard lock(m.mu);
    auto& slot = m.pics[key];
    if (!slot) slot = std::make_unique<PicEntry>();
    e = slot.get();
  }
  std::call_once(e->once, [&] { e->pic = make(); });  // a make that throws leaves it to the next asker
  return e->pic;
}

const ddsImage& lx3CropImg(const std::string& name) {
  return lx3Pic(name, [&name] { return lx3DrawCrop(name); });
}

}  // namespace ov::tile
