/*
 * Turns text into a finished QR symbol and draws it as an SVG path. qrEncode drives the work: it
 * picks a version, packs the bytes into data codewords, adds Reed-Solomon codewords for each
 * block, interleaves them, then fills the module grid. The steps on the grid depend on their
 * order, because function modules must be marked before data is placed, and both placing and
 * masking skip what is marked. The eight masks are tried on copies and the winner is applied to
 * the original.
 */
#include "pad/qr.h"

#include <fmt/format.h>

#include <array>
#include <cstdlib>

#include "base/error.h"

namespace ov::pad {
namespace {

struct qrVer {
  int ec;                                    // error-correction codewords per block
  std::vector<std::pair<int, int>> groups;   // (blocks, data codewords per block)
  std::vector<int> align;                    // alignment-pattern centres
  int dataLen() const {
    int s = 0;
    for (auto [b, d] : groups) s += b * d;
    return s;
  }
};

// Level M of the error-correction block table, versions 1 to 10 (row 0 empty).
const std::array<qrVer, 11> kVersions = {{
    {0, {}, {}},
    {10, {{1, 16}}, {}},
    {16, {{1, 28}}, {6, 18}},
    {26, {{1, 44}}, {6, 22}},
    {18, {{2, 32}}, {6, 26}},
    {24, {{2, 43}}, {6, 30}},
    {16, {{4, 27}}, {6, 34}},
    {18, {{4, 31}}, {6, 22, 38}},
    {22, {{2, 38}, {2, 39}}, {6, 24, 42}},
    {22, {{3, 36}, {2, 37}}, {6, 26, 46}},
    {26, {{4, 43}, {1, 44}}, {6, 28, 50}},
}};

// GF(256) with the polynomial 0x11D and generator 2; the exponent table repeats so
// that a sum of two logarithms indexes it directly.
struct Field {
  // log[0] stays 0 and means nothing, since no power of 2 gives zero; qrMul handles zero before it
  // looks here.
  std::array<uint8_t, 512> exp{};
  std::array<int, 256> log{};
  Field() {
    int x = 1;
    // The powers of 2 run through all 255 nonzero values and then repeat, so the loop stops at 255
    // and exp[255] is 1 again.
    for (int i = 0; i < 255; i++) {
      exp[size_t(i)] = uint8_t(x);
      log[size_t(x)] = i;
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
    for (int i = 255; i < 512; i++) exp[size_t(i)] = exp[size_t(i - 255)];
  }
};
const Field kField;

// Data bits are appended most significant first.
struct Bits {
  std::vector<uint8_t> bytes;
  size_t len = 0;
  // Appends the low `count` bits of v and opens a new byte whenever len is a multiple of 8.
  // Putting 0100 in 4 bits and then 5 in 8 bits gives 0x40, 0x50.
  void put(uint32_t v, int count) {
    for (int i = count - 1; i >= 0; i--) {
      if (len % 8 == 0) bytes.push_back(0);
      if ((v >> i) & 1) bytes.back() |= uint8_t(0x80 >> (len % 8));
      len++;
    }
  }
};

}  // namespace

// Multiplies by adding logarithms. Each is at most 254, so the index is at most 508 and stays
// inside exp. For 2 × 128 the logarithms 1 and 7 give exp[8] = 0x1D.
uint8_t qrMul(uint8_t a, uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return kField.exp[size_t(kField.log[a] + kField.log[b])];
}

std::vector<uint8_t> qrRS(const std::vector<uint8_t>& data, int count) {
  // Generator: the product of (x − 2^i) for i = 0 … count − 1, highest term implied.
  std::vector<uint8_t> gen(size_t(count), 0);
  // Starts as the constant 1, lowest term last; count must be at least 1. With count 2 the rounds
  // give {1, 1} and then {3, 2}, which is x² + 3x + 2 with x² left out.
  gen[size_t(count - 1)] = 1;
  uint8_t root = 1;
  for (int i = 0; i < count; i++) {
    // j has to rise: gen[j + 1] must still hold its value from the previous round when it is
    // added.
    for (int j = 0; j < count; j++) {
      gen[size_t(j)] = qrMul(gen[size_t(j)], root);
      if (j + 1 < count) gen[size_t(j)] ^= gen[size_t(j + 1)];
    }
    root = qrMul(root, 2);
  }
  std::vector<uint8_t> rem(size_t(count), 0);
  for (uint8_t b : data) {
    // Long division, one data byte per step: f is the leading coefficient to cancel, the remainder
    // moves up one place, and f times the generator is added by XOR. rem keeps `count` entries.
    const uint8_t f = b ^ rem[0];
    rem.erase(rem.begin());
    rem.push_back(0);
    for (int j = 0; j < count; j++) rem[size_t(j)] ^= qrMul(gen[size_t(j)], f);
  }
  return rem;
}

// True means the module is flipped. Several rules treat x and y differently, so swapping the
// arguments would give another pattern.
bool qrMaskBit(int mask, int x, int y) {
  switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return x * y % 2 + x * y % 3 == 0;
    case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
    case 7: return ((x + y) % 2 + x * y % 3) % 2 == 0;
    default: return false;
  }
}

int qrFormatBits(int mask) {
  const int data = mask & 7;  // level M is 00
  int rem = data;
  // Division by the 11-bit polynomial 0x537: whenever bit 9 is about to move out, the XOR clears
  // it, so rem stays within 10 bits. Mask 1 leaves 0x137, making 0x537 with the data bit, and
  // 0x5125 after the final XOR.
  for (int i = 0; i < 10; i++) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  return ((data << 10) | (rem & 0x3FF)) ^ 0x5412;
}

void qrCode::set(int row, int col, bool d) {
  const size_t i = size_t(row) * size_t(n) + size_t(col);
  mod[i] = d;
  fn[i] = true;
}

void qrCode::functionPatterns() {
  for (auto [cr, cc] : {std::pair{3, 3}, std::pair{3, n - 4}, std::pair{n - 4, 3}})
    for (int dr = -4; dr <= 4; dr++)
      for (int dc = -4; dc <= 4; dc++) {
        const int r = cr + dr, c = cc + dc;
        // The 9 × 9 square includes the light separator ring at distance 4, which partly falls
        // outside the symbol; set does no bounds check of its own.
        if (r < 0 || r >= n || c < 0 || c >= n) continue;
        const int d = std::max(std::abs(dr), std::abs(dc));
        set(r, c, d != 2 && d != 4);
      }
  for (int i = 0; i < n; i++) {
    if (!isFn(6, i)) set(6, i, i % 2 == 0);
    if (!isFn(i, 6)) set(i, 6, i % 2 == 0);
  }
  const auto& al = kVersions[size_t(ver)].align;
  for (int r : al)
    for (int c : al) {
      // These three centres lie on the finders. Other patterns may cross the timing lines, and
      // there their modules agree, as every centre coordinate is even.
      if ((r == 6 && c == 6) || (r == 6 && c == n - 7) || (r == n - 7 && c == 6)) continue;
      for (int dr = -2; dr <= 2; dr++)
        for (int dc = -2; dc <= 2; dc++) set(r + dr, c + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
    }
  // The format areas are only reserved: (6, 8) and (8, 6) keep their timing modules.
  auto reserve = [&](int r, int c) { fn[size_t(r) * size_t(n) + size_t(c)] = true; };
  // Marks the modules without giving them a value, so that placeData leaves them free for
  // drawFormat, which fills them once a mask is known.
  for (int i = 0; i <= 8; i++) {
    reserve(8, i);
    reserve(i, 8);
  }
  for (int i = 0; i < 8; i++) {
    reserve(8, n - 1 - i);
    reserve(n - 1 - i, 8);
  }
  set(n - 8, 8, true);
  // From version 7 the symbol also carries its version: 6 bits plus a 12-bit remainder, drawn
  // twice as mirrored blocks. In version 7 (n = 45) bit 0 goes to row 0, column 34, and to row 34,
  // column 0.
  if (ver >= 7) {
    int rem = ver;
    for (int i = 0; i < 12; i++) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
    const int bits = (ver << 12) | (rem & 0xFFF);
    for (int i = 0; i < 18; i++) {
      const bool d = (bits >> i) & 1;
      set(i / 3, n - 11 + i % 3, d);
      set(n - 11 + i % 3, i / 3, d);
    }
  }
}

void qrCode::placeData(const std::vector<uint8_t>& codewords) {
  const size_t total = codewords.size() * 8;
  size_t k = 0;
  for (int right = n - 1; right >= 1; right -= 2) {
    // Column 6 is the vertical timing line, so the pairs go 8-7, then 5-4.
    if (right == 6) right = 5;
    // n − 1 is a multiple of 4, so the first pair runs upwards and the direction alternates from
    // there, also across the skipped column.
    const bool up = ((right + 1) & 2) == 0;
    for (int v = 0; v < n; v++) {
      const int row = up ? n - 1 - v : v;
      for (int j = 0; j < 2; j++) {
        const int col = right - j;
        // Modules left after the last bit stay light but are not function modules, so masking
        // still flips them. Version 2 has 359 free modules for 352 bits.
        if (isFn(row, col) || k >= total) continue;
        mod[size_t(row) * size_t(n) + size_t(col)] = (codewords[k / 8] >> (7 - k % 8)) & 1;
        k++;
      }
    }
  }
}

void qrCode::applyMask(int m) {
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) {
      const size_t i = size_t(r) * size_t(n) + size_t(c);
      // Flipping is its own inverse: a second call with the same mask restores the data.
      if (!fn[i] && qrMaskBit(m, c, r)) mod[i] = !mod[i];
    }
}

void qrCode::drawFormat(int m) {
  const int bits = qrFormatBits(m);
  auto bit = [&](int i) { return ((bits >> i) & 1) != 0; };
  // The first copy goes round the top-left finder and steps over row 6 and column 6, where the
  // timing modules are.
  for (int i = 0; i <= 5; i++) set(i, 8, bit(i));
  set(7, 8, bit(6));
  set(8, 8, bit(7));
  set(8, 7, bit(8));
  for (int i = 9; i < 15; i++) set(8, 14 - i, bit(i));
  for (int i = 0; i < 8; i++) set(8, n - 1 - i, bit(i));
  for (int i = 8; i < 15; i++) set(n - 15 + i, 8, bit(i));
  set(n - 8, 8, true);
}

int qrCode::penalty() const {
  int p = 0;
  // Runs of five or more in every row and column, and finder look-alikes.
  static constexpr bool kFinder[11] = {1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0};
  std::vector<uint8_t> cells(size_t(n) * size_t(n));  // bytes: read far faster than the bit vector
  for (size_t i = 0; i < cells.size(); i++) cells[i] = mod[i];
  std::vector<uint8_t> at(static_cast<size_t>(n));
  for (int line = 0; line < 2; line++)
    for (int a = 0; a < n; a++) {
      for (int b = 0; b < n; b++) at[size_t(b)] = line == 0 ? cells[size_t(a) * size_t(n) + size_t(b)] : cells[size_t(b) * size_t(n) + size_t(a)];
      int run = 1;
      // Goes one past the end so that a run touching the edge is counted too. A run of 5 costs 3,
      // a run of 6 costs 4.
      for (int b = 1; b <= n; b++) {
        if (b < n && at[size_t(b)] == at[size_t(b - 1)]) {
          run++;
          continue;
        }
        if (run >= 5) p += run - 2;
        run = 1;
      }
      for (int b = 0; b + 11 <= n; b++) {
        bool fwd = true, rev = true;
        for (int k = 0; k < 11 && (fwd || rev); k++) {
          fwd = fwd && at[size_t(b + k)] == kFinder[k];
          rev = rev && at[size_t(b + k)] == kFinder[10 - k];
        }
        p += 40 * (int(fwd) + int(rev));
      }
    }
  auto cell = [&](int r, int c) { return cells[size_t(r) * size_t(n) + size_t(c)]; };
  for (int r = 0; r + 1 < n; r++)
    for (int c = 0; c + 1 < n; c++) {
      const uint8_t d = cell(r, c);
      if (cell(r, c + 1) == d && cell(r + 1, c) == d && cell(r + 1, c + 1) == d) p += 3;
    }
  int d = 0;
  for (uint8_t m : cells) d += m;
  const int t = n * n;
  // Ten points for each full 5 % that the dark share is away from half; at 60 % dark the quotient
  // is 2, which costs 20.
  p += 10 * (std::abs(20 * d - 10 * t) / t);
  return p;
}

std::string qrCode::svg(int scale) const {
  const int b = n + 8;
  std::string out = fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {0} {0}" width="{1}" height="{1}" shape-rendering="crispEdges">)"
      R"(<rect width="{0}" height="{0}" fill="#fff"/><path fill="#000" d=")",
      b, scale * b);
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++)
      if (dark(r, c)) fmt::format_to(std::back_inserter(out), "M{} {}h1v1h-1z", c + 4, r + 4);
  out += R"("/></svg>)";
  return out;
}

