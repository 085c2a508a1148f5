#include "render.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/error.h"
#include "base/files.h"

namespace tileview {
namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 unit(V3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }

// Towards the sun: high in the south-east, so the oblique view from the south-west
// sees lit and shaded walls side by side.
const V3 kSun = unit({0.45, 1.0, 0.35});
constexpr float kAmbient = 0.45f, kDirect = 0.55f;
constexpr float kMagenta[3] = {1, 0, 1};

// One view's camera: a right-handed basis (right, up, forward) and the projection.
struct Camera {
  V3 eye, r, u, f;
  bool ortho = true;
  double scale = 1;  // ortho: half the side in metres; perspective: tan of half the field of view
  double near = 0.5;
};

struct ClipV {
  double cx, cy, cz;  // camera space
  float u, v, light;
};
struct ScreenV {
  double x, y;  // pixels
  double key;   // larger is nearer, linear in screen space
  double iw;    // 1/w (1 for the orthographic view)
  double uw, vw, lw;
};

struct Target {
  int S = 0, ox = 0, W = 0;  // view side, its column offset in the picture, picture width
  std::vector<float>& rgb;   // the picture, 3 floats per pixel
  std::vector<double>& depth;  // one view's depth keys
};

struct Sampler {
  const Texture* tex = nullptr;
  int level = 0;
  // Bilinear, wrapping; straight RGBA in 0…1.
  void at(double u, double v, float out[4]) const {
    const auto& im = tex->levels[size_t(level)];
    u -= std::floor(u);
    v -= std::floor(v);
    double fx = u * im.W - 0.5, fy = v * im.H - 0.5;
    double x0f = std::floor(fx), y0f = std::floor(fy);
    float ax = float(fx - x0f), ay = float(fy - y0f);
    int x0 = int(x0f), y0 = int(y0f);
    auto wrap = [](int i, int n) { return ((i % n) + n) % n; };
    int xa = wrap(x0, im.W), xb = wrap(x0 + 1, im.W), ya = wrap(y0, im.H), yb = wrap(y0 + 1, im.H);
    const uint8_t *p00 = im.at(xa, ya), *p10 = im.at(xb, ya), *p01 = im.at(xa, yb), *p11 = im.at(xb, yb);
    for (int c = 0; c < 4; ++c) {
      float top = float(p00[c]) + (float(p10[c]) - float(p00[c])) * ax;
      float bot = float(p01[c]) + (float(p11[c]) - float(p01[c])) * ax;
      out[c] = (top + (bot - top) * ay) * (1.0f / 255.0f);
    }
  }
};

// How one material draws in this pass.
struct Paint {
  const Texture* tex = nullptr;  // null: flat colour
  float color[3] = {1, 1, 1};
  bool litBySun = true;
  bool alphaTest = true;
  bool blend = false;
  bool twoSided = false;
};

void rasterTriangle(const ScreenV& a0, const ScreenV& b0, const ScreenV& c0, const Paint& paint, Target& t) {
  const ScreenV *a = &a0, *b = &b0, *c = &c0;
  double area = (b->x - a->x) * (c->y - a->y) - (c->x - a->x) * (b->y - a->y);
  // Front faces wind clockwise on the screen (rows grow downwards); the rest is culled.
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  } else if (!(paint.twoSided && area > 0)) {
    return;
  }
  // (Clamped as doubles first: a far vertex must not overflow the conversion.)
  auto pixel = [&](double v) { return int(std::clamp(v, -1.0, double(t.S))); };
  int x0 = std::max(0, pixel(std::floor(std::min({a->x, b->x, c->x}))));
  int x1 = std::min(t.S - 1, pixel(std::ceil(std::max({a->x, b->x, c->x}))));
  int y0 = std::max(0, pixel(std::floor(std::min({a->y, b->y, c->y}))));
  int y1 = std::min(t.S - 1, pixel(std::ceil(std::max({a->y, b->y, c->y}))));
  if (x0 > x1 || y0 > y1 || !std::isfinite(area)) return;
  Sampler s;
  if (paint.tex) {
    s.tex = paint.tex;
    const auto& l0 = paint.tex->levels[0];
    // One level for the whole triangle, from its texel area against its pixel area.
    double du1 = b->uw / b->iw - a->uw / a->iw, dv1 = b->vw / b->iw - a->vw / a->iw;
    double du2 = c->uw / c->iw - a->uw / a->iw, dv2 = c->vw / c->iw - a->vw / a->iw;
    double texels = std::abs(du1 * dv2 - du2 * dv1) * double(l0.W) * double(l0.H);
    double lod = texels > area ? 0.5 * std::log2(texels / area) : 0;
    s.level = std::clamp(int(lod), 0, int(paint.tex->levels.size()) - 1);
  }
  // Edge functions, each positive inside; an edge owns its pixels when it is a top or left one.
  auto edge = [](const ScreenV* p, const ScreenV* q, double x, double y) {
    return (q->x - p->x) * (y - p->y) - (q->y - p->y) * (x - p->x);
  };
  auto owns = [](const ScreenV* p, const ScreenV* q) {
    double dy = q->y - p->y, dx = q->x - p->x;
    return dy < 0 || (dy == 0 && dx > 0);
  };
  const bool o0 = owns(b, c), o1 = owns(c, a), o2 = owns(a, b);
  const double inv = 1.0 / area;
  for (int y = y0; y <= y1; ++y) {
    const double py = y + 0.5;
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5;
      double w0 = edge(b, c, px, py), w1 = edge(c, a, px, py), w2 = edge(a, b, px, py);
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      if ((w0 == 0 && !o0) || (w1 == 0 && !o1) || (w2 == 0 && !o2)) continue;
      w0 *= inv, w1 *= inv, w2 *= inv;
      double key = w0 * a->key + w1 * b->key + w2 * c->key;
      double& d = t.depth[size_t(y) * size_t(t.S) + size_t(x)];
      if (key <= d) continue;
      double iw = w0 * a->iw + w1 * b->iw + w2 * c->iw;
      float col[4] = {paint.color[0], paint.color[1], paint.color[2], 1};
      if (paint.tex) {
        float tx[4];
        s.at((w0 * a->uw + w1 * b->uw + w2 * c->uw) / iw, (w0 * a->vw + w1 * b->vw + w2 * c->vw) / iw, tx);
        for (int k = 0; k < 4; ++k) col[k] *= tx[k];
      }
      if (paint.alphaTest && !paint.blend && col[3] < 0.5f) continue;
      if (paint.litBySun) {
        float light = float((w0 * a->lw + w1 * b->lw + w2 * c->lw) / iw);
        for (int k = 0; k < 3; ++k) col[k] *= light;
      }
      float* out = &t.rgb[(size_t(y) * size_t(t.W) + size_t(x + t.ox)) * 3];
      if (paint.blend) {
        for (int k = 0; k < 3; ++k) out[k] += (col[k] - out[k]) * col[3];
        continue;  // seen through: no depth written
      }
      d = key;
      for (int k = 0; k < 3; ++k) out[k] = col[k];
    }
  }
}

