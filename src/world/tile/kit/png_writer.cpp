// The program's PNG writer of large RGBA pictures (the garage's and the savegames'
// pictures, wallpapers).
#include "world/tile/kit/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/error.h"
#include "world/tile/kit/image_kit.h"  // wtWorkers
#include "world/tile/kit/work_pool.h"
namespace ov::tile {
namespace {
void putBE32(std::string& s, uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  s.append(b, 4);
}

// One chunk: length, type, data, and the CRC of type and data.
void pngChunk(std::string& out, const char* type, const char* data, size_t n) {
  putBE32(out, uint32_t(n));
  const size_t at = out.size();
  out.append(type, 4);
  out.append(data, n);
  putBE32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + at), uInt(n + 4))));
}

// Row y filtered into o (the filter byte, then 4 x w bytes): "up" (the difference from
// the row above) or "sub" (from the pixel to the left), whichever has the smaller sum of
// magnitudes, as the usual heuristic for choosing among filters.
void pngFilterRow(const uint8_t* rgba, size_t stride, int y, uint8_t* o) {
  const uint8_t* row = rgba + size_t(y) * stride;
  const uint8_t* up = y > 0 ? row - stride : nullptr;
  uint32_t sumSub = 0, sumUp = 0;
  auto mag = [](uint8_t d) { return uint32_t(d < 128 ? d : 256 - d); };
  for (size_t i = 0; i < stride; ++i) {
    sumSub += mag(uint8_t(row[i] - (i >= 4 ? row[i - 4] : 0)));
    sumUp += mag(uint8_t(row[i] - (up ? up[i] : 0)));
  }
  if (up && sumUp <= sumSub) {
    o[0] = 2;
    for (size_t i = 0; i < stride; ++i) o[1 + i] = uint8_t(row[i] - up[i]);
  } else {
    o[0] = 1;
    for (size_t i = 0; i < stride; ++i) o[1 + i] = uint8_t(row[i] - (i >= 4 ? row[i - 4] : 0));
  }
}
}  // namespace

// The rows are filtered and deflated in pieces of rows on the tile build's helper
// threads: each piece is a raw deflate stream primed with the 32 KiB of filtered rows
// before it and ended on a byte boundary (the last one finished), so the pieces join
// into one zlib stream, which any reader takes as one.
std::string rgbaPNG(int w, int h, const uint8_t* rgba) {
  if (w <= 0 || h <= 0) throw Error("png: empty picture");
  const size_t stride = size_t(w) * 4, line = stride + 1, total = line * size_t(h);
  if (w > (1 << 24) || h > (1 << 24) || total > (size_t(1) << 30)) throw Error("png: picture too large");
  constexpr size_t kWindow = 32768;
  constexpr size_t kPiece = size_t(1) << 20;  // filtered bytes per deflate piece
  constexpr size_t kBatch = size_t(64) << 10;  // filtered bytes handed to zlib at a time
  const int rowsPer = int(std::max<size_t>(1, kPiece / line));
  const int before = int((kWindow + line - 1) / line);  // rows that cover the window
  const int pieces = (h + rowsPer - 1) / rowsPer;
  struct Part {
    std::string bytes;
    uLong adler = 1;
    size_t len = 0;
  };
  std::vector<Part> parts(static_cast<size_t>(pieces));
  wtPoolRun(pieces, wtWorkers() - 1, [&](int p) {
    const int y0 = p * rowsPer, y1 = std::min(h, y0 + rowsPer), from = std::max(0, y0 - before);
    // A few rows at a time through one small buffer (zlib keeps its window itself), so
    // that no large buffer is made and first touched for every picture.
    const int batch = int(std::max<size_t>(1, kBatch / line));
    std::unique_ptr<uint8_t[]> rows(new uint8_t[size_t(std::max(batch, y0 - from)) * line]);
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) throw Error("png: deflate");
    std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, deflateEnd);
    if (y0 > from) {
      for (int y = from; y < y0; ++y) pngFilterRow(rgba, stride, y, rows.get() + size_t(y - from) * line);
      const size_t dict = std::min(kWindow, size_t(y0 - from) * line);
      deflateSetDictionary(&z, rows.get() + size_t(y0 - from) * line - dict, uInt(dict));
    }
    Part& out = parts[size_t(p)];
    out.bytes.resize(size_t(y1 - y0) * line / 4 + 4096);
    const bool last = p == pieces - 1;
    for (int y = y0; y < y1; y += batch) {
      const int e = std::min(y1, y + batch);
      for (int r = y; r < e; ++r) pngFilterRow(rgba, stride, r, rows.get() + size_t(r - y) * line);
      const size_t n = size_t(e - y) * line;
      out.adler = adler32_z(out.adler, rows.get(), n);
      out.len += n;
      z.next_in = rows.get();
      z.avail_in = uInt(n);
      const int flush = e < y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
      for (;;) {
        if (z.total_out == out.bytes.size()) out.bytes.resize(out.bytes.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(out.bytes.data()) + z.total_out;
        z.avail_out = uInt(out.bytes.size() - z.total_out);
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) throw Error("png: deflate");
        // Done with this batch once zlib took it all and, for a flush, had room to spare.
        if (z.avail_in == 0 && z.avail_out > 0 && (flush != Z_FINISH || rc == Z_STREAM_END)) break;
      }
    }
    out.bytes.resize(size_t(z.total_out));
  });
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string head;
  putBE32(head, uint32_t(w));
  putBE32(head, uint32_t(h));
  head.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive filters, not interlaced
  pngChunk(png, "IHDR", head.data(), head.size());
  size_t bytes = 2 + 4;
  for (const auto& part : parts) bytes += part.bytes.size();
  if (bytes > 0x7fffffff) throw Error("png: picture too large");
  png.reserve(png.size() + bytes + 12 + 12);
  putBE32(png, uint32_t(bytes));
  const size_t at = png.size();
  png.append("IDAT\x78\x9c", 6);  // zlib header: deflate with a 32 KiB window, the default level
  uLong adler = 1;
  for (const auto& part : parts) {
    png += part.bytes;
    adler = adler32_combine(adler, part.adler, z_off_t(part.len));
  }
  putBE32(png, uint32_t(adler));
  putBE32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + at), uInt(png.size() - at))));
  pngChunk(png, "IEND", "", 0);
  return png;
}
}  // namespace ov::tile
