// The tests' sheet memo reader on any bytes: nothing, or files the writer gives back as
// exactly the bytes read (one way to write each memo, so none is read two ways).
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "world/tile/kit/sheet_memo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = ov::fuzz::asText(data, size);
  const auto files = ov::tile::wtMemoRead(bytes);
  if (files) ov::fuzz::checkEq(ov::tile::wtMemoBytes(*files), bytes, "a memo read writes back as its bytes");
  return 0;
}
