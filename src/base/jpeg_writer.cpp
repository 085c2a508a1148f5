/*
 * Compresses an RGBA picture to JPEG in memory with libjpeg, one row at a time, leaving out alpha.
 * libjpeg reports fatal errors through a callback that must not return, so onError jumps back into
 * encodeJPEG, which throws an Error instead.
 */
#include "base/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "base/error.h"
namespace ov {
namespace {
// mgr must stay the first member: libjpeg only knows the pointer to it, and onError casts that
// pointer back to ErrorJump.
struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
void onError(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); }
}  // namespace

std::string encodeJPEG(int width, int height, const std::vector<uint8_t>& rgba, int quality) {
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4)
    throw Error("picture size does not match its samples");
  std::vector<uint8_t> row(size_t(width) * 3);
  jpeg_compress_struct ci{};
  ErrorJump err{};
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  ci.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onError;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&ci);
    std::free(mem);
    throw Error("can't encode the picture as JPEG");
  }
  jpeg_create_compress(&ci);
  jpeg_mem_dest(&ci, &mem, &memSize);
  ci.image_width = JDIMENSION(width);
  ci.image_height = JDIMENSION(height);
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and also reset the quality, so this call belongs between
  // the two.
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, quality, TRUE);
  jpeg_start_compress(&ci, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (ci.next_scanline < ci.image_height) {
    const uint8_t* src = rgba.data() + size_t(ci.next_scanline) * size_t(width) * 4;
    for (int x = 0; x < width; ++x) {
      row[size_t(x) * 3] = src[x * 4];
      row[size_t(x) * 3 + 1] = src[x * 4 + 1];
      row[size_t(x) * 3 + 2] = src[x * 4 + 2];
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  // The buffer and memSize are final only after jpeg_finish_compress.
  std::string out(reinterpret_cast<char*>(mem), memSize);
  jpeg_destroy_compress(&ci);
  std::free(mem);
  return out;
}
}  // namespace ov
