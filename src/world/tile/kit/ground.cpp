#include "world/tile/kit/ground.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include "base/base64.h"
#include "base/error.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

double wtGround::at(double x, double z) const {
  if (n < 2 || h.size() < size_t(n) * size_t(n)) return 0;
  double fx = x / cell, fz = z / cell;
  // Clamp in floating point first: a NaN or a huge coordinate must not reach the
  // integer conversion.
  double cf = std::floor(fx), rf = std::floor(fz);
  double top = double(n - 2);
  if (!(cf > 0)) cf = 0;
  if (cf > top) cf = top;
  if (!(rf > 0)) rf = 0;
  if (rf > top) rf = top;
  int64_t c = int64_t(cf), r = int64_t(rf);
  double tx = fx - cf, tz = fz - rf;
  if (!(tx > 0)) tx = 0;
  if (tx > 1) tx = 1;
  if (!(tz > 0)) tz = 0;
  if (tz > 1) tz = 1;
  const double* row = h.data() + r * n;
  double h00 = row[c], h10 = row[c + 1], h01 = row[n + c], h11 = row[n + c + 1];
  if (tx >= tz) return h00 + (h10 - h00) * tx + (h11 - h10) * tz;
  return h00 + (h01 - h00) * tz + (h11 - h01) * tx;
}

std::string wtHeightBytes(const wtTileIn& in) {
  std::string bytes;
  if (!base64Decode(in.H, bytes) || in.N < kMinTileN || in.N > kMaxTileN ||
      bytes.size() != size_t(in.N) * size_t(in.N) * 2)
    throw Error("bad height data");
  return bytes;
}

wtGround wtHeightGrid(const wtTileIn& in, std::string_view bytes, double size) {
  if (in.N < kMinTileN || in.N > kMaxTileN || bytes.size() != size_t(in.N) * size_t(in.N) * 2)
    throw Error("bad height data");
  // Past these the mesh positions would not fit 32-bit floats.
  if (!(size > 0 && size <= kMaxTileExtent) || !(std::fabs(in.HQ) * 65535.0 <= kMaxTileExtent))
    throw Error("not a tile this Vorn understands");
  wtGround g;
  bool half = in.N == 257 && in.detail() < 3;
  g.n = half ? 129 : in.N;
  g.cell = size / double(g.n - 1);
  g.h.resize(size_t(g.n) * size_t(g.n));
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (int64_t i = 0; i < g.n * g.n; i++) {
    int64_t src = half ? in.N * 2 * (i / g.n) + 2 * (i % g.n) : i;
    unsigned v = unsigned(b[2 * src]) | (unsigned(b[2 * src + 1]) << 8);
    g.h[size_t(i)] = double(v) * in.HQ;
  }
  return g;
}

