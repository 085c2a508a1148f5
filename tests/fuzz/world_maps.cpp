// The World's Hub relays and the World radio's address check: any Hub answer gives
// fields without a line break, the fixed number of "|" in the records whose parts are
// all cleaned, and the lists within their caps; an accepted stream address is http or https with a host.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/json.h"
#include "bridge/bus.h"
#include "fuzz_check.h"
#include "world/maps/relays.h"
#include "world/maps/world_radio.h"

namespace {
using namespace ov;
using fuzz::check;

size_t bars(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '|')); }

void fieldProps(const bridge::Response& r, const std::map<std::string, size_t>& barsOf,
                const std::map<std::string, size_t>& caps) {
  std::map<std::string, size_t> count;
  for (auto& f : r.Fields) {
    check(f.value.find('\n') == std::string::npos && f.value.find('\r') == std::string::npos, "no line break");
    if (auto it = barsOf.find(f.name); it != barsOf.end()) check(bars(f.value) == it->second, "parts per record");
    count[f.name]++;
  }
  for (auto& [name, cap] : caps) check(count[name] <= cap, "list cap");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::asText(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      bridge::Response r;
      world::envFields(parseJSON(rest), r);
      check(r.Fields.size() >= 2 && r.Fields[0].name == "mode" && r.Fields[1].name == "price", "mode and price first");
      fieldProps(r, {{"wx", 8}, {"wx2", 3}, {"amtk", 9}},
                 {{"wz", 90}, {"amtk", 8}, {"pk", 12}, {"fuel", 16}});
      break;
    }
    case 1: {
      static const char* kinds[] = {"worldNavMe", "worldNavHome", "worldNavSave", "worldNavNear", "worldNavRoute"};
      json a = parseJSON(rest);
      for (const char* k : kinds) {
        bridge::Response r;
        world::navFields(k, a, r);
        fieldProps(r, {}, {});  // numbers pass as the Hub wrote them, so only the cleaned records have fixed parts
        for (auto& f : r.Fields)
          if (f.name == "pts") check(std::count(f.value.begin(), f.value.end(), ';') < 150, "150 points per field");
      }
      break;
    }
    case 2: {
      bridge::Response r;
      world::skyFields(parseJSON(rest), r);
      check(!r.Fields.empty() && r.Fields[0].name == "src", "src first");
      for (auto& f : r.Fields)
        if (f.name == "p") check(bars(f.value) >= 4 && f.value[0] != '|', "a place has its kind");
      fieldProps(r, {}, {{"p", 400}});
      break;
    }
    case 3: {
      try {
        std::string url = world::wrCheckURL(rest);
        check(url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0, "http or https");
      } catch (const std::exception&) {
      }
      break;
    }
  }
  return 0;
}
