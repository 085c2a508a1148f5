/*
 * Turns a 16-bit grey PNG into a grid of samples and reads heights from it between pixels.
 * loadHeightmap reads the file whole and hands the bytes to heightmapFromBytes, which lets
 * decodeGrey16 run libpng over them and turns its result code into an Error once libpng's state is
 * freed. attrFloat and newSandbox are independent helpers.
 */
#include "saves/export/terrain.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"

namespace ov::saves {
namespace {

const char kNot16[] = "terrain.heightmap.png isn't a 16-bit height map; export requires adapter review";

// Shared with libpng's callbacks as both read and error pointer. It lives in the caller's frame,
// so its fields survive the longjmp; data is a view, so the bytes must outlive the decoding.
struct PngRead {
  std::string_view data;
  size_t at = 0;
  char error[200] = {};
  uint32_t w = 0, h = 0;
  int depth = 0, colour = 0;
};

void readBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  // Written as a subtraction because at stays within the size, so nothing can wrap. With 10 bytes,
  // at = 8 and n = 4, 2 < 4 ends the read; png_error does not return.
  if (r->data.size() - r->at < n) png_error(png, "unexpected end of file");
  std::memcpy(out, r->data.data() + r->at, n);
  r->at += n;
}

// libpng requires that this handler does not return. The text is copied, cut to 199 characters if
// longer.
void onError(png_structp png, png_const_charp msg) {
  auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
  std::snprintf(r->error, sizeof r->error, "%s", msg);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// 0: decoded into rows; 1: decoder error (r.error); 2: not a 16-bit grey picture that
// fits. Plain C inside: libpng leaves by longjmp, which must not cross C++ destructors.
int decodeGrey16(PngRead& r, std::vector<uint16_t>& img) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, onError, onWarning);
  if (!png) return std::snprintf(r.error, sizeof r.error, "out of memory"), 1;
  png_infop info = png_create_info_struct(png);
  // Changed after setjmp and read after the jump back, hence volatile.
  volatile int result = 1;
  // Held by pointer because a jump would skip a local vector's destructor; while null, the delete
  // below does nothing.
  std::vector<png_bytep>* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete rows;
    return result;
  }
  // Checked only after setjmp, since png_error needs a place to jump to.
  if (!info) png_error(png, "out of memory");
  png_set_read_fn(png, &r, readBytes);
  // Raises libpng's own side limits so that an oversized picture reaches the check below and gets
  // code 2, not a decoder error.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  r.w = png_get_image_width(png, info);
  r.h = png_get_image_height(png, info);
  r.depth = png_get_bit_depth(png, info);
  r.colour = png_get_color_type(png, info);
  // Decided from the header, before img is sized.
  if (r.colour != PNG_COLOR_TYPE_GRAY || r.depth != 16 || r.w > kMaxHeightmapSide || r.h > kMaxHeightmapSide) {
    result = 2;
    png_longjmp(png, 1);
  }
  if (r.w < 2 || r.h < 2) {  // judged by the caller; nothing to decode
    result = 0;
    png_longjmp(png, 1);
  }
  png_set_swap(png);  // samples to host order (little-endian here)
  img.resize(size_t(r.w) * r.h);
  rows = new std::vector<png_bytep>(r.h);
  // The rows point into img, so libpng fills it in place and it must not be resized from here on.
  for (uint32_t y = 0; y < r.h; ++y) (*rows)[y] = reinterpret_cast<png_bytep>(img.data() + size_t(y) * r.w);
  png_read_image(png, rows->data());
  // Reads on to the end of the file, so damage after the pixels is reported too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  delete rows;
  return 0;
}

}  // namespace

heightmap loadHeightmap(const std::filesystem::path& path, double units, double scale) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(fmt::format("open {}: {}", path.string(), std::strerror(errno)));
  std::ostringstream buf;
  buf << in.rdbuf();
  return heightmapFromBytes(std::move(buf).str(), units, scale);
}

heightmap heightmapFromBytes(std::string_view bytes, double units, double scale) {
  PngRead r;
  r.data = bytes;
  heightmap m;
  int rc = decodeGrey16(r, m.img);
  if (rc == 2) throw Error(kNot16);
  if (rc == 1) throw Error(std::string("terrain.heightmap.png: ") + r.error);
  // Needed before any use of the map: img is empty here, and sample reads a right and a lower
  // neighbour.
  if (r.w < 2 || r.h < 2) throw Error("terrain.heightmap.png is too small");
  m.w = int(r.w);
  m.h = int(r.h);
  m.units = units;
  m.scale = scale;
  return m;
}

double heightmap::sample(double x, double z) const {
  double px = x / units + (w - 1) * 0.5;
  double py = z / units + (h - 1) * 0.5;
  // Must come before the conversion to int, which is undefined for NaN. Zero units at the origin
  // end here as well, as 0 / 0.
  if (std::isnan(px) || std::isnan(py)) return std::nan("");
  // Stopping just short of the last pixel keeps ix + 1 inside: for w = 2 the limit is 0.999999, so
  // ix is 0. Positions off the map take the edge height.
  px = std::max(0.0, std::min(w - 1.000001, px));
  py = std::max(0.0, std::min(h - 1.000001, py));
  int ix = int(px), iy = int(py);
  double fx = px - ix, fy = py - iy;
  auto at = [&](int cx, int cy) { return double(img[size_t(cy) * w + cx]); };
  double top = at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx;
  double bottom = at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx;
  return (top * (1 - fy) + bottom * fy) * scale / 65535;
}

double attrFloat(const xnode& n, std::string_view name, double def) {
  const xattr* a = n.attr(name);
  double v;
  // v has a value only if parseDouble succeeded, so it is not read otherwise.
  if (a && parseDouble(a->Value, v)) return v;
  return def;
}

std::unique_ptr<lua::Sandbox> newSandbox() { return std::make_unique<lua::Sandbox>(kSandboxMemory); }
}  // namespace ov::saves
