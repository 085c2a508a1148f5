/*
 * Turns JPEG, PNG and GIF bytes into RGBA pictures, reads their dimensions from the first bytes
 * alone, and scales pictures down. decodePicture picks the decoder from the leading bytes, and
 * stills and animations share one GIF composer that draws frames onto a single canvas. Declared
 * dimensions are checked before the pixel buffer is allocated, so a tiny file cannot demand a huge
 * one. Decoder failures leave as Error, whereas pictureInfo answers a header it cannot read with a
 * default PictureInfo.
 */
#include "base/image.h"
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include "base/error.h"
namespace ov {
namespace {

// ---- JPEG ---------------------------------------------------------------------
struct JpegErr {
  // Must stay the first member: jpegFail gets only a pointer to this and casts it back to the
  // whole JpegErr.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char msg[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return, and its default handler ends the process. The text is
// saved first, then control jumps back to the setjmp in jpegDecode.
void jpegFail(j_common_ptr ci) {
  auto* e = reinterpret_cast<JpegErr*>(ci->err);
  (*ci->err->format_message)(ci, e->msg);
  std::longjmp(e->jump, 1);
}

// Plain C-style body: nothing with a destructor lives across the setjmp.
// Returns "" on success, else the reason; width/height are set once the header is read.
const char* jpegDecode(const unsigned char* data, size_t size, int64_t maxPixels, int& w, int& h, unsigned char** out,
                       JpegErr& err) {
  jpeg_decompress_struct ci;
  ci.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.msg[0] = 0;
  *out = nullptr;
  // A libjpeg error in any call below lands here. The pixel pointer lives in the caller, so its
  // value survives the jump; it is still null if the failure came before malloc, and free accepts
  // that.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&ci);
    std::free(*out);
    *out = nullptr;
    return err.msg[0] ? err.msg : "bad jpeg";
  }
  jpeg_create_decompress(&ci);
  jpeg_mem_src(&ci, data, static_cast<unsigned long>(size));
  jpeg_read_header(&ci, TRUE);
  w = int(ci.image_width);
  h = int(ci.image_height);
  // Runs on header data alone, before any pixel memory is taken. The product is widened to 64 bits
  // so that two large sides cannot overflow int.
  if (w <= 0 || h <= 0 || w > kMaxDecodeSide || h > kMaxDecodeSide || int64_t(w) * h > maxPixels) {
    jpeg_destroy_decompress(&ci);
    return "picture too large";
  }
  // Has to come after jpeg_read_header, which sets the default colour space, and before
  // jpeg_start_decompress, which fixes the output layout at four bytes a pixel.
  ci.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&ci);
  const size_t stride = size_t(w) * 4;
  *out = static_cast<unsigned char*>(std::malloc(stride * size_t(h)));
  if (!*out) {
    jpeg_destroy_decompress(&ci);
    return "out of memory";
  }
  // jpeg_read_scanlines advances output_scanline itself, so the row pointer is worked out afresh
  // on each turn.
  while (ci.output_scanline < ci.output_height) {
    JSAMPROW row = *out + stride * ci.output_scanline;
    jpeg_read_scanlines(&ci, &row, 1);
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
  return "";
}

Picture decodeJPEG(std::string_view bytes, int64_t maxPixels) {
  JpegErr err;
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  const char* why = jpegDecode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), maxPixels, w, h, &px, err);
  // An empty reason means success. The size message goes out without a prefix so that it reads the
  // same for all formats; why may point into err.msg, so err has to outlive it.
  if (*why) throw Error(std::string(why) == "picture too large" ? why : std::string("jpeg: ") + why);
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(px, px + size_t(w) * h * 4);
  std::free(px);
  return p;
}