ScreenV project(const ClipV& v, const Camera& cam, int S) {
  ScreenV s;
  if (cam.ortho) {
    s.x = (v.cx / cam.scale + 1) * 0.5 * S;
    s.y = (1 - v.cy / cam.scale) * 0.5 * S;
    s.key = -v.cz;
    s.iw = 1;
  } else {
    s.iw = 1 / v.cz;
    s.x = (v.cx * s.iw / cam.scale + 1) * 0.5 * S;
    s.y = (1 - v.cy * s.iw / cam.scale) * 0.5 * S;
    s.key = s.iw;
  }
  s.uw = v.u * s.iw;
  s.vw = v.v * s.iw;
  s.lw = v.light * s.iw;
  return s;
}

ClipV lerp(const ClipV& a, const ClipV& b, double t) {
  return {a.cx + (b.cx - a.cx) * t, a.cy + (b.cy - a.cy) * t, a.cz + (b.cz - a.cz) * t,
          float(a.u + (b.u - a.u) * t), float(a.v + (b.v - a.v) * t), float(a.light + (b.light - a.light) * t)};
}

void drawNode(const ViewNode& n, const Paint& paint, const Camera& cam, Target& t) {
  const ShapeMesh& m = *n.mesh;
  std::vector<ClipV> cv(m.P.size());
  const V3 at{n.at[0], n.at[1], n.at[2]};
  for (size_t i = 0; i < m.P.size(); ++i) {
    V3 p = V3{m.P[i][0], m.P[i][1], m.P[i][2]} + at - cam.eye;
    double lit = std::max(0.0, dot(V3{m.N[i][0], m.N[i][1], m.N[i][2]}, kSun));
    cv[i] = {dot(p, cam.r), dot(p, cam.u), dot(p, cam.f), m.UV[i][0], m.UV[i][1], float(kAmbient + kDirect * lit)};
  }
  std::vector<ScreenV> sv;
  if (cam.ortho) {
    sv.resize(cv.size());
    for (size_t i = 0; i < cv.size(); ++i) sv[i] = project(cv[i], cam, t.S);
  }
  for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
    const uint32_t i0 = m.Idx[k], i1 = m.Idx[k + 1], i2 = m.Idx[k + 2];
    if (cam.ortho) {
      rasterTriangle(sv[i0], sv[i1], sv[i2], paint, t);
      continue;
    }
    // The near plane: a triangle partly behind it is cut to a polygon in front of it.
    const ClipV* tri[3] = {&cv[i0], &cv[i1], &cv[i2]};
    ClipV poly[4];
    int np = 0;
    for (int e = 0; e < 3; ++e) {
      const ClipV &p = *tri[e], &q = *tri[(e + 1) % 3];
      bool pin = p.cz >= cam.near, qin = q.cz >= cam.near;
      if (pin) poly[np++] = p;
      if (pin != qin) poly[np++] = lerp(p, q, (cam.near - p.cz) / (q.cz - p.cz));
    }
    if (np < 3) continue;
    ScreenV ps[4];
    for (int j = 0; j < np; ++j) ps[j] = project(poly[j], cam, t.S);
    for (int j = 1; j + 1 < np; ++j) rasterTriangle(ps[0], ps[j], ps[j + 1], paint, t);
  }
}

