// The launcher's readers of outside files and replies over any bytes: career files,
// the binding file (read, changed, labelled), vehicles.xml and store data, the Hub's
// server and slide lists, and the text helpers that take mod texts. The binding edit
// changes nothing outside the chosen attribute, and servers.xml stays well-formed.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "base/xml_comments.h"
#include "fuzz_check.h"
#include "mods/set_aside.h"
#include "world/launcher/careers.h"
#include "world/launcher/controls.h"
#include "world/launcher/garage.h"
#include "world/launcher/servers_file.h"
#include "world/launcher/slides.h"

namespace {
// Whether pugixml's default options take the text, and the tree they give.
std::string pugiView(std::string text) {
  pugi::xml_document d;
  const bool ok = bool(d.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
  std::ostringstream o;
  o << ok << ':';
  d.save(o, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return o.str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  using namespace ov::world;
  const std::string_view text = fuzz::asText(data, size);
  {
    std::string cut(text);
    xmlDropCommentBodies(cut);
    fuzz::checkEq(pugiView(cut), pugiView(std::string(text)), "cutting comment bodies changes no parse");
  }
  worldSave s;
  if (parseCareer(text, "1", s)) {
    fuzz::check(charCount(s.name) <= 60 && charCount(s.map) <= 60 && charCount(s.saved) <= 40, "careers are cut");
    (void)s.toJSON().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  (void)missingFromCareer(text, {"a"});
  (void)mods::mdText(text);
  (void)mods::modDescVersion(text);
  fuzz::check(mods::xmlUnescape(text).size() <= text.size(), "unescaping never grows");

  for (const char* action : {"HONK", "AXIS_MOVE_SIDE_VEHICLE"}) {
    const std::string before = bindingOf(text, kKeyboard, action, "-");
    try {
      std::string after = setBinding(text, kKeyboard, "KEY_z", action, "-");
      const size_t start = actionBlock(text, action).start;
      fuzz::checkEq(std::string_view(after).substr(0, start), text.substr(0, start), "nothing before the block changes");
      fuzz::check(after.size() + before.size() >= text.size(), "one attribute or one line");
    } catch (const Error&) {
      fuzz::check(!actionBlock(text, action).found, "only a missing block fails");
    }
  }
  (void)niceInput(kKeyboard, text.substr(0, 200));
  (void)niceInput(kGamepad, text.substr(0, 200));

  try {
    for (const auto& v : garageVehicles(text)) (void)v.toJSON();
  } catch (const Error&) {
  }
  (void)parseStoreInfo(text);
  (void)niceBrand(text.substr(0, 200));
  (void)niceFileName(text.substr(0, 200));

  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_discarded()) {
    const std::string xml = serversXML(decodeServers(j), 1);
    pugi::xml_document d;
    fuzz::check(bool(d.load_buffer(xml.data(), xml.size())), "servers.xml is well-formed");
    auto slides = slidesFrom("https://hub", &j);
    for (const auto& e : slides["slides"])
      fuzz::check(e["url"].get<std::string>().starts_with("/world/") ||
                      e["url"].get<std::string>().starts_with("https://hub/world/slides/"),
                  "slides stay on the Hub's slide folder");
  }
  return 0;
}
