// The tile viewer's shapes reader on any bytes: an ov::Error, or meshes whose lists agree
// and whose indices stay within their vertices; what it reads, written again by the
// program's shapes writer, reads back the same.
// Input: a first byte, then either a whole shapes file (odd first byte) or the plain
// records, each behind a 4-byte little-endian length, which are framed and scrambled
// here the way the program writes them (even first byte: the record parser is reached).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "fuzz_check.h"
#include "shapes_reader.h"
#include "world/tile/kit/shapes_file.h"

namespace {
using namespace ov;
using fuzz::check;

std::string framed(std::string_view in, uint8_t seed) {
  tile::wsCipher c((*tile::shapesKeyTable())[seed]);
  std::vector<std::string_view> recs;
  while (in.size() >= 4 && recs.size() < 64) {
    uint32_t n;
    std::memcpy(&n, in.data(), 4);
    in.remove_prefix(4);
    n = uint32_t(std::min<size_t>(n, in.size()));
    recs.push_back(in.substr(0, n));
    in.remove_prefix(n);
  }
  std::string out{char(0x0A), char(0), char(seed), char(0)};
  auto field = [&](uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    c.process(b, 4);
    out.append(reinterpret_cast<const char*>(b), 4);
  };
  field(uint32_t(recs.size()));
  for (auto r : recs) {
    field(1);
    field(uint32_t(r.size()));
    std::string s(r);
    c.process(reinterpret_cast<uint8_t*>(s.data()), s.size());
    out += s;
  }
  return out;
}

bool same(const tileview::ShapeMesh& a, const tileview::ShapeMesh& b) {
  return a.name == b.name && a.id == b.id && a.P == b.P && a.N == b.N && a.UV == b.UV && a.Idx == b.Idx;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tile::setShapesLog([](std::string_view) {});  // the stand-in table's note, once
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view rest = fuzz::asText(data + 1, size - 1);
  const std::string file = data[0] & 1 ? std::string(rest) : framed(rest, uint8_t(data[0] | 2));
  std::vector<tileview::ShapeMesh> got;
  try {
    got = tileview::readShapes(file);
  } catch (const Error&) {
    return 0;
  }
  std::vector<std::shared_ptr<tile::wsMesh>> meshes;
  std::set<int64_t> ids;
  bool writable = true;
  for (const auto& m : got) {
    check(m.P.size() == m.N.size() && m.P.size() == m.UV.size(), "vertex lists agree");
    check(m.Idx.size() % 3 == 0, "whole triangles");
    for (uint32_t i : m.Idx) check(i < m.P.size(), "indices within the vertices");
    for (const auto& p : m.P) check(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]), "finite");
    auto w = std::make_shared<tile::wsMesh>(m.name, m.id);
    w->P = m.P, w->N = m.N, w->UV = m.UV, w->Idx = m.Idx;
    writable = writable && m.id >= 1 && ids.insert(m.id).second && !m.P.empty();
    meshes.push_back(w);
  }
  if (!writable || meshes.empty()) return 0;  // the reader takes what the writer refuses
  std::string again;
  try {
    again = tile::writeI3DShapesBytes(meshes, uint8_t(file[2]));
  } catch (const Error&) {
    return 0;
  }
  std::vector<tileview::ShapeMesh> back;
  try {
    back = tileview::readShapes(again);
  } catch (const Error& e) {
    fuzz::fail("the writer's file does not read back", e.what());
  }
  check(back.size() == got.size(), "as many meshes read back");
  for (size_t i = 0; i < got.size(); ++i) check(same(back[i], got[i]), "meshes read back the same");
  return 0;
}
