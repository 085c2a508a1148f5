#include "pe_files.h"
namespace testpe {
namespace {
void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xff);
  b[at + 1] = char(v >> 8);
}
void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
}
}  // namespace

std::string make(const Spec& s) {
  // DOS header, then the PE signature and the file header (20 bytes) and a little of the
  // optional header, so the file is longer than the header checks read.
  std::string b(size_t(s.peOffset) + 24 + 240, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, 60, s.peOffset);
  b.replace(s.peOffset, 4, std::string("PE\0\0", 4));
  put16(b, s.peOffset + 4, s.machine);
  put16(b, s.peOffset + 6, 1);                                 // sections
  put16(b, s.peOffset + 20, 240);                              // optional header size
  put16(b, s.peOffset + 22, uint16_t(0x0022 | (s.dll ? 0x2000 : 0)));  // executable, large addresses
  put16(b, s.peOffset + 24, s.machine == 0x8664 ? 0x20b : 0x10b);
  return b + s.payload;
}
}  // namespace testpe
