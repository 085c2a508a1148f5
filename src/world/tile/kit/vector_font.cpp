/*
 * Reads sign faces from a binary blob and draws their text into pictures. A face is looked up in a
 * set parsed once per process, so a blob source has to be set before the first lookup. Measuring,
 * ink bounds and rasterising share one layout walk, which keeps fitted and drawn text in step.
 * Glyph edges go into an accumulation buffer, whose running sums become pixel coverage, and a plot
 * callback blends that into the image. The sign and text painters at the end fit first, then place
 * by ink bounds, then paint.
 */
#include "world/tile/kit/vector_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/embedded.h"
#include "world/tile/kit/sign_art.h"
namespace ov::tile {
namespace {

// Code points of a UTF-8 text, an invalid byte as U+FFFD, at most 1 000 of them.
std::vector<uint32_t> codePoints(std::string_view s) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < s.size() && out.size() < 1000) {
    auto b = uint8_t(s[i]);
    // The lead byte's top bits give the number of continuation bytes, -1 for a byte that cannot
    // lead. For e2 82 ac n is 2 and cp starts at 2, then becomes 0x82 and 0x20ac.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t cp = n == 0 ? b : n == 1 ? b & 0x1f : n == 2 ? b & 0x0f : b & 0x07;
    bool ok = n >= 0 && i + size_t(n) < s.size();
    for (int k = 1; ok && k <= n; k++) {
      auto c = uint8_t(s[i + size_t(k)]);
      if ((c >> 6) != 2) ok = false;
      else cp = cp << 6 | (c & 0x3f);
    }
    static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past the Unicode range: c0 80 decodes to 0,
    // below the 0x80 a two-byte form needs. Testing ok first keeps n = -1 from indexing the table.
    if (ok && (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
    if (!ok) {
      out.push_back(0xfffd);
      // A bad sequence costs one byte, so a good character right after it is still found.
      i += 1;
    } else {
      out.push_back(cp);
      i += size_t(n) + 1;
    }
  }
  return out;
}

// Little-endian cursor whose failure is sticky: after one short read the later ones answer 0 and
// move nothing, so callers may read several fields and test ok afterwards.
struct Reader {
  std::string_view b;
  size_t at = 0;
  bool ok = true;
  bool need(size_t n) {
    // Compares with the bytes left instead of adding n to the position, which could wrap for a
    // large n. It relies on at never passing the end.
    if (!ok || b.size() - at < n) ok = false;
    return ok;
  }
  uint32_t u(int bytes) {
    if (!need(size_t(bytes))) return 0;
    uint32_t v = 0;
    for (int k = 0; k < bytes; k++) v |= uint32_t(uint8_t(b[at + size_t(k)])) << (8 * k);
    at += size_t(bytes);
    return v;
  }
  // The 16 bits are reinterpreted as signed: bytes 38 ff are 0xff38, which is -200.
  double s16() { return double(int16_t(uint16_t(u(2)))); }
};

std::mutex& sourceMu() {
  static std::mutex m;
  return m;
}
// Hold sourceMu while reading or replacing this function. Without an embedded file the default
// answers an empty blob, which parses to no faces.
std::function<std::string()>& blobSource() {
  static std::function<std::string()> f = [] {
    auto b = embeddedFile("signfont/ovvf.bin");
    return b ? std::string(*b) : std::string();
  };
  return f;
}

// The layout walk: calls place(glyph, pen, k·X, k) for each drawn glyph; answers the final pen.
template <class Place>
double walk(const vfFont& f, std::string_view text, double pen, double S, double X, double T, const Place& place) {
  // Without a positive cap height there is no scale; the text then draws nothing and the pen stays
  // put.
  if (!(f.capH > 0)) return pen;
  // S is the cap height in pixels, so k is pixels per font unit: 70 over 700 gives 0.1. X narrows
  // glyphs, advances and kerning but not height, while the tracking T is a share of S that X
  // leaves alone.
  const double k = S / f.capH;
  bool first = true;
  uint32_t prev = 0;
  for (uint32_t cp : codePoints(text)) {
    auto it = f.gl.find(cp);
    if (it == f.gl.end()) {
      // Two other apostrophe forms fall back to U+2019, and two hyphens and the minus sign to '-'.
      // A character still not found is skipped without touching prev, so its neighbours are kerned
      // as a pair.
      uint32_t sub = cp == 0x2bc || cp == 0x2018 ? 0x2019 : (cp == 0x2010 || cp == 0x2011 || cp == 0x2212) ? 0x2d : 0;
      if (sub) it = f.gl.find(sub);
      if (!sub || it == f.gl.end()) continue;
    }
    if (!first) {
      // Pairs are looked up by the text's own code points, not their substitutes. Kerning and
      // tracking come before each glyph but the first: two glyphs of 60 px at S 70 and T 0.02
      // measure 60 + 1.4 + 60 = 121.4.
      auto kv = f.kern.find({prev, cp});
      pen += (kv == f.kern.end() ? 0 : kv->second) * k * X + T * S;
    }
    place(it->second, pen, k * X, k);
    pen += it->second.adv * k * X;
    prev = cp, first = false;
  }
  return pen;
}

}  // namespace

// Walks the records in order: each face has its name, metrics, glyphs and kerning pairs. Counts
// are checked against the bytes left before anything is reserved or looped over. A repeated face
// name, code point or pair replaces the earlier one.
vfFaces vfParse(std::string_view blob) {
  vfFaces faces;
  if (blob.size() < 6 || blob.substr(0, 4) != "OVVF" || blob[4] != '1') return faces;
  Reader r{blob, 5};
  uint32_t n = r.u(1);
  for (uint32_t f = 0; f < n && r.ok; f++) {
    vfFont face;
    uint32_t len = r.u(1);
    if (!r.need(len)) break;
    face.key = std::string(blob.substr(r.at, len));
    r.at += len;
    face.upm = double(r.u(2));
    face.capH = r.s16(), face.xH = r.s16(), face.asc = r.s16(), face.desc = r.s16();
    uint32_t G = r.u(2);
    for (uint32_t g = 0; g < G && r.ok; g++) {
      uint32_t cp = r.u(4);
      vfGlyph gl;
      gl.adv = r.s16();
      uint32_t C = r.u(2);
      // Every contour takes at least its 2-byte count: a count past the bytes left is refused unread.
      if (!r.need(size_t(C) * 2)) break;
      for (uint32_t c = 0; c < C && r.ok; c++) {
        uint32_t P = r.u(2);
        if (!r.need(size_t(P) * 4)) break;
        std::vector<std::array<double, 2>> pts;
        pts.reserve(P);
        for (uint32_t p = 0; p < P; p++) {
          double x = r.s16(), y = r.s16();
          pts.push_back({x, y});
        }
        gl.cont.push_back(std::move(pts));
      }
      face.gl[cp] = std::move(gl);
    }
    uint32_t K = r.u(4);
    // A pair takes 10 bytes, two 4-byte code points and a 2-byte shift, so this one check covers
    // the whole loop below.
    if (!r.need(size_t(K) * 10)) break;
    for (uint32_t k = 0; k < K; k++) {
      uint32_t a = r.u(4), b = r.u(4);
      face.kern[{a, b}] = r.s16();
    }
    if (r.ok) faces[face.key] = std::move(face);
  }
  if (!r.ok) faces.clear();  // all or nothing
  return faces;
}

void vfSetBlobSource(std::function<std::string()> source) {
  std::scoped_lock lk(sourceMu());
  blobSource() = std::move(source);
}

// The first call parses the blob, and concurrent callers wait for it. The map is not changed
// afterwards, so the returned pointers stay valid until the process shuts down.
const vfFont* vfFace(const std::string& name) {
  static std::once_flag once;
  static vfFaces faces;
  std::call_once(once, [] {
    std::function<std::string()> src;
    {
      std::scoped_lock lk(sourceMu());
      // Copying the function lets it run outside the lock, so a slow source does not hold up
      // vfSetBlobSource.
      src = blobSource();
    }
    faces = vfParse(src ? src() : std::string());
  });
  if (auto it = faces.find(name); it != faces.end()) return &it->second;
  if (auto it = faces.find("hwy"); it != faces.end()) return &it->second;
  return nullptr;
}

// Final pen of a walk from 0. This is the advance width, with the space beside the ink included,
// unlike inkBox.
double vfFont::width(std::string_view text, double S, double X, double T) const {
  return walk(*this, text, 0, S, X, T, [](const vfGlyph&, double, double, double) {});
}

std::pair<double, double> vfFont::inkBox(std::string_view text, double S, double X, double T) const {
  double lo = 0, hi = 0;
  bool any = false;
  walk(*this, text, 0, S, X, T, [&](const vfGlyph& g, double pen, double kx, double) {
    for (auto& c : g.cont)
      for (auto& p : c) {
        double x = pen + p[0] * kx;
        // The first point seeds both ends; starting from 0 would stretch the box to the pen of a
        // text whose ink begins at 20. Text without outlines answers {0, 0}.
        if (!any) lo = hi = x, any = true;
        lo = std::min(lo, x), hi = std::max(hi, x);
      }
  });
  return {lo, hi};
}

std::vector<float> vfFont::raster(int64_t w, int64_t h, std::string_view text, double penX, double baseY, double S,
                                  double X, double T) const {
  vfCov cov(w, h);
  walk(*this, text, penX, S, X, T, [&](const vfGlyph& g, double pen, double kx, double k) {
    for (auto& c : g.cont)
      for (size_t i = 0; i < c.size(); i++) {
        const auto& a = c[i];
        // The index wraps, so the last point joins the first and the contour closes. Font y runs
        // up and raster y down, hence the subtraction from baseY.
        const auto& b = c[(i + 1) % c.size()];
        cov.line(pen + a[0] * kx, baseY - a[1] * k, pen + b[0] * kx, baseY - b[1] * k);
      }
  });
  return cov.done();
}

vfCov::vfCov(int64_t w, int64_t h) : w_(std::max<int64_t>(0, w)), h_(std::max<int64_t>(0, h)) {
  // Two spare cells per row take what an edge at the right border writes: at x = W the code
  // touches cells W and W + 1. Without them that would spill into the next row.
  acc_.assign(size_t((w_ + 2) * (h_ + 1) + 2), 0.0f);
}

// Adds one directed edge. Each cell holds the change in signed cover from the pixel on its left,
// so an edge touches just the cells it crosses and done() carries its effect rightward. Horizontal
// edges enclose nothing by themselves and are dropped, as are non-finite ones, which could not be
// turned into indices.
void vfCov::line(double x0, double y0, double x1, double y1) {
  if (y0 == y1 || !(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  const float dir = y0 < y1 ? 1.0f : -1.0f;
  double top = y0, bottom = y1, xTop = x0, xBot = x1;
  if (y0 > y1) top = y1, bottom = y0, xTop = x1, xBot = x0;
  const double slope = (xBot - xTop) / (bottom - top);
  const double H = double(h_), W = double(w_);
  if (bottom <= 0 || top >= H) return;
  // For an edge starting above the raster, x is moved along the slope to row 0.
  double x = top < 0 ? xTop - top * slope : xTop;
  const double yStart = std::max(top, 0.0), yEnd = std::min(bottom, H);
  for (int64_t i = int64_t(std::floor(yStart)); double(i) < std::ceil(yEnd); i++) {
    double dy = std::min(double(i + 1), yEnd) - std::max(double(i), yStart);
    // An edge left of the raster is pressed onto column 0 and still fills the pixels to its right;
    // one past the right border lands in the spare cells, which done() does not read.
    double xa = std::clamp(x, 0.0, W);
    x += dy * slope;
    double xb = std::clamp(x, 0.0, W);
    if (xa > xb) std::swap(xa, xb);
    const float d = float(dy) * dir;
    const int64_t a = int64_t(std::floor(xa)), b = int64_t(std::ceil(xb));
    float* row = acc_.data() + i * (w_ + 2);
    if (b <= a + 1) {
      // Within one pixel column, m is the edge's mean distance from the pixel's left side. An
      // upright edge at x = 2.5 over a full row puts 0.5 in cell 2 and 0.5 in cell 3, so pixel 2
      // is half covered and later ones fully.
      float m = float((xa + xb) / 2 - double(a));
      row[a] += d - d * m;
      row[a + 1] += d * m;
    } else {
      // Across several columns, s is the share of the height per column, and a0 and am are the
      // corner triangles in the first and last pixel. From x 0.5 to 2.5 the cells get 0.0625,
      // 0.4375, 0.4375 and 0.0625, which add up to 1, so pixels further right see the full height.
      const float s = float(1 / (xb - xa));
      const float f0 = float(xa - double(a));
      const float a0 = 0.5f * s * (1 - f0) * (1 - f0);
      const float f1 = float(xb - double(b) + 1);
      const float am = 0.5f * s * f1 * f1;
      row[a] += d * a0;
      if (b == a + 2) {
        row[a + 1] += d * (1 - a0 - am);
      } else {
        const float a1 = s * (1.5f - f0);
        row[a + 1] += d * (a1 - a0);
        for (int64_t c = a + 2; c <= b - 2; c++) row[c] += d * s;
        row[b - 1] += d * (1 - a1 - s * float(b - a - 3) - am);
      }
      row[b] += d * am;
    }
  }
}

// Sums each row from the left. The absolute value makes either winding count, and the cap keeps
// overlapping contours at 1, while a hole wound the other way cancels. The buffer is not altered,
// so more edges may follow.
std::vector<float> vfCov::done() const {
  std::vector<float> out(size_t(w_ * h_));
  const size_t W = size_t(w_), stride = W + 2;
  size_t i = 0;
  // Each row's running sum is one chain of additions; four rows at a time keep four
  // chains in flight, each summed in the same order as alone.
  for (; i + 4 <= size_t(h_); i += 4) {
    const float *r0 = acc_.data() + i * stride, *r1 = r0 + stride, *r2 = r1 + stride, *r3 = r2 + stride;
    float *o0 = out.data() + i * W, *o1 = o0 + W, *o2 = o1 + W, *o3 = o2 + W;
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (size_t j = 0; j < W; j++) {
      s0 += r0[j], s1 += r1[j], s2 += r2[j], s3 += r3[j];
      o0[j] = std::min(1.0f, std::fabs(s0)), o1[j] = std::min(1.0f, std::fabs(s1));
      o2[j] = std::min(1.0f, std::fabs(s2)), o3[j] = std::min(1.0f, std::fabs(s3));
    }
  }
  for (; i < size_t(h_); i++) {
    float sum = 0;
    for (size_t j = 0; j < W; j++) {
      sum += acc_[i * stride + j];
      out[i * W + j] = std::min(1.0f, std::fabs(sum));
    }
  }
  return out;
}

void vfPaint(const vfFont* face, std::array<int64_t, 2> mn, std::array<int64_t, 2> mx, std::string_view text,
             const vfPlot& plot, double penX, double baseY, double S, double X, double T) {
  if (!face || text.empty()) return;
  const int64_t w = mx[0] - mn[0], h = mx[1] - mn[1];
  // A window that is empty or over the side limit paints nothing, which also bounds the raster's
  // memory.
  if (w <= 0 || h <= 0 || w > kMaxW3Side || h > kMaxW3Side) return;
  // Pen and baseline come in image coordinates and are shifted into the window; plot gets them
  // shifted back.
  auto cov = face->raster(w, h, text, penX - double(mn[0]), baseY - double(mn[1]), S, X, T);
  for (int64_t r = 0; r < h; r++)
    for (int64_t c = 0; c < w; c++) {
      double v = cov[size_t(r * w + c)];
      // The threshold drops the tiny remainders float sums can leave where edges cancel.
      if (v > 0.002) plot(mn[0] + c, mn[1] + r, v);
    }
}

std::pair<double, double> vfFit(const vfFont* face, const std::vector<std::string>& lines, double W, double H, double M,
                                double T) {
  // Size 0 tells the callers there is nothing to draw; their S >= 1 test also keeps them from
  // using a null face.
  if (!face || lines.empty()) return {0, 1};
  const double n = double(lines.size());
  double S = std::min(M, H / (1.24 + 1.75 * (n - 1)));
  auto widest = [&](double s, double x) {
    double best = 0;
    for (auto& l : lines) best = std::max(best, face->width(l, s, x, T));
    return best;
  };
  double X = 1, wd = widest(S, 1);
  if (wd > W && wd > 0) {
    // Squeezes before shrinking, to 0.82 at the narrowest. Text 240 px wide at S 70 fits 216 px
    // with X 0.9; for 150 px X stops at 0.82, and S drops to 70 * 150 / 196.8, about 53.4.
    X = std::max(0.82, W / wd);
    // Measured again because tracking is not squeezed, so the text can stay too wide even above
    // the 0.82 limit. Width grows in proportion to S, so one division is enough.
    double w2 = widest(S, X);
    if (w2 > W) S *= W / w2;
  }
  return {S, X};
}

vfPlot rgbaBlend(ddsImage& img, uint32_t rgba) {
  const double c[3] = {double(rgba & 0xff), double((rgba >> 8) & 0xff), double((rgba >> 16) & 0xff)};
  // The image is held by reference and must outlive the returned plot; the colour is copied.
  // Pixels outside the image are ignored, and the alpha byte is left as it is.
  return [&img, c](int64_t x, int64_t y, double a) {
    if (x < 0 || y < 0 || x >= img.W || y >= img.H) return;
    uint8_t* p = img.at(int(x), int(y));
    for (int k = 0; k < 3; k++) p[k] = uint8_t(std::floor(double(p[k]) * (1 - a) + c[k] * a + 0.5));
  };
}

void vfRoundRect(ddsImage& img, uint32_t rgba, double x0, double y0, double x1, double y1, double radius) {
  if (!(x1 > x0 && y1 > y0)) return;
  // The radius is held to half the shorter side, so a large one gives a disc or a pill and a
  // negative one square corners.
  const double r = std::clamp(radius, 0.0, std::min(x1 - x0, y1 - y0) / 2);
  const double c[3] = {double(rgba & 0xff), double((rgba >> 8) & 0xff), double((rgba >> 16) & 0xff)};
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
  const int64_t i0 = std::max<int64_t>(0, w3FloorI(y0)), i1 = std::min<int64_t>(img.H, w3FloorI(std::ceil(y1)));
  const int64_t j0 = std::max<int64_t>(0, w3FloorI(x0)), j1 = std::min<int64_t>(img.W, w3FloorI(std::ceil(x1)));
  for (int64_t i = i0; i < i1; i++) {
    const double qy = std::fabs(double(i) + 0.5 - cy) - hy;
    // Blends pixel j by its cover; answers whether it was fully covered.
    auto one = [&](int64_t j) {
      const double qx = std::fabs(double(j) + 0.5 - cx) - hx;
      // hypot of a value and zero is the value exactly, so only corners need it.
      const double out = qx > 0 && qy > 0 ? std::hypot(qx, qy) : std::max({qx, qy, 0.0});
      // Signed distance from the pixel centre to the outline, negative inside. The cover falls
      // from 1 to 0 over one pixel around it: 7.52 px from the centre of a disc of radius 8, d is
      // -0.48 and the cover 0.98.
      const double d = out + std::min(std::max(qx, qy), 0.0) - r;
      const double cov = std::clamp(0.5 - d, 0.0, 1.0);
      if (!(cov > 0)) return false;
      uint8_t* p = img.at(int(j), int(i));
      if (cov >= 1) {
        for (int k = 0; k < 3; k++) p[k] = uint8_t(c[k]);  // the blend of rgbaBlend at full cover
        return true;
      }
      for (int k = 0; k < 3; k++) p[k] = uint8_t(std::floor(double(p[k]) * (1 - cov) + c[k] * cov + 0.5));
      return false;
    };
    // The cover only falls away from the centre column, so the fully covered pixels of
    // a row are one run: find its ends from both sides and fill between them.
    int64_t a = j0;
    while (a < j1 && !one(a)) a++;
    // No pixel in this row is fully covered, and the scan from the left has already blended them
    // all.
    if (a == j1) continue;
    // The scan from the right stops before a, so no pixel is blended twice, which would darken or
    // lighten a partly covered edge.
    int64_t b = j1 - 1;
    while (b > a && !one(b)) b--;
    for (int64_t j = a + 1; j < b; j++) {
      uint8_t* p = img.at(int(j), int(i));
      for (int k = 0; k < 3; k++) p[k] = uint8_t(c[k]);
    }
  }
}

// The border is what remains of three nested fills: board, border colour, then board again further
// in. Radii shrink by the same insets to keep the corners concentric: radius 4, inset 2 and border
// 2 give 4, 2 and 0.
void vfSignBoard(ddsImage& img, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                 double radius, double inset, double border, uint32_t borderRGBA) {
  const uint32_t board = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
  vfRoundRect(img, board, x0, y0, x1, y1, radius);
  if (!(border > 0)) return;
  const double m = inset;
  vfRoundRect(img, borderRGBA, x0 + m, y0 + m, x1 - m, y1 - m, std::max(0.0, radius - m));
  const double mb = m + border;
  vfRoundRect(img, board, x0 + mb, y0 + mb, x1 - mb, y1 - mb, std::max(0.0, radius - mb));
}

// Lines of nothing but white space are dropped first, so they take no height in the fit or the
// block.
void vfLinesAlign(ddsImage& img, std::array<int, 2> mn, std::array<int, 2> mx, const std::vector<std::string>& lines,
                  int align, double size, const std::string& faceName, uint32_t rgba) {
  std::vector<std::string> kept;
  for (auto& l : lines)
    if (l.find_first_not_of(" \t\r\n") != std::string::npos) kept.push_back(l);
  const double W = mx[0] - mn[0], H = mx[1] - mn[1];
  if (kept.empty() || !(W > 0 && H > 0)) return;
  const vfFont* face = vfFace(faceName);
  auto [S, X] = vfFit(face, kept, W, H, size, 0.02);
  if (!(S >= 1)) return;
  const double n = double(kept.size());
  double B = (1 + 1.75 * (n - 1)) * S;
  // Letters reaching below the baseline in the last line make the block 0.2 S taller, which lifts
  // the text by 0.1 S.
  if (kept.back().find_first_of("gjpqy,;Q") != std::string::npos) B += 0.2 * S;
  // Baseline of the first line, one cap height below the top of the centred block: H 100 with two
  // lines at S 20 gives B 55 and a baseline 42.5 below the top.
  double base = mn[1] + (H - B) / 2 + S;
  auto plot = rgbaBlend(img, rgba);
  for (auto& l : kept) {
    auto [left, right] = face->inkBox(l, S, X, 0.02);
    // Aligns the ink, not the advance, so the empty space beside the outer letters does not shift
    // a line.
    double pen = align < 0 ? mn[0] - left : align == 0 ? mn[0] + (W - (right - left)) / 2 - left : mx[0] - right;
    // The window reaches 2 px past the box sideways and from 1.3 S above the baseline to 0.36 S
    // below, cut to the image; ink beyond it is lost.
    int64_t bx0 = std::max<int64_t>(0, mn[0] - 2), bx1 = std::min<int64_t>(img.W, mx[0] + 2);
    int64_t by0 = std::max<int64_t>(0, w3TruncI(base - 1.3 * S)), by1 = std::min<int64_t>(img.H, w3FloorI(std::ceil(base + 0.36 * S)));
    vfPaint(face, {bx0, by0}, {bx1, by1}, l, plot, pen, base, S, X, 0.02);
    base += 1.75 * S;
  }
}

void vfW3Text(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const std::string& text, const std::string& faceName,
              double r, double g, double b, bool shadow) {
  const vfFont* face = vfFace(faceName);
  // The line height factor in vfFit also applies to a single line, so the caps come to at most
  // 0.74 / 1.24 of h, about 23.9 px in a box 40 high.
  const auto fit = vfFit(face, {text}, 0.92 * double(w), 0.74 * double(h), 0.74 * double(h), 0.02);
  const double S = fit.first, X = fit.second;
  if (!(S >= 1)) return;
  auto [left, right] = face->inkBox(text, S, X, 0.02);
  const double pen = double(x) + (double(w) - (right - left)) / 2 - left, base = double(y) + (double(h) + S) / 2;
  auto paint = [&](double px, double py, w3RGB c, double k) {
    vfPaint(face, {x, y}, {x + w, y + h}, text, [&](int64_t qx, int64_t qy, double a) {
      // The box may lie partly outside the image, so both limits are tested before blending.
      if (qx < x || qx >= x + w || qy < y || qy >= y + h || qx < 0 || qy < 0 || qx >= img.w || qy >= img.h) return;
      img.blend(qx, qy, a * k, c);
    }, px, py, S, X, 0.02);
  };
  // The shadow goes first so the text covers it; its offset is 6% of the cap height, but at least
  // one pixel.
  if (shadow) {
    double o = std::max(1.0, 0.06 * S);
    paint(pen + o, base + o, {10, 10, 10}, 0.4);
  }
  paint(pen, base, {r, g, b}, 1);
}

}  // namespace ov::tile
