// The game-log readers over any text: the log reader's report counts add up (total =
// sum of kinds = items), groups and items come newest first, and the report encodes as
// JSON; the crash verdict and the phone's log mask run on the same text; the crash
// memory parser takes any file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "mods/log_helpers.h"
#include "shell/game_log.h"
#include "updates/crash_offer.h"
#include "mods/log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  const std::string_view text = fuzz::asText(data, size);
  static const std::map<std::string, std::string> installed = {{"fs25_plow", "FS25_Plow"}};
  mods::LrReport r = mods::lrReadText(text, installed);
  int64_t kinds = 0, items = 0;
  for (auto& [k, n] : r.kinds) kinds += n;
  for (size_t g = 0; g < r.groups.size(); ++g) {
    if (g > 0) fuzz::check(r.groups[g - 1].order > r.groups[g].order, "groups newest first");
    for (size_t i = 0; i < r.groups[g].items.size(); ++i) {
      items++;
      if (i > 0) fuzz::check(r.groups[g].items[i - 1].order > r.groups[g].items[i].order, "items newest first");
      fuzz::check(r.groups[g].items[i].count >= 1, "every finding counted");
    }
  }
  fuzz::check(kinds == r.total && items == r.total, "counts add up");
  fuzz::check(validUTF8(r.toJSON().dump()), "the report is UTF-8 JSON");

  auto lines = updates::lastLines(text, 30);
  fuzz::check(lines.size() <= 30, "at most 30 lines");
  auto [crash, reason] = updates::crashVerdict(text, std::chrono::seconds(60), false);
  fuzz::check(crash == !reason.empty(), "a crash has a reason");
  (void)updates::parseCrashMemory(text);
  (void)shell::maskLogText(text);
  for (size_t i = 0, n = 0; i < text.size() && n < 50; ++n) {
    size_t nl = text.find('\n', i);
    std::string_view line = text.substr(i, nl == text.npos ? text.npos : nl - i);
    auto [rest, found] = mods::mdSplit(line);
    if (!found) fuzz::checkEq(rest, line, "no stamp: the line stays");
    fuzz::check(mods::mdShort(line).size() <= 223, "short text is short");
    (void)mods::mdBlame(line, installed);
    if (nl == text.npos) break;
    i = nl + 1;
  }
  return 0;
}
