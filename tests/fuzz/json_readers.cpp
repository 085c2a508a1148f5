// The JSON readers: what parseJSON accepts prints and reads back to the same value;
// each typed field reader takes exactly the values of its type; the prefix reader
// agrees with the full one on whole texts, and on a text cut short keeps only
// members the whole text has, with the same values.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "shell/partial_json.h"

namespace {
using namespace ov;
using fuzz::check;
using fuzz::checkEq;

template <class J>
void checkReaders(const J& obj) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string& k = it.key();
    const J& v = it.value();
    if (obj.find(k) != it) continue;  // only the member a lookup finds
    std::string s;
    check(readJSON(obj, k, s) == v.is_string(), "text reader");
    if (v.is_string()) checkEq(s, v.template get_ref<const std::string&>(), "text value");
    bool b = false;
    check(readJSON(obj, k, b) == v.is_boolean(), "truth reader");
    int64_t i = 0;
    const bool whole64 = v.is_number_integer() &&
                         (!v.is_number_unsigned() || v.template get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()));
    check(readJSON(obj, k, i) == whole64, "integer reader");
    int small = 0;
    const bool whole32 = whole64 && v.template get<int64_t>() >= std::numeric_limits<int>::min() &&
                         v.template get<int64_t>() <= std::numeric_limits<int>::max();
    check(readJSON(obj, k, small) == whole32, "int reader");
    if (whole32) check(int64_t(small) == i, "int value");
    double d = 0;
    check(readJSON(obj, k, d) == v.is_number(), "number reader");
    std::vector<std::string> list;
    bool texts = v.is_array();
    if (texts)
      for (const auto& e : v) texts = texts && e.is_string();
    check(readJSON(obj, k, list) == texts, "text list reader");
    if (texts) check(list.size() == v.size(), "text list size");
  }
  // A missing key and a non-object never read.
  std::string s;
  check(!readJSON(obj, "\x01missing", s), "missing key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  std::string err;
  json v = parseJSON(text, &err);
  std::string perr;
  json p = shell::parseJSONPrefix(text, &perr);
  if (v.is_discarded()) {
    check(!err.empty(), "refusal without a reason");
    return 0;
  }
  check(err.empty(), "reason without a refusal");

  const std::string printed = v.dump();
  check(validUTF8(printed), "printed text is UTF-8");
  json again = parseJSON(printed);
  check(again == v, "printed value reads back");
  checkEq(again.dump(), printed, "printed twice");
  if (v.is_object()) {
    checkReaders(v);
    checkReaders(ojson::parse(printed));
  }

  // On whole valid UTF-8 texts the prefix reader is the full reader.
  if (validUTF8(text)) {
    check(perr.empty(), "prefix reader refuses a whole text");
    checkEq(p.dump(), printed, "prefix reader on a whole text");
  }

  // Cut the printed form anywhere: whatever the prefix reader keeps is in the whole.
  if ((v.is_object() || v.is_array()) && size > 0) {
    size_t cut = (size_t(data[0]) | size_t(data[size - 1]) << 8) % (printed.size() + 1);
    json part = shell::parseJSONPrefix(std::string_view(printed).substr(0, cut));
    if (part.is_discarded()) return 0;
    if (v.is_object()) {
      check(part.is_object(), "cut object is an object");
      for (auto it = part.begin(); it != part.end(); ++it) {
        auto w = v.find(it.key());
        if (w == v.end()) fuzz::fail("cut object has a member the whole lacks", it.key());
        if (*w != it.value()) fuzz::fail("cut object member differs", it.value().dump(), w->dump());
      }
    } else {
      check(part.is_array() && part.size() <= v.size(), "cut array is a shorter array");
      for (size_t i = 0; i < part.size(); ++i)
        if (part[i] != v[i]) fuzz::fail("cut array element differs", part[i].dump(), v[i].dump());
    }
  }
  return 0;
}