qrCode qrEncode(std::string_view text) {
  int ver = 0;
  for (int v = 1; v <= 10 && ver == 0; v++) {
    const size_t c = v <= 9 ? 8 : 16;
    // Mode, length field and text must fit together. 180 bytes need 1452 of version 9's 1456 bits;
    // 181 need 1460 and move to version 10, whose length field is 16 bits.
    if (4 + c + 8 * text.size() <= size_t(8 * kVersions[size_t(v)].dataLen())) ver = v;
  }
  if (ver == 0) throw Error("too long for a QR code");
  const qrVer& vt = kVersions[size_t(ver)];
  const size_t cap = size_t(vt.dataLen()) * 8;

  Bits bits;
  bits.put(0b0100, 4);
  bits.put(uint32_t(text.size()), ver <= 9 ? 8 : 16);
  for (unsigned char ch : text) bits.put(ch, 8);
  bits.put(0, int(std::min<size_t>(4, cap - bits.len)));
  if (bits.len % 8) bits.put(0, int(8 - bits.len % 8));
  for (uint8_t pad = 0xEC; bits.bytes.size() < size_t(vt.dataLen()); pad ^= 0xEC ^ 0x11) bits.bytes.push_back(pad);

  std::vector<std::vector<uint8_t>> data, ecc;
  size_t at = 0;
  for (auto [blocks, len] : vt.groups)
    for (int i = 0; i < blocks; i++) {
      data.emplace_back(bits.bytes.begin() + long(at), bits.bytes.begin() + long(at + size_t(len)));
      ecc.push_back(qrRS(data.back(), vt.ec));
      at += size_t(len);
    }
  std::vector<uint8_t> seq;
  // Takes one codeword from each block in turn, and shorter blocks drop out first. In version 8
  // the 39th round takes from the last two blocks only.
  for (size_t i = 0;; i++) {
    bool any = false;
    for (const auto& blk : data)
      if (i < blk.size()) seq.push_back(blk[i]), any = true;
    if (!any) break;
  }
  for (int i = 0; i < vt.ec; i++)
    for (const auto& blk : ecc) seq.push_back(blk[size_t(i)]);

  qrCode q;
  q.ver = ver;
  q.n = 4 * ver + 17;
  q.mod.assign(size_t(q.n) * size_t(q.n), false);
  q.fn = q.mod;
  q.functionPatterns();
  q.placeData(seq);
  int best = -1, bestP = 0;
  for (int m = 0; m < 8; m++) {
    qrCode t = q.copy();
    t.applyMask(m);
    // The format modules differ by mask and count in the penalty, so they are drawn before
    // scoring.
    t.drawFormat(m);
    const int p = t.penalty();
    // The strict comparison keeps the lower mask number on a tie.
    if (best < 0 || p < bestP) best = m, bestP = p;
  }
  q.applyMask(best);
  q.drawFormat(best);
  q.mask = best;
  return q;
}

}  // namespace ov::pad