// ---- PNG ----------------------------------------------------------------------
// libpng takes a buffer of a chunk's declared size before reading it, so four bytes
// of a 150-byte file could ask for 2 GB. Every chunk must fit in what is there.
bool pngChunksFit(std::string_view b) {
  // Starts after the signature, so the caller must have at least 8 bytes, as decodePicture
  // ensures; otherwise the unsigned subtraction below would wrap.
  size_t at = 8;
  while (b.size() - at >= 12) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    const uint32_t len = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    // The 12 bytes are length, type and checksum. In a 150-byte file the first chunk, at 8, may
    // declare at most 150 - 8 - 12 = 130 bytes. Passing this test also keeps the next position
    // within the buffer.
    if (len > b.size() - at - 12) return false;
    if (b.substr(at + 4, 4) == "IEND") break;
    at += 12 + size_t(len);
  }
  return true;
}

Picture decodePNG(std::string_view bytes, int64_t maxPixels) {
  if (!pngChunksFit(bytes)) throw Error("png: a chunk runs past the end of the file");
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) throw Error(std::string("png: ") + img.message);
  if (img.width == 0 || img.height == 0 || img.width > unsigned(kMaxDecodeSide) || img.height > unsigned(kMaxDecodeSide) ||
      int64_t(img.width) * img.height > maxPixels) {
    png_image_free(&img);
    throw Error("picture too large");
  }
  // Set before PNG_IMAGE_SIZE, which derives the byte count from the format.
  img.format = PNG_FORMAT_RGBA;
  Picture p;
  p.width = int(img.width);
  p.height = int(img.height);
  p.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.rgba.data(), 0, nullptr)) {
    std::string why = img.message;
    png_image_free(&img);
    throw Error("png: " + why);
  }
  return p;
}

// ---- GIF ----------------------------------------------------------------------
struct MemSource {
  std::string_view bytes;
  size_t at = 0;
};

// Hands giflib the next bytes from memory. Near the end it returns fewer than asked, which giflib
// treats as a read error.
int gifRead(GifFileType* g, GifByteType* buf, int n) {
  auto* src = static_cast<MemSource*>(g->UserData);
  const size_t take = std::min(size_t(std::max(n, 0)), src->bytes.size() - src->at);
  std::memcpy(buf, src->bytes.data() + src->at, take);
  src->at += take;
  return int(take);
}

// Closes the decoder on every way out of gifCompose, including the throws.
struct GifHandle {
  GifFileType* g = nullptr;
  ~GifHandle() {
    int err = 0;
    if (g) DGifCloseFile(g, &err);
  }
};

// With an open file the code comes from the handle; when opening failed there is no handle, so the
// caller passes the code.
[[noreturn]] void gifFail(const GifFileType* g, int code = 0) {
  const int e = g ? g->Error : code;
  const char* why = GifErrorString(e);
  throw Error(std::string("gif: ") + (why ? why : "bad file"));
}

