// DDS textures of the program: BC3 (alpha), BC1 (opaque), BC5 (normal maps) and
// BC1 with sharpened mips for sign atlases, always with the full mip chain and
// our header tag; and a reader for the top level of DXT1/DXT5 files.
// The encoders are fixed to the bit: the same picture always gives the same bytes,
// whatever the number of workers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
namespace ov::tile {

// RGBA, straight alpha, rows top to bottom, stride 4 × W.
struct ddsImage {
  int W = 0, H = 0;
  std::vector<uint8_t> Pix;
  ddsImage() = default;
  ddsImage(int w, int h) : W(w), H(h), Pix(size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0) * 4) {}
  uint8_t* at(int x, int y) { return Pix.data() + (size_t(y) * size_t(W) + size_t(x)) * 4; }
  const uint8_t* at(int x, int y) const { return Pix.data() + (size_t(y) * size_t(W) + size_t(x)) * 4; }
};

// A picture somebody else owns, at origin (0, 0) with its own row stride.
struct ddsView {
  const uint8_t* Pix = nullptr;
  int W = 0, H = 0;
  size_t Stride = 0;  // bytes per row, at least 4 × W
  size_t Size = 0;    // bytes readable from Pix
  ddsView() = default;
  ddsView(const uint8_t* p, int w, int h, size_t stride, size_t size) : Pix(p), W(w), H(h), Stride(stride), Size(size) {}
  ddsView(const ddsImage& im)  // NOLINT: an image is a view of itself
      : Pix(im.Pix.data()), W(im.W), H(im.H), Stride(size_t(im.W > 0 ? im.W : 0) * 4), Size(im.Pix.size()) {}
};

// Largest side the encoders take; larger pictures are refused with an error.
inline constexpr int kDDSMaxEncodeSide = 16384;
// Largest side the reader takes.
inline constexpr int kDDSMaxReadSide = 4096;

// Worker threads for the encoders: 0 means the default, wtWorkers() (image_kit.h).
int ddsDefaultWorkers();

// The encoders throw ov::Error for an empty picture, a side over kDDSMaxEncodeSide,
// or a view whose buffer is too small for its size; they never fail otherwise.
std::string encodeDDS(const ddsView& pic, int workers = 0);      // BC3 "DXT5"
std::string encodeDDSBC1(const ddsView& pic, int workers = 0);   // BC1 "DXT1", alpha ignored
std::string encodeDDSBC5(const ddsView& pic, int workers = 0);   // BC5 of red and green
std::string encodeDDSSign(const ddsView& pic, int workers = 0);  // BC1, sharpened small levels
// encodeDDSSign for the sign and name atlases, encodeDDSBC1 for everything else.
std::string wl3EncodeOpaque(std::string_view name, const ddsView& pic, int workers = 0);
bool isSignAtlasName(std::string_view name);

// encodeDDS, written to path + ".tmp" and renamed over path. Throws ov::Error;
// the target keeps its old content and the temporary file is removed on failure.
void writeDDS(const std::filesystem::path& path, const ddsView& pic, int workers = 0);

// Top level of a DXT1 or DXT5 file. Throws ov::Error: "not a dds", "bad size",
// "format \"XXXX\" not shown", "short dds".
ddsImage decodeDDS(std::string_view bytes);

// The writer's stamp of one of our files (second reserved word), else 0.
uint32_t ddsStamp(std::string_view first40);

// Steps shared by the writers, open for tests.
ddsImage ddsHalf(const ddsView& pic);
std::vector<ddsImage> ddsMips(const ddsView& pic);
std::vector<ddsImage> signMips(const ddsView& pic);
ddsImage signSharpen(const ddsView& pic, double amount);
void ddsHeader(std::string& buf, int width, int height, int levels, const char fourcc[4], int blockBytes);
void ddsBlock(const ddsView& pic, int bx, int by, uint32_t out[16]);
void bcAlpha(uint8_t out[8], const uint32_t words[16]);
void bcColor(uint8_t out[8], const uint32_t words[16]);
uint16_t to565(double r, double g, double b);

}  // namespace ov::tile
