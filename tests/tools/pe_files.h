// Windows program files made at test time: just enough of the DOS and PE headers for a
// loader's first look (machine and DLL flag), followed by any payload.
#pragma once
#include <cstdint>
#include <string>
namespace testpe {
struct Spec {
  uint16_t machine = 0x8664;   // x86-64; 0x014c is 32-bit x86
  bool dll = true;             // the DLL flag in the characteristics
  uint32_t peOffset = 0x80;    // where "PE\0\0" starts (the value at offset 60)
  std::string payload;         // appended after the headers, e.g. "OVATSVERSION=1.2.3;"
};
std::string make(const Spec& s);
inline std::string dll64(const std::string& payload = "") { return make({.payload = payload}); }
inline std::string dll32() { return make({.machine = 0x014c}); }
inline std::string exe64() { return make({.dll = false}); }
}  // namespace testpe
