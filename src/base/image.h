// Decoding of outside pictures (PNG, JPEG, GIF) to straight RGBA, the composed
// frames of an animated GIF, and the nearest-neighbour scale-down. Every decoder
// judges the declared size before it takes pixel memory.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
namespace ov {

// A picture of 8-bit red, green, blue, alpha samples, rows top to bottom.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4
  bool premultiplied = false;  // samples already multiplied by alpha
};

inline constexpr int64_t kMaxDecodePixels = 4096LL * 4096LL;
inline constexpr int kMaxDecodeSide = 16384;

enum class PictureFormat { None, PNG, JPEG, GIF };
struct PictureInfo {
  PictureFormat format = PictureFormat::None;
  int width = 0, height = 0;
};
// The format and size a picture's header declares, from its first bytes (a JPEG's
// frame header may sit behind its metadata). Format None when it cannot be read.
PictureInfo pictureInfo(std::string_view head);

// PNG, JPEG or GIF (its first frame) by content. Throws ov::Error: "picture too
// large" above the pixel cap, "unknown picture format", or the decoder's reason.
Picture decodePicture(std::string_view bytes, int64_t maxPixels = kMaxDecodePixels);

// GIF caps: the logical screen, the frame count, and how many composed pictures
// are kept (the newest).
inline constexpr int kMaxGifSide = 4096;
inline constexpr int kMaxGifFrames = 200;
inline constexpr size_t kGifKeep = 8;
// Every frame of the GIF composed over an opaque black canvas of the logical screen
// size (the first frame's size when the screen is 0), disposal 2 and 3 applied;
// only the last kGifKeep pictures are returned. Throws ov::Error on a decoding
// error, a GIF without frames, a screen over kMaxGifSide or more than kMaxGifFrames frames.
std::vector<Picture> gifFrames(std::string_view bytes, size_t keep = kGifKeep,
                               int64_t maxPixels = int64_t(kMaxGifSide) * kMaxGifSide);

// The picture itself when neither side is longer than limit, else a nearest-
// neighbour copy whose longer side is limit (each side at least 1 pixel).
Picture shrinkTo(const Picture& pic, int limit);
}  // namespace ov