namespace {

struct JpegErr {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char msg[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr ci) {
  auto* e = reinterpret_cast<JpegErr*>(ci->err);
  (*ci->err->format_message)(ci, e->msg);
  std::longjmp(e->jump, 1);
}
// A photo with corrupt data (cut short, a marker or a bad code inside the scan) is
// refused at the first warning instead of being painted grey from there on. Only
// the notes about unknown header versions and colour transforms are let through.
void jpegQuiet(j_common_ptr ci, int level) {
  if (level >= 0) return;  // trace messages
  const int code = ci->err->msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
  auto* e = reinterpret_cast<JpegErr*>(ci->err);
  if (code == JWRN_JPEG_EOF) {
    std::snprintf(e->msg, sizeof e->msg, "unexpected EOF");
  } else {
    char text[JMSG_LENGTH_MAX];
    (*ci->err->format_message)(ci, text);
    const char* t = text;
    if (std::strncmp(t, "Corrupt JPEG data: ", 19) == 0) t += 19;
    std::snprintf(e->msg, sizeof e->msg, "invalid JPEG format: %s", t);
  }
  std::longjmp(e->jump, 1);
}

// Decodes into out. Returns an empty text on success, else the decoder's error.
// Only plain C objects live in this frame, so the long jump skips no destructor.
const char* jpegDecodeInto(const unsigned char* data, size_t len, ddsImage* out, JpegErr* err) {
  jpeg_decompress_struct ci;
  ci.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = jpegFail;
  err->mgr.emit_message = jpegQuiet;
  err->msg[0] = 0;
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&ci);
    return err->msg[0] ? err->msg : "invalid JPEG format";
  }
  jpeg_create_decompress(&ci);
  jpeg_mem_src(&ci, data, (unsigned long)len);
  jpeg_read_header(&ci, TRUE);
  // A hostile photo may declare a huge size; refuse it before any pixel work.
  if (ci.image_width == 0 || ci.image_height == 0 || ci.image_width > unsigned(kMaxPhotoSide) ||
      ci.image_height > unsigned(kMaxPhotoSide)) {
    jpeg_destroy_decompress(&ci);
    return "ground photo too large";
  }
  bool cmyk = ci.num_components == 4;
  ci.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&ci);
  const unsigned w = ci.output_width, h = ci.output_height, comps = unsigned(ci.output_components);
  if (out->W != int(w) || out->H != int(h)) {
    // The picture is sized by the caller from the header; a mismatch is a decoder fault.
    jpeg_destroy_decompress(&ci);
    return "invalid JPEG format: size changed";
  }
  // Both rows live in one block: the decoder's and the RGBA one that is appended.
  unsigned char* rowBuf = static_cast<unsigned char*>(std::malloc(size_t(w) * (comps + 4)));
  if (!rowBuf) {
    jpeg_destroy_decompress(&ci);
    return "out of memory";
  }
  // The jump target must free the row too.
  if (setjmp(err->jump)) {
    std::free(rowBuf);
    jpeg_destroy_decompress(&ci);
    return err->msg[0] ? err->msg : "invalid JPEG format";
  }
  while (ci.output_scanline < h) {
    JSAMPROW rp = rowBuf;
    if (jpeg_read_scanlines(&ci, &rp, 1) != 1) {
      std::free(rowBuf);
      jpeg_destroy_decompress(&ci);
      return "unexpected EOF";
    }
    uint8_t* dst = rowBuf + size_t(w) * comps;
    for (unsigned x = 0; x < w; x++) {
      const unsigned char* s = rowBuf + size_t(x) * comps;
      if (cmyk) {  // Adobe's inverted CMYK, as written by the common encoders
        unsigned k = s[3];
        dst[4 * x] = uint8_t(s[0] * k / 255);
        dst[4 * x + 1] = uint8_t(s[1] * k / 255);
        dst[4 * x + 2] = uint8_t(s[2] * k / 255);
      } else {
        dst[4 * x] = s[0];
        dst[4 * x + 1] = s[1];
        dst[4 * x + 2] = s[2];
      }
      dst[4 * x + 3] = 255;
    }
    // Rows are appended as they are decoded (the room is reserved, never filled ahead),
    // so a photo that turns out corrupt has cost only the rows it really had.
    out->Pix.insert(out->Pix.end(), dst, dst + size_t(w) * 4);
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
  std::free(rowBuf);
  return "";
}

// Width and height from the header only, so the picture can be sized before decoding.
const char* jpegSize(const unsigned char* data, size_t len, unsigned* w, unsigned* h, JpegErr* err) {
  jpeg_decompress_struct ci;
  ci.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = jpegFail;
  err->mgr.emit_message = jpegQuiet;
  err->msg[0] = 0;
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&ci);
    return err->msg[0] ? err->msg : "invalid JPEG format";
  }
  jpeg_create_decompress(&ci);
  jpeg_mem_src(&ci, data, (unsigned long)len);
  jpeg_read_header(&ci, TRUE);
  *w = ci.image_width;
  *h = ci.image_height;
  jpeg_destroy_decompress(&ci);
  return "";
}

}  // namespace

std::array<int, 2> groundJPEGSize(std::string_view text) {
  std::string bytes;
  if (!base64Decode(text, bytes) || bytes.empty()) return {0, 0};
  JpegErr err;
  unsigned w = 0, h = 0;
  if (const char* e = jpegSize(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &w, &h, &err); *e)
    return {0, 0};
  return {int(w), int(h)};
}

