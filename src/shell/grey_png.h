// The 8-bit grey PNG writer (kept beside pngBytes in reply.cpp; its own header so the
// many users of reply.h are not rebuilt for it).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
namespace ov::shell {
// An 8-bit grey PNG (colour type 0) of width × height samples, rows top to bottom.
// Throws ov::Error.
std::string greyPNGBytes(int width, int height, const std::vector<uint8_t>& grey);
}  // namespace ov::shell
