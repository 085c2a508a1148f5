// The sheet memo reader on any bytes: nothing, or files the writer gives back as exactly
// the bytes read (one way to write each memo, so none is read two ways); read from a
// file as it comes, the same. The key asked for is the one the bytes carry after their
// first line, so a whole memo of any key is read. Entries read are then taken as a cached shared set: none, or a set whose name is
// the hash of its files and whose every picture has its file. Nearly every change of a
// memo breaks its closing sum, so the bytes are read once as they come and once with the
// sum made again over what comes before it: that way the checks behind the sum (the
// header, the counts, the entries, the set) see the changes too.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "world/tile/driver/shared_sets.h"
#include "world/tile/kit/sheet_memo.h"

namespace {
void checkMemo(std::string_view bytes, uint64_t key) {
  const auto files = ov::tile::wtMemoRead(bytes, key);
  // Read from a file as it comes, the same bytes give the same.
  static const auto file = ov::fuzz::scratchPath("fuzz_sheet_memo_", ".memo");
  {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  }
  ov::fuzz::check(ov::tile::wtMemoReadFile(file, key) == files, "a memo file reads as its bytes");
  if (!files) return;
  ov::fuzz::checkEq(ov::tile::wtMemoBytes(key, *files), bytes, "a memo read writes back as its bytes");
  if (const auto set = ov::tile::wl3SetOfMemo(*files)) {
    ov::fuzz::check(set->name.starts_with("_s3_"), "a cached set is named as the hash names it");
    for (const auto& [name, pic] : set->src)
      ov::fuzz::check(set->files.count(name) == 1, "every picture of a cached set has its file");
  }
}

// The bytes with their last eight, the closing sum, made again over all before them.
std::string resealed(std::string_view bytes) {
  std::string out(bytes);
  const uint64_t sum = ov::tile::wtMemoSum(bytes.substr(0, bytes.size() - 8));
  for (int i = 0; i < 8; ++i) out[out.size() - 8 + size_t(i)] = char((sum >> (8 * i)) & 0xff);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = ov::fuzz::asText(data, size);
  uint64_t key = 0;
  const size_t at = bytes.find('\n');
  if (at != std::string_view::npos && bytes.size() - at - 1 >= 8)
    for (int i = 0; i < 8; ++i) key |= uint64_t(static_cast<unsigned char>(bytes[at + 1 + size_t(i)])) << (8 * i);
  checkMemo(bytes, key);
  if (bytes.size() >= 8) checkMemo(resealed(bytes), key);
  return 0;
}
