// modDescVersionOf: any text gives a version that is trimmed and not empty, or the
// reader's error; the same text always gives the same answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "updates/download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  const std::string_view text = fuzz::asText(data, size);
  std::string v, err;
  try {
    v = updates::modDescVersionOf(text);
  } catch (const Error& e) {
    err = e.what();
  }
  if (err.empty()) {
    fuzz::check(!v.empty(), "an accepted version is not empty");
    fuzz::checkEq(trimSpace(v), v, "the version is trimmed");
  } else {
    fuzz::check(err.starts_with("modDesc.xml"), "errors name the file");
  }
  std::string v2;
  try {
    v2 = updates::modDescVersionOf(text);
  } catch (const Error&) {
  }
  fuzz::checkEq(v2, v, "same text, same answer");
  return 0;
}