Paint paintOf(const ViewMaterial& m, bool night) {
  Paint p;
  p.blend = m.blend;
  if (night) {
    p.litBySun = false;
    p.tex = m.glow.get();
    if (!p.tex) std::copy(kMagenta, kMagenta + 3, p.color);
    p.twoSided = true;  // lamp lenses face the street: seen from above all the same
    return p;
  }
  p.tex = m.tex.get();
  if (m.textured && !p.tex)
    std::copy(kMagenta, kMagenta + 3, p.color);
  else
    std::copy(m.color.begin(), m.color.begin() + 3, p.color);
  return p;
}

Camera topCamera(const TileScene& s, const std::optional<std::array<double, 4>>& box = std::nullopt) {
  Camera c;
  const double x0 = box ? (*box)[0] : s.x0, z0 = box ? (*box)[1] : s.z0;
  const double x1 = box ? (*box)[2] : s.x1, z1 = box ? (*box)[3] : s.z1;
  double side = std::max(x1 - x0, z1 - z0);
  c.eye = {(x0 + x1) / 2, s.y1 + 1000, (z0 + z1) / 2};
  c.r = {1, 0, 0};
  c.u = {0, 0, -1};  // north up
  c.f = {0, -1, 0};
  c.ortho = true;
  c.scale = side / 2;
  return c;
}

