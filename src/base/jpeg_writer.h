// JPEG bytes of an 8-bit RGBA picture (alpha is dropped: JPEG has none).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
namespace ov {
// Throws ov::Error when the encoder fails or the samples do not match the size.
std::string encodeJPEG(int width, int height, const std::vector<uint8_t>& rgba, int quality);
}  // namespace ov
