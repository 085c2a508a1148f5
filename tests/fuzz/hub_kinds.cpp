// The readers of the Hub dispatcher's own kinds: any moderation list either is
// refused as a bad reply or gives well-formed XML with one player per entry; the
// supporter-name and farm-control text cleaners keep their limits and never leave
// control characters or doubled blanks; the short number form reads back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "base/json.h"
#include "base/text.h"
#include "base/xml.h"
#include "fuzz_check.h"
#include "hub/appctl.h"
#include "hub/hub_pages.h"
#include "hub/kind_fields.h"
#include "hub/moderation.h"
#include "hub/social_records.h"

namespace {
using namespace ov;
using namespace ov::hub;
using fuzz::check;

size_t runes(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    i += decodeUTF8(s, i, cp);
    ++n;
  }
  return n;
}

void cleanerProps(std::string_view in) {
  const std::string s = supCreditText(in);
  check(runes(s) <= 40, "credit name length");
  check(s.empty() || s.front() != ' ', "credit name leading blank");
  check(s.find("  ") == std::string::npos, "credit name doubled blank");
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    i += decodeUTF8(s, i, cp);
    check(cp != kBadRune && cp >= 32 && cp != 127 && cp != 0xFFFD, "credit name character");
  }
  const std::string t = appCtlText(in);
  check(runes(t) <= 200, "command text length");
  check(t.empty() || (t.front() != ' ' && t.back() != ' ') || runes(t) == 200, "command text trimmed");
  check(t.find("  ") == std::string::npos, "command text doubled blank");
  check(t.find_first_of("\t\n\r\v\f") == std::string::npos, "command text white space");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::asText(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      json reply = parseJSON(rest);
      if (reply.is_discarded()) return 0;
      Picker pk;  // pictures off: nothing is fetched
      int64_t now = 1700000000000;
      XmlElem doc;
      try {
        doc = modPlayersDoc(reply, pk, [&] { return now; });
      } catch (const BadReply&) {
        return 0;
      }
      const std::string x = xmlDocument(doc);
      pugi::xml_document d;
      check(bool(d.load_buffer(x.data(), x.size())), "mod.xml well-formed");
      const json& players = reply["players"];
      check(doc.children.size() == (players.is_array() ? players.size() : 0), "one player per entry");
      break;
    }
    case 1:
      cleanerProps(rest);
      break;
    case 2: {
      if (rest.size() < 8) return 0;
      double v;
      std::memcpy(&v, rest.data(), 8);
      const std::string s = shortG(v);
      double back = 0;
      check(parseDouble(s, back), "short number reads");
      check(std::isfinite(v) ? back == v : back == 0, "short number reads back the same");
      break;
    }
  }
  return 0;
}