// Composes the frames of a GIF; `keep` newest pictures are returned. firstOnly stops
// after the first frame (a still picture). maxPixels caps the canvas.
std::vector<Picture> gifCompose(std::string_view bytes, size_t keep, bool firstOnly, int64_t maxPixels) {
  MemSource src{bytes};
  GifHandle h;
  int err = 0;
  h.g = DGifOpen(&src, gifRead, &err);
  if (!h.g) gifFail(nullptr, err);
  GifFileType* g = h.g;
  int cw = g->SWidth, ch = g->SHeight;
  auto checkCanvas = [&](int w, int hh) {
    if (w > kMaxGifSide || hh > kMaxGifSide || int64_t(w) * hh > maxPixels) throw Error("picture too large");
  };
  // A logical screen with a zero side is let through here; the first frame then supplies the
  // canvas size and is checked at that point.
  if (cw > 0 && ch > 0) checkCanvas(cw, ch);

  std::vector<uint8_t> canvas;  // RGBA of cw × ch, once the size is known
  std::deque<Picture> out;
  std::vector<GifPixelType> line;
  int frames = 0;
  int disposal = 0, transparent = -1;  // of the next frame, from its control extension
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g, &type) == GIF_ERROR) gifFail(g);
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) gifFail(g);
      // ext[0] is the block length, ext[1] the packed flags. Flags of 0x09 give disposal 2 and a
      // set transparency bit, so ext[4] is the transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        disposal = (ext[1] >> 2) & 7;
        transparent = (ext[1] & 1) ? int(ext[4]) : -1;
      }
      // The remaining sub-blocks must be read through, or the next record would start in the wrong
      // place.
      while (ext) {
        if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) gifFail(g);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(g) == GIF_ERROR) gifFail(g);
    if (++frames > kMaxGifFrames) throw Error("gif: too many frames");
    const GifImageDesc& d = g->Image;
    const int fw = d.Width, fh = d.Height;
    if (fw <= 0 || fh <= 0) throw Error("gif: empty frame");
    // A frame is decoded row by row; its own size is capped like the canvas.
    if (fw > kMaxGifSide || fh > kMaxGifSide) throw Error("picture too large");
    if (canvas.empty()) {
      if (cw <= 0 || ch <= 0) {
        cw = fw;
        ch = fh;
        checkCanvas(cw, ch);
      }
      canvas.assign(size_t(cw) * ch * 4, 0);
      for (size_t i = 3; i < canvas.size(); i += 4) canvas[i] = 255;
    }
    const ColorMapObject* cmap = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!cmap || !cmap->Colors || cmap->ColorCount <= 0) throw Error("gif: a frame has no colour table");
    std::vector<uint8_t> before;
    // Taken before drawing, since disposal 3 puts back what was there before this frame.
    if (disposal == 3) before = canvas;
    line.resize(size_t(fw));
    static const int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    // Interlaced rows arrive in four passes: for a height of 10 they are 0 8, then 4, then 2 6,
    // then 1 3 5 7 9.
    for (int p = 0; p < passes; ++p) {
      const int start = d.Interlace ? kPassStart[p] : 0, step = d.Interlace ? kPassStep[p] : 1;
      for (int y = start; y < fh; y += step) {
        // Read even when the row falls outside the canvas, because the decoder delivers rows
        // strictly in sequence.
        if (DGifGetLine(g, line.data(), fw) == GIF_ERROR) gifFail(g);
        const int cy = d.Top + y;
        if (cy < 0 || cy >= ch) continue;  // clipped to the canvas
        uint8_t* row = &canvas[size_t(cy) * cw * 4];
        for (int x = 0; x < fw; ++x) {
          const int cx = d.Left + x;
          if (cx < 0 || cx >= cw) continue;
          const int ix = line[size_t(x)];
          // Skipped pixels keep what earlier frames left on the canvas; an index beyond the colour
          // table is treated the same way.
          if (ix == transparent || ix >= cmap->ColorCount) continue;
          const GifColorType& c = cmap->Colors[ix];
          uint8_t* px = row + size_t(cx) * 4;
          px[0] = c.Red;
          px[1] = c.Green;
          px[2] = c.Blue;
          px[3] = 255;
        }
      }
    }
    // Copied before disposal, which only prepares the canvas for the next frame.
    Picture pic;
    pic.width = cw;
    pic.height = ch;
    pic.rgba = canvas;
    out.push_back(std::move(pic));
    if (out.size() > keep) out.pop_front();
    // Nothing after the first frame is read, so damage further on does not spoil a still.
    if (firstOnly) break;
    if (disposal == 2) {
      // Clears the frame's rectangle to opaque black, clipped to the canvas: Left 90 and width 20
      // on a canvas 100 wide clear columns 90 to 99.
      const int x0 = std::max(0, d.Left), y0 = std::max(0, d.Top);
      const int x1 = std::min(cw, d.Left + fw), y1 = std::min(ch, d.Top + fh);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          uint8_t* px = &canvas[(size_t(y) * cw + x) * 4];
          px[0] = px[1] = px[2] = 0;
          px[3] = 255;
        }
    } else if (disposal == 3) {
      canvas.swap(before);
    }
    // A control extension governs one frame only, so its settings must not leak into the next.
    disposal = 0;
    transparent = -1;
  }
  if (frames == 0) throw Error("gif: no frames");
  return {std::make_move_iterator(out.begin()), std::make_move_iterator(out.end())};
}

uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
}  // namespace

