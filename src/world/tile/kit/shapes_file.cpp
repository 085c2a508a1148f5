#include "world/tile/kit/shapes_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <set>

#include <fmt/format.h>

#include "base/error.h"
#include "world/tile/kit/collision.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/work_pool.h"
#include "world/tile/kit/tile_files.h"

namespace ov::tile {
namespace {

// --- key table -------------------------------------------------------------

struct KeyState {
  std::mutex mu;
  fs::path file;
  std::shared_ptr<const ShapesKeyTable> table;
  bool standIn = false;
  bool warned = false;
  std::function<void(std::string_view)> log;
};

KeyState& keys() {
  static KeyState k;
  return k;
}

// A fixed table for builds without the game's own: deterministic, so output
// stays byte-identical, but the game cannot read files scrambled with it.
std::shared_ptr<const ShapesKeyTable> standInTable() {
  auto t = std::make_shared<ShapesKeyTable>();
  uint64_t s = 0x4f56434c53484b59ull;
  for (auto& e : *t)
    for (auto& w : e) {
      s += 0x9e3779b97f4a7c15ull;  // splitmix64
      uint64_t z = s;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      w = uint32_t((z ^ (z >> 31)) >> 16);
    }
  return t;
}

std::shared_ptr<const ShapesKeyTable> loadTable(const fs::path& p) {
  if (p.empty()) return nullptr;
  std::ifstream f(p, std::ios::binary);
  if (!f) return nullptr;
  std::string b((std::istreambuf_iterator<char>(f)), {});
  if (b.size() != kShapesKeyBytes) return nullptr;
  auto t = std::make_shared<ShapesKeyTable>();
  const auto* u = reinterpret_cast<const uint8_t*>(b.data());
  for (size_t i = 0; i < 256; ++i)
    for (size_t j = 0; j < 16; ++j) {
      const uint8_t* q = u + (i * 16 + j) * 4;
      (*t)[i][j] = uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16) | (uint32_t(q[3]) << 24);
    }
  return t;
}

// --- record building ---------------------------------------------------------

// Writes little-endian fields into [p, end) of the record of mesh `name` that starts at
// `start`; a field that would pass `end` throws (the record was sized from other contents).
struct Buf {
  const std::string& name;
  char* start;
  char* p;
  char* end;
  void room(size_t n) const {
    if (size_t(end - p) < n) throw Error(fmt::format("mesh {}: record size changed while writing", name));
  }
  void put32(uint32_t v) {
    const char c[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    std::memcpy(p, c, 4);
    p += 4;
  }
  void put16(uint16_t v) {
    const char c[2] = {char(v), char(v >> 8)};
    std::memcpy(p, c, 2);
    p += 2;
  }
  static uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
  }
  void u32(uint32_t v) {
    room(4);
    put32(v);
  }
  void u16(uint16_t v) {
    room(2);
    put16(v);
  }
  void f32(float f) { u32(bits(f)); }
  // A whole array of float tuples, its room checked once.
  template <size_t K>
  void f32s(const std::vector<std::array<float, K>>& v) {
    room(v.size() * K * 4);
    for (const auto& a : v)
      for (float f : a) put32(bits(f));
  }
  void bytes(std::string_view s) {
    room(s.size());
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void pad() {
    while ((p - start) % 4) {
      room(1);
      *p++ = '\0';
    }
  }
};

// The size of a mesh's record, known before it is built.
size_t shapeRecordSize(const wsMesh& m, size_t collisionBytes) {
  const auto pad4 = [](size_t v) { return (v + 3) / 4 * 4; };
  const size_t ni = m.Idx.size(), nv = m.P.size();
  size_t n = pad4(4 + m.Name.size());
  n += 4 + 16 + 4 * 9 + 4 + 2;  // id, sphere, counts and flags, scale, spare
  n = pad4(n);
  n = pad4(n + ni * (nv > 65536 ? 4 : 2));
  n += nv * 12 + m.N.size() * 12 + (m.Tan ? nv * 16 : 0) + m.UV.size() * 8;
  return n + (collisionBytes ? 12 + collisionBytes : 4);
}

inline uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// --- check cache ---------------------------------------------------------------

struct CheckCache {
  std::mutex mu;
  std::map<std::string, wsCheckKey> m;
};

CheckCache& cache() {
  static CheckCache c;
  return c;
}

int32_t readField(const ShapesReader& read, wsCipher& c, int64_t& pos, int64_t size) {
  if (pos + 4 > size) throw Error("shapes file cut short");
  uint8_t b[4];
  read(uint64_t(pos), b, 4);
  pos += 4;
  c.process(b, 4);
  uint32_t v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return int32_t(v);
}

// Runs body(i) for i in [0, n) on the tile workers, started in the order given (all of
// [0, n) once) or else in file order; a failure is reported as the first failing mesh in
// file order, whichever worker met it first.
void shapesEach(size_t n, int helpers, const std::function<void(size_t)>& body,
                const std::vector<size_t>* order = nullptr) {
  std::vector<std::exception_ptr> errs(n);
  wtPoolRun(int(n), helpers, [&](int k) {
    const size_t i = order ? (*order)[size_t(k)] : size_t(k);
    try {
      body(i);
    } catch (...) {
      errs[i] = std::current_exception();
    }
  });
  for (auto& e : errs)
    if (e) std::rethrow_exception(e);
}

}  // namespace

void setShapesKeyFile(const fs::path& p) {
  auto& k = keys();
  std::scoped_lock lk(k.mu);
  k.file = p;
  k.table.reset();
  k.warned = false;
}

void setShapesLog(std::function<void(std::string_view)> log) {
  auto& k = keys();
  std::scoped_lock lk(k.mu);
  k.log = std::move(log);
}

std::shared_ptr<const ShapesKeyTable> shapesKeyTable() {
  auto& k = keys();
  std::scoped_lock lk(k.mu);
  if (k.table) return k.table;
  k.table = loadTable(k.file);
  k.standIn = !k.table;
  if (k.standIn) {
    k.table = standInTable();
    if (!k.warned) {
      k.warned = true;
      std::string line = fmt::format(
          "shapes key table {} missing or not {} bytes: using a stand-in; World tiles written now will not load in the game",
          k.file.empty() ? std::string("(not set)") : k.file.string(), kShapesKeyBytes);
      // The log callback must not call back into this unit (the lock is held).
      if (k.log)
        k.log(line);
      else
        std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  return k.table;
}

bool shapesKeyIsStandIn() {
  shapesKeyTable();
  auto& k = keys();
  std::scoped_lock lk(k.mu);
  return k.standIn;
}

std::optional<fs::path> shapesKeyMissing() {
  auto& k = keys();
  std::scoped_lock lk(k.mu);
  if (k.table) return k.standIn ? std::optional<fs::path>(k.file) : std::nullopt;
  std::error_code ec;
  const bool good = !k.file.empty() && fs::is_regular_file(k.file, ec) && fs::file_size(k.file, ec) == kShapesKeyBytes && !ec;
  return good ? std::nullopt : std::optional<fs::path>(k.file);
}

void wsQ1(std::array<uint32_t, 16>& x, int a, int b, int c, int d) {
  x[b] ^= rotl(x[a] + x[d], 7);
  x[c] ^= rotl(x[b] + x[a], 9);
  x[d] ^= rotl(x[c] + x[b], 13);
  x[a] ^= rotl(x[d] + x[c], 18);
}

void wsQ2(std::array<uint32_t, 16>& x, int d, int a, int b, int c) { wsQ1(x, a, b, c, d); }

void wsCipher::keyBlock(uint8_t out[64]) {
  std::array<uint32_t, 16> in = state;
  in[8] = uint32_t(counter);
  in[9] = uint32_t(counter >> 32);
  std::array<uint32_t, 16> x = in;
  for (int i = 0; i < 10; ++i) {
    wsQ1(x, 0, 4, 8, 12);
    wsQ1(x, 5, 9, 13, 1);
    wsQ1(x, 10, 14, 2, 6);
    wsQ1(x, 15, 3, 7, 11);
    wsQ2(x, 3, 0, 1, 2);  // row round (0,1,2,3)
    wsQ2(x, 4, 5, 6, 7);  // (5,6,7,4)
    wsQ2(x, 9, 10, 11, 8);  // (10,11,8,9)
    wsQ2(x, 14, 15, 12, 13);  // (15,12,13,14)
  }
  for (int i = 0; i < 16; ++i) {
    uint32_t v = x[size_t(i)] + in[size_t(i)];
    out[4 * i] = uint8_t(v);
    out[4 * i + 1] = uint8_t(v >> 8);
    out[4 * i + 2] = uint8_t(v >> 16);
    out[4 * i + 3] = uint8_t(v >> 24);
  }
  ++counter;
}

namespace {
// Four words side by side, one per key block: the rounds of four blocks run as one.
using wsV4 = uint32_t __attribute__((vector_size(16)));
inline wsV4 rotl4(wsV4 v, int n) { return (v << n) | (v >> (32 - n)); }
inline void wsQ4(wsV4* x, int a, int b, int c, int d) {
  x[b] ^= rotl4(x[a] + x[d], 7);
  x[c] ^= rotl4(x[b] + x[a], 9);
  x[d] ^= rotl4(x[c] + x[b], 13);
  x[a] ^= rotl4(x[d] + x[c], 18);
}
}  // namespace

void wsCipher::keyBlocks4(uint8_t out[256]) {
  wsV4 in[16], x[16];
  for (size_t i = 0; i < 16; ++i) in[i] = wsV4{state[i], state[i], state[i], state[i]};
  for (int l = 0; l < 4; ++l) {
    const uint64_t c = counter + uint64_t(l);
    in[8][l] = uint32_t(c);
    in[9][l] = uint32_t(c >> 32);
  }
  for (int i = 0; i < 16; ++i) x[i] = in[i];
  for (int i = 0; i < 10; ++i) {  // the same column and row rounds as keyBlock
    wsQ4(x, 0, 4, 8, 12);
    wsQ4(x, 5, 9, 13, 1);
    wsQ4(x, 10, 14, 2, 6);
    wsQ4(x, 15, 3, 7, 11);
    wsQ4(x, 0, 1, 2, 3);
    wsQ4(x, 5, 6, 7, 4);
    wsQ4(x, 10, 11, 8, 9);
    wsQ4(x, 15, 12, 13, 14);
  }
  for (int i = 0; i < 16; ++i) {
    const wsV4 v = x[i] + in[i];
    for (int l = 0; l < 4; ++l) {
      uint8_t* o = out + 64 * l + 4 * i;
      o[0] = uint8_t(v[l]), o[1] = uint8_t(v[l] >> 8), o[2] = uint8_t(v[l] >> 16), o[3] = uint8_t(v[l] >> 24);
    }
  }
  counter += 4;
}

void wsCipher::process(uint8_t* data, size_t n) {
  uint8_t ks4[256];
  size_t off = 0;
  for (; n - off >= 256; off += 256) {
    keyBlocks4(ks4);
    for (size_t i = 0; i < 256; ++i) data[off + i] ^= ks4[i];
  }
  uint8_t ks[64];
  for (; off < n; off += 64) {
    keyBlock(ks);
    size_t m = std::min<size_t>(64, n - off);
    for (size_t i = 0; i < m; ++i) data[off + i] ^= ks[i];
  }
}

std::string wsCipher::process(std::string_view in) {
  std::string out(in);
  process(reinterpret_cast<uint8_t*>(out.data()), out.size());
  return out;
}

std::string wsMesh::shapeBytes() {
  const std::string col = checkedCollision();
  std::string out;
  out.reserve(shapeRecordSize(*this, col.size()));
  appendShapeBytes(out, col);
  return out;
}

std::string wsMesh::checkedCollision() {
  checkMesh(*this);
  if (ID < 1 || ID > int64_t(UINT32_MAX)) throw Error(fmt::format("mesh {}: shape id {} out of range", Name, ID));
  if (Name.size() > UINT32_MAX || Idx.size() > UINT32_MAX || P.size() > UINT32_MAX)
    throw Error(fmt::format("mesh {}: too large for a shapes record", Name));
  std::optional<std::string> col;
  if (Solid) col = wsSolidTM(*this);
  if (col && col->size() > UINT32_MAX) throw Error(fmt::format("mesh {}: collision block too large", Name));
  return col ? std::move(*col) : std::string();
}

namespace {
// The record of m into the `size` bytes at dst (shapeRecordSize of m and its collision block).
void writeRecord(const wsMesh& m, char* dst, size_t size, const std::string& col) {
  const uint32_t nv = uint32_t(m.P.size()), ni = uint32_t(m.Idx.size());
  const bool wide = nv > 65536;
  Buf b{m.Name, dst, dst, dst + size};
  b.u32(uint32_t(m.Name.size()));
  b.bytes(m.Name);
  b.pad();
  b.u32(uint32_t(m.ID));
  for (float f : m.bounds()) b.f32(f);
  b.u32(ni);
  b.u32(1);
  b.u32(nv);
  b.u32(m.Tan ? 0x83 : 3);
  b.u32(0);
  b.u32(0);
  b.u32(nv);
  b.u32(0);
  b.u32(ni);
  b.f32(1.0f);
  b.u16(0);
  b.pad();
  b.room(size_t(ni) * (wide ? 4 : 2));
  if (wide)
    for (uint32_t i : m.Idx) b.put32(i);
  else
    for (uint32_t i : m.Idx) b.put16(uint16_t(i & 0xffff));  // below 65536 after checkMesh
  b.pad();
  b.f32s(m.P);
  b.f32s(m.N);
  if (m.Tan) b.f32s(wsTangents(m));
  b.f32s(m.UV);
  if (!col.empty()) {
    b.u32(1);
    b.u32(1);
    b.u32(uint32_t(col.size()));
    b.bytes(col);
  } else {
    b.u32(0);
  }
  if (b.p != b.end) b.room(size + 1);  // short of its size: the same refusal
}
}  // namespace

void wsMesh::appendShapeBytes(std::string& out, const std::string& col) {
  const size_t at = out.size(), size = shapeRecordSize(*this, col.size());
  out.resize(at + size);
  writeRecord(*this, out.data() + at, size, col);
}

namespace {
// A shapes file ready to be written: every mesh checked, its collision block made and
// its record placed. The cipher runs in counter mode and starts a fresh key block for
// every field and every record, so each record's place and first block follow from
// the sizes before it, and the records are built and scrambled side by side.
struct ShapesPlan {
  const std::vector<std::shared_ptr<wsMesh>>& meshes;
  uint8_t seed = 1;
  std::vector<std::string> cols;
  std::vector<size_t> recs, at;
  std::vector<uint64_t> blocks;
  std::vector<size_t> order;  // the largest work first
  size_t size = 8;
  int helpers = 0;

  ShapesPlan(const std::vector<std::shared_ptr<wsMesh>>& ms, uint8_t sd);
  // Writes all `size` bytes of the file at out; the same bytes however often it runs.
  void fill(char* out) const;
};

ShapesPlan::ShapesPlan(const std::vector<std::shared_ptr<wsMesh>>& ms, uint8_t sd) : meshes(ms), seed(sd ? sd : 1) {
  if (meshes.size() > 100000) throw Error("shapes file: too many meshes");
  std::set<int64_t> ids;
  for (auto& m : meshes) {
    if (!m) throw Error("shapes file: missing mesh");
    if (!ids.insert(m->ID).second) throw Error(fmt::format("shapes file: shape id {} used twice", m->ID));
  }
  const size_t n = meshes.size();
  helpers = std::max(0, std::min(wtWorkers(), int(std::min<size_t>(n, 64))) - 1);
  cols.resize(n);
  recs.resize(n);
  // The collision blocks are made the largest first, so that no large one is left to
  // start last.
  order.resize(n);
  std::iota(order.begin(), order.end(), size_t(0));
  auto work = [&](size_t i) {
    const wsMesh& m = *meshes[i];
    return m.Solid ? (m.ColSimple && m.col ? m.col->Idx.size() : m.Idx.size()) : 0;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return work(a) > work(b); });
  shapesEach(
      n, helpers,
      [&](size_t i) {
        cols[i] = meshes[i]->checkedCollision();
        recs[i] = shapeRecordSize(*meshes[i], cols[i].size());
      },
      &order);
  at.resize(n);
  blocks.resize(n);
  uint64_t counter = 1;  // the part count's block
  for (size_t i = 0; i < n; ++i) {
    if (recs[i] > uint32_t(INT32_MAX)) throw Error(fmt::format("mesh {}: record too large", meshes[i]->Name));
    at[i] = size;
    blocks[i] = counter;
    size += 8 + recs[i];
    counter += 2 + (recs[i] + 63) / 64;
  }
  // The records are written the largest first, for the same reason.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return recs[a] > recs[b]; });
}

void ShapesPlan::fill(char* out) const {
  auto table = shapesKeyTable();
  const auto& key = (*table)[seed];
  auto put = [&](size_t pos, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::memcpy(out + pos, b, 4);
  };
  auto scramble = [&](uint64_t first, size_t pos, size_t len) {
    wsCipher c(key);
    c.counter = first;
    c.process(reinterpret_cast<uint8_t*>(out + pos), len);
  };
  out[0] = char(0x0A);
  out[1] = 0;
  out[2] = char(seed);
  out[3] = 0;
  put(4, uint32_t(meshes.size()));
  scramble(0, 4, 4);
  // Each record is scrambled right after it is written, while its bytes are still in
  // the cache; no record is large beside the whole file, so one worker takes it whole.
  shapesEach(
      meshes.size(), helpers,
      [&](size_t i) {
        const size_t head = at[i];
        writeRecord(*meshes[i], out + head + 8, recs[i], cols[i]);
        put(head, 1);
        put(head + 4, uint32_t(recs[i]));
        scramble(blocks[i], head, 4);
        scramble(blocks[i] + 1, head + 4, 4);
        scramble(blocks[i] + 2, head + 8, recs[i]);
      },
      &order);
}
}  // namespace

std::string writeI3DShapesBytes(const std::vector<std::shared_ptr<wsMesh>>& meshes, uint8_t seed) {
  const ShapesPlan plan(meshes, seed);
  std::string out(plan.size, '\0');
  plan.fill(out.data());
  return out;
}

void writeI3DShapesFile(const fs::path& p, const std::vector<std::shared_ptr<wsMesh>>& meshes, uint8_t seed) {
  const ShapesPlan plan(meshes, seed);
  wtWriteFileFilled(p, plan.size, [&](char* out) { plan.fill(out); });
}

int64_t wsShapesWalk(const ShapesReader& read, int64_t size) {
  if (size < 8) throw Error("shapes file too short");
  uint8_t h[4];
  read(0, h, 4);
  uint8_t seed = h[0] < 4 ? h[1] : h[2];
  auto table = shapesKeyTable();
  wsCipher c((*table)[seed]);
  int64_t pos = 4;
  int32_t parts = readField(read, c, pos, size);
  if (parts < 1 || parts > 100000) throw Error("shapes file: bad part count");
  for (int32_t i = 0; i < parts; ++i) {
    readField(read, c, pos, size);  // always 1; not checked
    int32_t len = readField(read, c, pos, size);
    if (len <= 0 || pos + len > size) throw Error("shapes file cut short");
    pos += len;
    c.counter += (uint64_t(len) + 63) / 64;  // skip the record's key blocks unread
  }
  if (pos != size) throw Error("shapes file: bytes left over");
  return parts;
}

int64_t wsShapesFileParts(const fs::path& p) {
  TileStat st = wtStatRetry(p);
  const std::string key = p.string();
  auto& cc = cache();
  {
    std::scoped_lock lk(cc.mu);
    auto it = cc.m.find(key);
    if (it != cc.m.end() && it->second.size == st.Size && it->second.mtime == st.MtimeNs) return it->second.parts;
  }
  auto f = wtOpenRetry(p);
  int64_t parts = wsShapesWalk([&](uint64_t off, void* buf, size_t n) { f->readAt(off, buf, n); }, st.Size);
  f.reset();
  std::scoped_lock lk(cc.mu);
  cc.m[key] = wsCheckKey{st.Size, st.MtimeNs, parts};
  return parts;
}

void wsShapesForget(const fs::path& p) {
  auto& cc = cache();
  std::scoped_lock lk(cc.mu);
  cc.m.erase(p.string());
}

}  // namespace ov::tile
