// Posts made on the phone: Glimmerly drawings (a run-length text painted as a
// picture) and clips (numbered PNG frames sent as JPEG frames).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>
#include "base/image.h"
namespace ov::phone::social {
inline constexpr int kCellPx = 16;
inline constexpr int kMaxClipFrames = 600;
inline constexpr int kClipSide = 854;
// A frame file read for a clip is at most this big.
inline constexpr uintmax_t kFrameBytes = 64 * 1024 * 1024;

// The n × n palette indexes of a drawing text, row by row, or nullopt when it is not
// a valid drawing of that size.
std::optional<std::vector<uint8_t>> npDecode(std::string_view text, int n);
// 16n × 16n opaque pixels: each cell its colour with a darker top row and left column.
Picture npImage(const std::vector<uint8_t>& cells, int n);
// The drawing's caption: trimmed, "Painted in Glimmerly" when empty, at most 500 bytes
// ending on a character, invalid UTF-8 as U+FFFD.
std::string npCaption(std::string_view text);
// The fps sent with a clip: the text when it reads as a number above 0, else "3".
std::string clipFps(std::string_view fps);
}  // namespace ov::phone::social