PictureInfo pictureInfo(std::string_view head) {
  PictureInfo info;
  const auto* b = reinterpret_cast<const unsigned char*>(head.data());
  const size_t n = head.size();
  if (n >= 24 && head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) && head.substr(12, 4) == "IHDR") {
    auto be32 = [](const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    const uint32_t w = be32(b + 16), h = be32(b + 20);
    // Larger values would not fit the int fields.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return info;
    return {PictureFormat::PNG, int(w), int(h)};
  }
  if (n >= 10 && head.substr(0, 4) == "GIF8") {
    // GIF sizes are little-endian: bytes 0x40 0x01 make 320.
    const int w = b[6] | b[7] << 8, h = b[8] | b[9] << 8;
    if (w == 0 || h == 0) return info;
    return {PictureFormat::GIF, w, h};
  }
  if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
    size_t at = 2;
    // Walks the JPEG segments up to the frame header. If head ends before it, the default info is
    // returned, so a caller may need to supply more bytes.
    while (at + 4 <= n) {
      if (b[at] != 0xFF) return info;
      const unsigned m = b[at + 1];
      if (m == 0xFF) {  // fill byte
        ++at;
        continue;
      }
      if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
        at += 2;
        continue;
      }
      if (m == 0xD9 || m == 0xDA) return info;  // no frame header before the data
      const size_t len = be16(b + at + 2);
      if (len < 2) return info;
      // C4, C8 and CC lie within the frame header range but are other segments, with no dimensions
      // at these offsets.
      const bool sof = (m >= 0xC0 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC;
      if (sof) {
        if (at + 9 > n || len < 7) return info;
        const int h = int(be16(b + at + 5)), w = int(be16(b + at + 7));
        if (w == 0 || h == 0) return info;
        return {PictureFormat::JPEG, w, h};
      }
      // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
      // followed by one at 20.
      at += 2 + len;
    }
  }
  return info;
}

Picture decodePicture(std::string_view bytes, int64_t maxPixels) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8)
    return decodeJPEG(bytes, maxPixels);
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return decodePNG(bytes, maxPixels);
  // front() has an element to return, since gifCompose throws when there are no frames.
  if (bytes.size() >= 6 && bytes.substr(0, 4) == "GIF8") return std::move(gifCompose(bytes, 1, true, maxPixels).front());
  throw Error("unknown picture format");
}

std::vector<Picture> gifFrames(std::string_view bytes, size_t keep, int64_t maxPixels) {
  // A keep of 0 is raised to 1, otherwise each picture would be dropped as soon as it was added.
  return gifCompose(bytes, std::max<size_t>(keep, 1), false, maxPixels);
}

// Nearest-neighbour scaling that keeps the proportions and never enlarges. For 400 × 100 and limit
// 100 the scale is 0.25, the result 100 × 25, and column 99 comes from column 396. Pixels are
// copied unblended, so the premultiplied flag carries over unchanged.
Picture shrinkTo(const Picture& pic, int limit) {
  const int w = pic.width, h = pic.height;
  if (limit < 1 || (w <= limit && h <= limit)) return pic;
  const double s = double(limit) / double(std::max(w, h));
  // A very thin picture would round to zero: 1000 × 2 at limit 100 gives a height of 0.2, raised
  // to 1.
  const int nw = std::max(1, int(w * s)), nh = std::max(1, int(h * s));
  Picture out;
  out.width = nw;
  out.height = nh;
  out.premultiplied = pic.premultiplied;
  out.rgba.resize(size_t(nw) * nh * 4);
  std::vector<int> xs(static_cast<size_t>(nw));
  for (int x = 0; x < nw; ++x) xs[size_t(x)] = std::min(w - 1, int(x / s));
  for (int y = 0; y < nh; ++y) {
    const int sy = std::min(h - 1, int(y / s));
    const uint8_t* srow = &pic.rgba[size_t(sy) * w * 4];
    uint8_t* drow = &out.rgba[size_t(y) * nw * 4];
    for (int x = 0; x < nw; ++x) std::memcpy(drow + size_t(x) * 4, srow + size_t(xs[size_t(x)]) * 4, 4);
  }
  return out;
}
}  // namespace ov
