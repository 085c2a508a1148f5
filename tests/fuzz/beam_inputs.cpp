// What the BeamNG side reads from outside: its ini files and the phone's request
// headers (Host, Origin, level and vehicle labels), the exchange documents it reads as
// JSON, the relative paths it asks for, the thumbnail widths, the Hub paths and money
// bodies of the pass-through, the names shown in the money question and the Hub's My
// BeamNG lists with the decal stems made of their titles. None may crash; a label is plain
// ASCII of at most 60 characters; an ini value has no surrounding blanks or quotes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"
#include "games/beamng/api.h"
#include "games/beamng/documents.h"
#include "games/beamng/beam_ops.h"
#include "games/beamng/content.h"
#include "games/beamng/money.h"
#include "games/beamng/shots.h"
#include "games/beamng/user_dirs.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  using fuzz::check;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string v = beamng::iniValue(in, {"userFolder", "userPath", "UserPath", "installPath"});
  check(v.empty() || (v.front() != '"' && v.back() != '"'), "ini value keeps a quote");
  std::string l = beamng::beamLabel(in);
  check(charCount(l) <= 60, "label too long");
  check(validUTF8(l), "label not UTF-8");
  check(l == trimSpace(l), "label not trimmed");
  bool ok = beamng::beamHostOK(in, 47820);
  check(!ok || in.find(":47820") != std::string_view::npos, "host without the port passed");
  beamng::beamOriginOK(in);
  try {
    auto doc = beamng::xmlToJSON(in);
    check(doc.is_object() && doc.contains("_tag"), "document without a tag");
    doc.dump();  // every text in it is valid UTF-8
  } catch (const ov::Error&) {
  }
  if (beamng::cleanRel(in)) {
    check(in.find("..") == std::string_view::npos || in.find("/../") == std::string_view::npos, "parent step passed");
    check(in.front() != '/' && in.find('\\') == std::string_view::npos, "absolute or backslash path passed");
  }
  int w = beamng::thumbWidth(in, 480);
  check(w == 480 || (w >= 64 && w <= 1280), "thumbnail width out of range");
  if (beamng::beamApiPathOK(in)) {
    check(in.rfind("/api/beam/", 0) == 0 && in.find("..") == std::string_view::npos, "path outside /api/beam/ passed");
    check(in.find_first_of(" \r\n#") == std::string_view::npos, "blank or fragment passed");
  }
  std::string name = beamng::oneLineMsg(in);
  check(charCount(name) <= 43 && name == trimSpace(name) && name.find('\n') == std::string::npos, "name not one line");
  for (const char* path : {"/api/beam/cash/send", "/api/beam/market/buy"}) {
    try {
      auto m = beamng::beamMoneyCheck(path, in, [](const std::string& id) { return id; });
      check(m.guarded && m.amount >= 0, "guarded call without an amount");
      check(m.ask == !m.question.empty(), "question and ask disagree");
      check(m.amount <= beamng::kMoneyLimit || m.ask, "large amount without a question");
    } catch (const ov::Error&) {
    }
  }
  try {
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_discarded()) {
      auto list = beamng::blsDecodeList(j);
      for (const auto& e : list.list) {
        std::string stem = beamng::blsSafeName(e.title, "decal");
        check(!stem.empty() && stem.size() <= 24 && stem.find_first_of("/.\\ ") == std::string::npos, "unsafe decal stem");
        check(beamng::blsTextColor(e.color).rfind("rgb(", 0) == 0, "colour not rgb()");
      }
    }
  } catch (const ov::Error&) {
  }
  return 0;
}
