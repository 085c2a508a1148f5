// The settings file: whatever config.json holds, the settings decoded from it are
// saved as a text that decodes to the same settings (over the empty record and over
// the defaults alike, so no default comes back after a save), and a saved text cut
// anywhere decodes to values that are each the saved one or the empty one, never a
// third value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "fuzz_check.h"
#include "shell/config.h"

namespace {
using namespace ov;
using fuzz::check;
using fuzz::checkEq;

std::string saved(const shell::Config& c) {
  try {
    return shell::configJSON(c, false);
  } catch (const Error& e) {
    fuzz::fail("decoded settings do not save", e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  shell::Config c = shell::emptyConfig();
  shell::decodeConfigJSON(text, c);
  const std::string first = saved(c);

  shell::Config again = shell::emptyConfig();
  std::string err;
  check(shell::decodeConfigJSON(first, again, &err), "saved settings decode");
  checkEq(err, "", "saved settings decode without error");
  checkEq(saved(again), first, "saved settings read back");
  shell::Config overDefaults = shell::defaultConfig();
  shell::decodeConfigJSON(first, overDefaults);
  checkEq(saved(overDefaults), first, "saved settings read back over the defaults");

  // The saved text cut short: each value is the saved one or the empty one.
  if (size == 0) return 0;
  const size_t cut = (size_t(data[0]) << 8 | data[size - 1]) % (first.size() + 1);
  shell::Config part = shell::emptyConfig();
  shell::decodeConfigJSON(std::string_view(first).substr(0, cut), part);
  const ojson whole = ojson::parse(first), got = ojson::parse(saved(part)),
              empty = ojson::parse(saved(shell::emptyConfig()));
  for (auto it = got.begin(); it != got.end(); ++it) {
    const auto& k = it.key();
    const bool isWhole = whole.contains(k) && whole[k] == it.value();
    const bool isEmpty = empty.contains(k) && empty[k] == it.value();
    if (!isWhole && !isEmpty)
      fuzz::fail(("a cut settings file gives a third value for " + k).c_str(), it.value().dump(),
                 whole.contains(k) ? whole[k].dump() : "(absent)");
  }
  return 0;
}
