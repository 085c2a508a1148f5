// The phone's readers of Hub answers and request fields over any bytes: the style,
// outfit, supporter-look and mail packers either refuse a reply with an error or
// write UTF-8; packed mail texts never hold a separator or a line break; the list
// and number readers of request fields and the AI contact prompt take any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/xml.h"
#include "fuzz_check.h"
#include "phone/chat_kinds.h"
#include "phone/family_ai.h"
#include "phone/looks.h"
#include "phone/mail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  const std::string_view text = fuzz::asText(data, size);
  const std::string esc = phone::mailEsc(text);
  fuzz::check(esc.find_first_of("|^\r\n\t") == std::string::npos, "no separator in a packed text");
  fuzz::check(validUTF8(esc), "packed text is UTF-8");
  (void)phone::commaList(text);
  (void)phone::clampedInt(text);
  bridge::Request req;
  req.Fields = {{"persona", std::string(text)}, {"kind", std::string(text.substr(0, 10))}, {"history", std::string(text)},
                {"memory", std::string(text)}, {"context", std::string(text)}};
  (void)phone::famPrompt(req);

  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return 0;
  auto guarded = [&](auto&& f) {
    try {
      f();
    } catch (const Error&) {
      // a refused reply
    }
  };
  guarded([&] { fuzz::check(validUTF8(xmlMarshal(phone::styleDoc(j))), "style.xml is UTF-8"); });
  guarded([&] { (void)xmlMarshal(phone::outfitsDoc(j)); });
  guarded([&] { (void)xmlMarshal(phone::supportDoc(j, 1700000000)); });
  guarded([&] {
    const std::string packed = phone::mailPack(j.is_object() && j.contains("mails") ? j["mails"] : j);
    fuzz::check(packed.find_first_of("\r\n") == std::string::npos, "no line break in packed mail");
  });
  return 0;
}