ddsImage decodeGroundJPEG(std::string_view text) {
  std::string bytes;
  if (!base64Decode(text, bytes)) throw Error("illegal base64 data");
  if (bytes.empty()) throw Error("unexpected EOF");
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  JpegErr err;
  unsigned w = 0, h = 0;
  if (const char* e = jpegSize(data, bytes.size(), &w, &h, &err); *e) throw Error(e);
  if (w == 0 || h == 0 || w > unsigned(kMaxPhotoSide) || h > unsigned(kMaxPhotoSide))
    throw Error("ground photo too large");
  ddsImage out;
  out.W = int(w);
  out.H = int(h);
  out.Pix.reserve(size_t(w) * h * 4);
  if (const char* e = jpegDecodeInto(data, bytes.size(), &out, &err); *e) throw Error(e);
  if (out.Pix.size() != size_t(w) * h * 4) throw Error("unexpected EOF");
  return out;
}

ddsImage wtGroundFramed(const ddsImage& pic) {
  if (pic.W <= 0 || pic.H <= 0 || pic.Pix.size() < size_t(pic.W) * size_t(pic.H) * 4) return pic;
  // Per texel of a side of n, the source texels under it and their shares: the texel's
  // span mapped back onto the picture, which beyond the picture's edge repeats the edge.
  using Taps = std::vector<std::vector<std::pair<int, double>>>;
  const auto taps = [](int n) {
    Taps t(static_cast<size_t>(n));
    const double border = kWtGroundBorder * n, k = double(n) / (n - 2 * border);
    for (int i = 0; i < n; ++i) {
      const double a = (i - border) * k, b = (i + 1 - border) * k;
      for (double s = std::floor(a); s < b; ++s) {
        const double w = (std::min(b, s + 1) - std::max(a, s)) / k;
        const int at = int(std::clamp(s, 0.0, double(n - 1)));
        if (!t[size_t(i)].empty() && t[size_t(i)].back().first == at)
          t[size_t(i)].back().second += w;
        else
          t[size_t(i)].push_back({at, w});
      }
    }
    return t;
  };
  const Taps across = taps(pic.W), down = taps(pic.H);
  const size_t W = size_t(pic.W), H = size_t(pic.H);
  // Along the rows, then down the columns, rounded once at the end.
  std::vector<float> rows(W * H * 4);
  m3Par(0, int64_t(H), [&](int64_t y) {
    const uint8_t* src = pic.Pix.data() + size_t(y) * W * 4;
    float* out = rows.data() + size_t(y) * W * 4;
    for (size_t x = 0; x < W; ++x)
      for (size_t c = 0; c < 4; ++c) {
        double v = 0;
        for (const auto& [at, w] : across[x]) v += w * src[size_t(at) * 4 + c];
        out[x * 4 + c] = float(v);
      }
  });
  ddsImage out(pic.W, pic.H);
  m3Par(0, int64_t(H), [&](int64_t y) {
    uint8_t* dst = out.Pix.data() + size_t(y) * W * 4;
    for (size_t x = 0; x < W; ++x)
      for (size_t c = 0; c < 4; ++c) {
        double v = 0;
        for (const auto& [at, w] : down[size_t(y)]) v += w * double(rows[(size_t(at) * W + x) * 4 + c]);
        dst[x * 4 + c] = uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
      }
  });
  return out;
}

