// The program's own page and the gift notices: the list, the seen mark and the page
// script that shows unseen notices as cards.
#include <string>
#include "base/embedded.h"
#include "base/http.h"
#include "base/json.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/gifts.h"
#include "phone/services.h"
#include "shell/guards.h"
namespace ov::phone {
namespace {
constexpr size_t kGiftSeenBody = 4096;

void giftListRoute(const http::Request&, http::Response& res) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();  // each notice keeps its key order
  for (const auto& n : commerce::giftNoticeList()) list.push_back(commerce::giftNoticeJSON(n));
  res.setHeader("Cache-Control", "no-store");
  res.send("application/json", nlohmann::ordered_json{{"notices", std::move(list)}}.dump() + "\n");
}

void giftSeenRoute(const http::Request& req, http::Response& res) {
  // a body that does not decode marks as an empty id would: every notice
  commerce::giftMarkSeen(commerce::jText(parseJSON(req.body), "id"));
  res.send("application/json", R"({"ok":true})");
}
}  // namespace

void giftRoutes(http::Mux& mux) {
  mux.handle("/api/gifts", giftListRoute);
  mux.handle("/api/gifts/seen", giftSeenRoute, shell::postRule(kGiftSeenBody, "request body too large"));
  mux.handle("/giftui.js", [](const http::Request&, http::Response& res) {
    auto data = embeddedFile("giftui.js");
    if (!data) return res.text(404, "404 page not found");
    res.setHeader("Cache-Control", "no-cache");
    res.send("text/javascript; charset=utf-8", std::string(*data));
  });
}
}  // namespace ov::phone
