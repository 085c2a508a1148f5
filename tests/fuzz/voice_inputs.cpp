// The voice side's readers of outside input: the Hub's party state (any JSON), and
// the page's report and signal bodies through their routes (any bytes). The party
// state reads or is refused as a bad reply and encodes back as UTF-8 JSON; a route
// answers 200, 400 or 409 and never throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "fuzz_check.h"
#include "hub/social_records.h"
#include "phone/call_voice.h"
#include "phone/party.h"
#include "phone/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  const std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_discarded()) {
    try {
      phone::PartyHub h = phone::partyHubFrom(j);
      fuzz::check(validUTF8(phone::partyHubJSON(h).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)),
                  "the party state encodes");
      fuzz::check(phone::partyHubFrom(phone::partyHubJSON(h)).friends.size() == h.friends.size(), "read back");
    } catch (const hub::BadReply&) {
      // refused as the Hub's bad reply: fine
    }
  }
  static http::Mux mux = [] {
    http::Mux m;
    phone::partyRoutes(m);
    phone::voiceRoutes(m);
    return m;
  }();
  for (const char* path : {"/api/party/vstate", "/api/voice/signal"}) {
    http::Request req;
    req.method = "POST";
    req.path = req.target = path;
    req.body = text;
    req.remoteAddr = "127.0.0.1";
    http::Response res;
    mux.serve(req, res);
    fuzz::check(res.status == 200 || res.status == 400 || res.status == 409, "a route's answer");
  }
  return 0;
}
