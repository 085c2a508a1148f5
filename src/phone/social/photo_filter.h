// The phone's black-and-white filter: a grey copy beside one of the player's pictures.
#pragma once
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>
#include "base/image.h"
namespace ov::phone::social {
// Pictures read by the photo tools are at most this big.
inline constexpr size_t kPhotoToolBytes = 64 * 1024 * 1024;
// One grey sample per pixel: the premultiplied colour's luma with its contrast raised.
std::vector<uint8_t> bwImage(const Picture& pic);
// "a.b.png" → "a.b_bw.png": the name without its extension, then "_bw.png".
std::string bwName(std::string_view fileName);
}  // namespace ov::phone::social