// From beyond the south-west corner, 35° down, towards the middle of the tile; as
// close as lets every corner of the tile's box into the picture.
Camera obliqueCamera(const TileScene& s) {
  Camera c;
  const double pitch = 35.0 * M_PI / 180.0, half = 22.5 * M_PI / 180.0;
  const V3 target{(s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2, (s.z0 + s.z1) / 2};
  c.f = unit({std::cos(pitch) / std::sqrt(2.0), -std::sin(pitch), -std::cos(pitch) / std::sqrt(2.0)});
  c.r = unit(cross(c.f, {0, 1, 0}));
  c.u = cross(c.r, c.f);
  c.ortho = false;
  c.scale = std::tan(half);
  double dist = 1;
  for (double x : {s.x0, s.x1})
    for (double y : {s.y0, s.y1})
      for (double z : {s.z0, s.z1}) {
        V3 p = V3{x, y, z} - target;
        double px = dot(p, c.r), py = dot(p, c.u), pz = dot(p, c.f);
        dist = std::max({dist, std::abs(px) / c.scale - pz, std::abs(py) / c.scale - pz});
      }
  c.eye = target - c.f * (dist * 1.04);
  return c;
}

// From the eye towards the point, the field of view across the picture.
Camera lookCamera(const std::array<double, 7>& look) {
  Camera c;
  const V3 eye{look[0], look[1], look[2]}, at{look[3], look[4], look[5]};
  c.f = unit(at - eye);
  c.r = unit(cross(c.f, {0, 1, 0}));
  c.u = cross(c.r, c.f);
  c.ortho = false;
  c.scale = std::tan(look[6] * M_PI / 360);
  c.eye = eye;
  return c;
}

void renderView(const TileScene& s, const Camera& cam, const RenderOptions& opt, Target& t) {
  const bool night = opt.night;
  const float bg[3] = {night ? 0.02f : 0.72f, night ? 0.03f : 0.80f, night ? 0.07f : 0.88f};
  for (int y = 0; y < t.S; ++y)
    for (int x = 0; x < t.S; ++x) std::copy(bg, bg + 3, &t.rgb[(size_t(y) * size_t(t.W) + size_t(x + t.ox)) * 3]);
  std::fill(t.depth.begin(), t.depth.end(), -std::numeric_limits<double>::infinity());
  // Opaque shapes first, then the see-through ones over them, each in file order.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& n : s.nodes) {
      const ViewMaterial& m = s.mats[n.material];
      bool shown = night ? m.lit : !n.hidden;
      Paint p = paintOf(m, night);
      if (opt.marked && !night && opt.marked(n.name)) {
        p = Paint{};
        p.litBySun = false;
        p.blend = m.blend;
        for (int k = 0; k < 3; ++k) p.color[k] = float(kMarker[size_t(k)]) / 255.0f;
      }
      if (shown && p.blend == (pass == 1)) drawNode(n, p, cam, t);
    }
}

}  // namespace

std::array<double, 2> topPixel(const TileScene& scene, int size, double x, double z) {
  Camera c = topCamera(scene);
  ClipV v{x - c.eye.x, -(z - c.eye.z), 0, 0, 0, 0};
  ScreenV s = project(v, c, size);
  return {s.x, s.y};
}

float upLight() { return float(kAmbient + kDirect * std::max(0.0, kSun.y)); }

Image renderTile(const TileScene& scene, const RenderOptions& opt) {
  const int S = opt.size;
  const int views = opt.view == View::both ? 2 : 1;
  Image img;
  img.W = S * views;
  img.H = S;
  std::vector<float> rgb(size_t(img.W) * size_t(img.H) * 3);
  std::vector<double> depth(size_t(S) * size_t(S));
  int ox = 0;
  if (opt.view != View::oblique) {
    Target t{S, ox, img.W, rgb, depth};
    renderView(scene, topCamera(scene, opt.box), opt, t);
    ox += S;
  }
  if (opt.view != View::top) {
    Target t{S, ox, img.W, rgb, depth};
    renderView(scene, opt.look ? lookCamera(*opt.look) : obliqueCamera(scene), opt, t);
  }
  img.rgb.resize(rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i)
    img.rgb[i] = std::isnan(rgb[i]) ? 0 : uint8_t(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  return img;
}

void writePNG(const std::filesystem::path& path, const Image& img) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  p.width = png_uint_32(img.W);
  p.height = png_uint_32(img.H);
  p.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(p, size, 0, img.rgb.data(), 0, nullptr))
    throw ov::Error(std::string("png: ") + p.message);
  std::string buf(size, '\0');
  if (!png_image_write_to_memory(&p, buf.data(), &size, 0, img.rgb.data(), 0, nullptr))
    throw ov::Error(std::string("png: ") + p.message);
  buf.resize(size);
  ov::writeFileAtomic(path, buf);
}

}  // namespace tileview
