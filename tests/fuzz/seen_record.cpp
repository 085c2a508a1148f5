// A set folder's record of the stats its checks found right, on any bytes: nothing, or
// stats that the writer gives back as exactly the bytes read (one way to write each
// record), no more of them than the set has files, each at its file's mark. The set's
// name, the folder's device and inode and the marks are taken from the bytes themselves
// (as a record of them would say), so a whole record of any set reads. Nearly every change
// of a record breaks its closing hash, so the bytes are read once as they come and once
// with the hash made again over what comes before it: the checks behind it see the changes.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/fnv.h"
#include "fuzz_check.h"
#include "world/tile/driver/shared_sets.h"

// Named, not anonymous: the replay program builds the targets in one unit.
namespace ov::fuzz::seen_record {
using ov::tile::wtSetFiles;

// The line of the bytes that starts with `key`, without it; "" for none.
std::string_view lineOf(std::string_view bytes, std::string_view key) {
  const size_t at = bytes.find(key);
  if (at == std::string_view::npos) return {};
  const size_t from = at + key.size(), end = bytes.find('\n', from);
  return bytes.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

template <class T>
T number(std::string_view s, int base = 10) {
  T v{};
  std::from_chars(s.data(), s.data() + s.size(), v, base);
  return v;
}

// The marks each line of the bytes would be an entry of: its first number the size, its
// second the hash, the rest after six numbers the name.
wtSetFiles::Marks marksIn(std::string_view bytes) {
  wtSetFiles::Marks marks;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    size_t space[6], from = 0;
    bool whole = true;
    for (auto& sp : space) {
      sp = line.find(' ', from);
      if (sp == std::string_view::npos) whole = false;
      if (!whole) break;
      from = sp + 1;
    }
    if (!whole || from >= line.size()) continue;
    marks[std::string(line.substr(from))] = {number<size_t>(line.substr(0, space[0])),
                                            number<uint64_t>(line.substr(space[0] + 1, space[1] - space[0] - 1), 16)};
  }
  return marks;
}

void checkRecord(std::string_view bytes) {
  const std::string name(lineOf(bytes, "\nset "));
  const std::string_view folder = lineOf(bytes, "\nfolder ");
  const size_t sp = folder.find(' ');
  const std::pair<uint64_t, uint64_t> id{number<uint64_t>(folder.substr(0, sp)),
                                         sp == std::string_view::npos ? 0 : number<uint64_t>(folder.substr(sp + 1))};
  const auto marks = marksIn(bytes);
  const auto seen = ov::tile::wl3SeenRecordRead(bytes, name, id, marks);
  if (!seen) return;
  ov::fuzz::check(seen->size() <= marks.size(), "no more entries than the set has files");
  for (const auto& [n, f] : *seen) {
    const auto mark = marks.find(n);
    ov::fuzz::check(mark != marks.end() && mark->second.first == f.size, "each entry at its file's mark");
  }
  ov::fuzz::checkEq(ov::tile::wl3SeenRecordText(name, id, *seen, marks), bytes, "a record read writes back as its bytes");
  ov::fuzz::check(!ov::tile::wl3SeenRecordRead(bytes, name + "x", id, marks), "no record of another set");
  ov::fuzz::check(!ov::tile::wl3SeenRecordRead(bytes, name, {id.first, id.second + 1}, marks),
                  "no record of another folder");
}

// The bytes with their last line, the closing hash, made again over all before it.
std::string resealed(std::string_view bytes) {
  const size_t at = bytes.size() < 2 ? std::string_view::npos : bytes.rfind('\n', bytes.size() - 2);
  const std::string body(bytes.substr(0, at == std::string_view::npos ? 0 : at + 1));
  char hex[17];
  const auto r = std::to_chars(hex, hex + sizeof hex, ov::fnv1a64(body), 16);
  return body + "check " + std::string(hex, r.ptr) + "\n";
}
}  // namespace ov::fuzz::seen_record

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = ov::fuzz::asText(data, size);
  ov::fuzz::seen_record::checkRecord(bytes);
  ov::fuzz::seen_record::checkRecord(ov::fuzz::seen_record::resealed(bytes));
  return 0;
}
