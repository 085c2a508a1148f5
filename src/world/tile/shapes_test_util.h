// Test helpers for shapes files: an independent key stream (libsodium's Salsa20
// core) and a reader that unscrambles a whole file into its records.
#pragma once
#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

#include "world/tile/kit/shapes_file.h"

namespace ov::tile::testutil {

// One key block of table entry e at counter n, through libsodium.
inline void sodiumBlock(const std::array<uint32_t, 16>& e, uint64_t n, uint8_t out[64]) {
  auto put = [](uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); };
  uint8_t in[16], k[32], c[16];
  put(in, e[6]);
  put(in + 4, e[7]);
  put(in + 8, uint32_t(n));
  put(in + 12, uint32_t(n >> 32));
  for (int i = 0; i < 4; ++i) put(k + 4 * i, e[1 + i]), put(k + 16 + 4 * i, e[11 + i]);
  put(c, e[0]);
  put(c + 4, e[5]);
  put(c + 8, e[10]);
  put(c + 12, e[15]);
  crypto_core_salsa20(out, in, k, c);
}

struct Unscrambled {
  uint8_t seed = 0;
  int32_t parts = 0;
  std::vector<int32_t> ones;
  std::vector<std::string> records;
};

// Walks a well-formed file, unscrambling every piece with the independent stream.
inline Unscrambled unscramble(const std::string& f) {
  Unscrambled u;
  u.seed = uint8_t(f.at(2));
  const auto& entry = (*shapesKeyTable())[u.seed];
  uint64_t ctr = 0;
  size_t pos = 4;
  auto piece = [&](size_t n) {
    std::string out = f.substr(pos, n);
    if (out.size() != n) throw std::runtime_error("cut");
    for (size_t off = 0; off < n; off += 64) {
      uint8_t ks[64];
      sodiumBlock(entry, ctr++, ks);
      for (size_t i = 0; i < 64 && off + i < n; ++i) out[off + i] = char(uint8_t(out[off + i]) ^ ks[i]);
    }
    pos += n;
    return out;
  };
  auto i32 = [&] {
    std::string b = piece(4);
    int32_t v;
    std::memcpy(&v, b.data(), 4);
    return v;
  };
  u.parts = i32();
  for (int32_t i = 0; i < u.parts; ++i) {
    u.ones.push_back(i32());
    int32_t len = i32();
    u.records.push_back(piece(size_t(len)));
  }
  if (pos != f.size()) throw std::runtime_error("left over");
  return u;
}

inline uint32_t u32at(const std::string& r, size_t off) {
  uint32_t v;
  std::memcpy(&v, r.data() + off, 4);
  return v;
}
inline float f32at(const std::string& r, size_t off) {
  float v;
  std::memcpy(&v, r.data() + off, 4);
  return v;
}

}  // namespace ov::tile::testutil
