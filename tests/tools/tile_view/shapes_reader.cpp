#include "shapes_reader.h"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "base/error.h"
#include "world/tile/kit/shapes_file.h"

namespace tileview {
namespace {
using ov::Error;

// A cursor over one unscrambled record; every read is checked against its end.
struct Rec {
  std::string_view b;
  size_t pos = 0;
  std::string what;  // "record 3 (roads)" once the name is known

  [[noreturn]] void fail(std::string_view why) const { throw Error(fmt::format("{}: {}", what, why)); }
  size_t left() const { return b.size() - pos; }
  void need(uint64_t n) const {
    if (n > left()) fail("cut short");
  }
  uint32_t u32() {
    need(4);
    uint32_t v;
    std::memcpy(&v, b.data() + pos, 4);
    pos += 4;
    return v;
  }
  uint16_t u16() {
    need(2);
    uint16_t v;
    std::memcpy(&v, b.data() + pos, 2);
    pos += 2;
    return v;
  }
  float f32() {
    uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  void pad() {
    while (pos % 4) {
      need(1);
      ++pos;
    }
  }
};

template <size_t K>
void readVecs(Rec& r, uint32_t n, std::vector<std::array<float, K>>& out, const char* what) {
  out.resize(n);
  for (auto& v : out)
    for (auto& f : v) {
      f = r.f32();
      if (!std::isfinite(f)) r.fail(fmt::format("{} not finite", what));
    }
}

ShapeMesh readRecord(std::string_view bytes, size_t index) {
  Rec r{bytes, 0, fmt::format("record {}", index + 1)};
  uint32_t nameLen = r.u32();
  r.need(nameLen);
  ShapeMesh m;
  m.name.assign(bytes.substr(r.pos, nameLen));
  r.pos += nameLen;
  r.what = fmt::format("record {} ({})", index + 1, m.name);
  r.pad();
  m.id = r.u32();
  for (int i = 0; i < 4; ++i) r.f32();  // bounding sphere
  const uint32_t ni = r.u32(), subsets = r.u32(), nv = r.u32(), flags = r.u32();
  if (subsets != 1) r.fail(fmt::format("{} subsets (one is shown)", subsets));
  if ((flags & 3) != 3) r.fail(fmt::format("vertex flags {:#x} without normals and texture coordinates", flags));
  if (ni % 3) r.fail("index count not a multiple of 3");
  for (int i = 0; i < 5; ++i) r.u32();  // the one subset: first vertex, count, first index, count
  r.f32();
  r.u16();
  r.pad();
  const bool wide = nv > 65536, tan = flags & 0x80;
  // Checked before anything is allocated: the counts come from the file.
  r.need(uint64_t(ni) * (wide ? 4 : 2));
  m.Idx.resize(ni);
  for (auto& i : m.Idx) {
    i = wide ? r.u32() : r.u16();
    if (i >= nv) r.fail("index past the vertex list");
  }
  r.pad();
  r.need(uint64_t(nv) * (tan ? 48 : 32));
  readVecs(r, nv, m.P, "position");
  readVecs(r, nv, m.N, "normal");
  if (tan) r.pos += size_t(nv) * 16;
  readVecs(r, nv, m.UV, "texture coordinate");
  if (r.u32()) {  // the collision block: a count and the bytes
    r.u32();
    uint32_t n = r.u32();
    r.need(n);
    r.pos += n;
  }
  if (r.left()) r.fail(fmt::format("{} bytes left over", r.left()));
  return m;
}

}  // namespace

std::vector<ShapeMesh> readShapes(std::string_view file) {
  auto read = [&](uint64_t off, void* buf, size_t n) {
    if (off > file.size() || n > file.size() - off) throw Error("shapes file cut short");
    std::memcpy(buf, file.data() + off, n);
  };
  // The program's own walk judges the framing; only then are the records unscrambled.
  const int64_t parts = ov::tile::wsShapesWalk(read, int64_t(file.size()));
  const uint8_t h0 = uint8_t(file[0]), seed = uint8_t(h0 < 4 ? file[1] : file[2]);  // as the walk reads it
  ov::tile::wsCipher c((*ov::tile::shapesKeyTable())[seed]);
  size_t pos = 4;
  auto field = [&] {
    uint8_t b[4];
    std::memcpy(b, file.data() + pos, 4);
    pos += 4;
    c.process(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  };
  field();  // the part count, already walked
  std::vector<ShapeMesh> out;
  out.reserve(size_t(parts));
  for (int64_t i = 0; i < parts; ++i) {
    field();
    const uint32_t len = field();
    std::string rec(file.substr(pos, len));
    pos += len;
    c.process(reinterpret_cast<uint8_t*>(rec.data()), rec.size());
    out.push_back(readRecord(rec, size_t(i)));
  }
  return out;
}

}  // namespace tileview
