// A QR Code Model 2 encoder for the controller's address: byte mode, error-correction
// level M, versions 1 to 10, the smallest version that fits and the mask with the lowest
// penalty; drawn as an SVG.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov::pad {

struct qrCode {
  int n = 0;               // modules per side, 4 × version + 17
  std::vector<bool> mod;   // n × n, by row then column: true = dark
  std::vector<bool> fn;    // n × n: true = function module (skipped by masking and data)
  int ver = 0;             // 1 to 10
  int mask = 0;            // 0 to 7

  bool dark(int row, int col) const { return mod[size_t(row) * size_t(n) + size_t(col)]; }
  bool isFn(int row, int col) const { return fn[size_t(row) * size_t(n) + size_t(col)]; }
  // Sets a module and marks it as a function module.
  void set(int row, int col, bool d);
  void functionPatterns();
  void placeData(const std::vector<uint8_t>& codewords);
  void applyMask(int m);
  void drawFormat(int m);
  int penalty() const;
  qrCode copy() const { return *this; }
  // The symbol with a quiet zone of four modules, `scale` pixels per module.
  std::string svg(int scale) const;
};

// Encodes the text's bytes unchanged. Throws "too long for a QR code" past 213 bytes.
qrCode qrEncode(std::string_view text);
// The `count` error-correction codewords of one block.
std::vector<uint8_t> qrRS(const std::vector<uint8_t>& data, int count);
uint8_t qrMul(uint8_t a, uint8_t b);
bool qrMaskBit(int mask, int x, int y);  // x the column, y the row
int qrFormatBits(int mask);              // level M: the 15 bits as drawn

}  // namespace ov::pad