std::shared_ptr<wsMesh> wtGroundMesh(const wtGround& g, int64_t id) {
  auto m = std::make_shared<wsMesh>("ground", id);
  const int64_t n = g.n;
  if (n < 2) return m;
  m->P.reserve(size_t(n * n));
  m->N.reserve(size_t(n * n));
  m->UV.reserve(size_t(n * n));
  auto H = [&](int64_t r, int64_t c) { return g.h[size_t(r * n + c)]; };
  for (int64_t r = 0; r < n; r++) {
    for (int64_t c = 0; c < n; c++) {
      int64_t cl = std::max<int64_t>(c - 1, 0), cr = std::min<int64_t>(c + 1, n - 1);
      int64_t ru = std::max<int64_t>(r - 1, 0), rd = std::min<int64_t>(r + 1, n - 1);
      double dx = (H(r, cr) - H(r, cl)) / (double(cr - cl) * g.cell);
      double dz = (H(rd, c) - H(ru, c)) / (double(rd - ru) * g.cell);
      double L = std::sqrt(dx * dx + 1 + dz * dz);
      m->addVert({float(double(c) * g.cell), float(H(r, c)), float(double(r) * g.cell)},
                 {float(-dx / L), float(1 / L), float(-dz / L)},
                 {float(wtGroundAt(double(c) / double(n - 1))),
                  float(wtMeshV(wtTex::ground, wtGroundAt(double(r) / double(n - 1))))});
    }
  }
  m->Idx.reserve(size_t((n - 1) * (n - 1) * 6));
  for (int64_t q = 0; q < n - 1; q++) {
    for (int64_t c = 0; c < n - 1; c++) {
      uint32_t a = uint32_t(q * n + c), b = a + 1, e = a + uint32_t(n), d = e + 1;
      m->Idx.insert(m->Idx.end(), {a, d, b, a, e, d});
    }
  }
  return m;
}

std::shared_ptr<wsMesh> wtGroundSkirt(const wsMesh& ground, int64_t n, int64_t id, int texW, int texH) {
  auto m = std::make_shared<wsMesh>("groundSkirt", id);
  if (n < 2 || ground.P.size() < size_t(n * n) || ground.UV.size() < size_t(n * n)) return m;
  // A wall under the ground's edge shows the colour its coordinates read over its whole
  // height. The ground's edge reads the picture's border, but where the border is less
  // than half a texel (a picture under 32 texels) a wrapping sampler would read the
  // opposite edge's texels there too: the coordinates go at least half a texel in, onto the
  // centres of the edge texels.
  const auto inset = [](float t, int texels) {
    if (texels < 2) return t;
    const float h = 0.5f / float(texels);
    return std::clamp(t, h, 1.0f - h);
  };
  auto seg = [&](int64_t A, int64_t B) {
    auto pa = ground.P[size_t(A)], pb = ground.P[size_t(B)];
    auto ua = ground.UV[size_t(A)], ub = ground.UV[size_t(B)];
    ua = {inset(ua[0], texW), inset(ua[1], texH)}, ub = {inset(ub[0], texW), inset(ub[1], texH)};
    std::array<float, 3> up{0, 1, 0};
    auto a = uint32_t(m->addVert(pa, up, ua));
    auto b = uint32_t(m->addVert(pb, up, ub));
    auto bl = uint32_t(m->addVert({pb[0], pb[1] - 15.0f, pb[2]}, up, ub));
    auto al = uint32_t(m->addVert({pa[0], pa[1] - 15.0f, pa[2]}, up, ua));
    m->Idx.insert(m->Idx.end(), {a, b, bl, a, bl, al, a, bl, b, a, al, bl});
  };
  for (int64_t v = 0; v < n - 1; v++) {
    seg(v, v + 1);
    seg(v + n * (n - 1), v + n * (n - 1) + 1);
    seg(n * v, n * (v + 1));
    seg(n * (v + 1) - 1, n * (v + 2) - 1);
  }
  return m;
}

std::string wtGroundLine(const wtGround& g, double size) {
  double step = size * 0.03125;
  std::string hs;
  hs.reserve(1089 * 8);
  char buf[64];
  for (int k = 0; k <= 32; k++) {
    for (int l = 0; l <= 32; l++) {
      std::snprintf(buf, sizeof buf, "%.2f", g.at(double(l) * step, double(k) * step));
      if (!hs.empty()) hs += ' ';
      hs += buf;
    }
  }
  std::snprintf(buf, sizeof buf, "%.4f", step);
  return std::string("  <ground n=\"33\" step=\"") + buf + "\" h=\"" + hs + "\"/>";
}

}  // namespace ov::tile
