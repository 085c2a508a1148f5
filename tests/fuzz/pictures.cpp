// Picture decoders of outside bytes: the ground photo of a tile (base64 JPEG) and
// the Hub's JPEG/PNG pictures. Each ends in an ov::Error or a picture within the
// caps whose sample buffer fits its size; a ground photo is opaque; the avatar cut
// of any decoded picture has the asked size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/error.h"
#include "base/image.h"
#include "fuzz_check.h"
#include "hub/hub_pictures.h"
#include "shell/reply.h"
#include "world/tile/kit/ground.h"

namespace {
using namespace ov;
using fuzz::check;

// Small enough that a hostile header cannot make one run take seconds.
constexpr int64_t kFuzzMaxPixels = 1 << 20;

void groundPhoto(std::string_view text) {
  tile::ddsImage im;
  try {
    im = tile::decodeGroundJPEG(text);
  } catch (const Error&) {
    return;
  }
  check(im.W > 0 && im.H > 0 && im.W <= tile::kMaxPhotoSide && im.H <= tile::kMaxPhotoSide, "photo size within caps");
  check(im.Pix.size() == size_t(im.W) * size_t(im.H) * 4, "photo buffer fits its size");
  for (size_t i = 3; i < im.Pix.size(); i += 4) check(im.Pix[i] == 255, "a ground photo is opaque");
}

void hubPicture(std::string_view bytes) {
  shell::Picture p;
  try {
    p = hub::decodePicture(bytes, kFuzzMaxPixels);
  } catch (const Error&) {
    return;
  }
  check(p.width > 0 && p.height > 0 && int64_t(p.width) * p.height <= kFuzzMaxPixels, "picture within the pixel cap");
  check(p.rgba.size() == size_t(p.width) * size_t(p.height) * 4, "picture buffer fits its size");
  const shell::Picture straight = shell::toRGBA8(p);
  check(straight.width == p.width && straight.height == p.height && straight.rgba.size() == p.rgba.size(),
        "straight copy keeps the size");
  const shell::Picture round = hub::roundAvatar(p, 24);
  check(round.width == 24 && round.height == 24 && round.rgba.size() == 24 * 24 * 4, "avatar size");
}

// GIF loops (radar) and header sniffing (picture import): composed frames all have
// the canvas size, at most the kept count; a shrunk copy keeps its bounds.
void gifLoop(std::string_view bytes) {
  const PictureInfo info = pictureInfo(bytes);
  if (info.format != PictureFormat::None) check(info.width > 0 && info.height > 0, "header size is positive");
  std::vector<Picture> frames;
  try {
    frames = gifFrames(bytes, 3, kFuzzMaxPixels);
  } catch (const Error&) {
    return;
  }
  check(!frames.empty() && frames.size() <= 3, "kept frame count");
  for (const auto& f : frames) {
    check(f.width == frames[0].width && f.height == frames[0].height, "every frame has the canvas size");
    check(f.rgba.size() == size_t(f.width) * size_t(f.height) * 4, "frame buffer fits its size");
  }
  const Picture s = shrinkTo(frames.back(), 7);
  check(s.width >= 1 && s.height >= 1 && s.width <= std::max(7, 1) && s.height <= 7, "shrunk within the limit");
  check(s.rgba.size() == size_t(s.width) * size_t(s.height) * 4, "shrunk buffer fits its size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::asText(data + 1, size - 1);
  switch (data[0] % 4) {
    case 3: gifLoop(rest); break;
    case 0: groundPhoto(base64Encode(rest)); break;  // the JPEG bytes themselves
    case 1: groundPhoto(rest); break;                // the base64 text as sent
    default: hubPicture(rest); break;
  }
  return 0;
}
