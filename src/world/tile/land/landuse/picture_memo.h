// The land pass's pictures that never change, drawn once per process and shared by
// every tile build and the shared sheet builder: the crop stage sheets and the small
// land sheets, by name.
#pragma once
#include <functional>
#include <string>

#include "world/tile/kit/dds.h"
namespace ov::tile {
// The picture stored under key; on the first ask make() draws it, once: an asker of the
// same key meanwhile waits for it, pictures of other keys are drawn at the same time.
// make must not ask the memo for its own key. The answer stays valid for the life of the
// process and is never changed.
const ddsImage& lx3Pic(const std::string& key, const std::function<ddsImage()>& make);
// The crop stage sheet of that name (see crop_sheets.h), from the memo.
const ddsImage& lx3CropImg(const std::string& name);
}  // namespace ov::tile
