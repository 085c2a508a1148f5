// Text scans sixteen bytes at a time: a scan that copies or skips plain bytes up to the
// next byte it must look at skips whole blocks of plain bytes first, then its own byte
// loop finds and handles the exact byte. Without SSE2 nothing is skipped and the byte
// loop does all the work, with the same result.
#pragma once
#include <cstddef>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
namespace ov {
#if defined(__SSE2__)
using ByteBlock = __m128i;
inline ByteBlock bytesEqual(ByteBlock x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); }
inline ByteBlock eitherOf(ByteBlock a, ByteBlock b) { return _mm_or_si128(a, b); }
// Bytes below 0x20 or from 0x80 (below 0x20 as signed bytes).
inline ByteBlock notPrintable(ByteBlock x) { return _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)); }
// Bytes from 0x80.
inline ByteBlock highBytes(ByteBlock x) { return _mm_cmplt_epi8(x, _mm_setzero_si128()); }
// Bytes below 0x20 other than tab, LF and CR.
inline ByteBlock badControls(ByteBlock x) {
  const ByteBlock low = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-1)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
  const ByteBlock ok = eitherOf(eitherOf(bytesEqual(x, '\t'), bytesEqual(x, '\n')), bytesEqual(x, '\r'));
  return _mm_andnot_si128(ok, low);
}
// The first index from `i` whose block marks it (`stops` gives the marks of a block),
// or where fewer than sixteen bytes are left.
template <class Stops>
size_t skipPlainBlocks(std::string_view s, size_t i, Stops stops) {
  while (i + 16 <= s.size()) {
    const ByteBlock x = _mm_loadu_si128(reinterpret_cast<const ByteBlock*>(s.data() + i));
    if (const unsigned m = unsigned(_mm_movemask_epi8(stops(x)))) return i + unsigned(__builtin_ctz(m));
    i += 16;
  }
  return i;
}
#define OV_SKIP_PLAIN(s, i, stops) ((i) = ::ov::skipPlainBlocks((s), (i), (stops)))
#else
#define OV_SKIP_PLAIN(s, i, stops) ((void)0)
#endif
}  // namespace ov
