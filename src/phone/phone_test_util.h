// Test set-up of the phone's Hub kinds: the dispatcher's fake Hub, game folder and
// guest, with requests sent through the whole Hub dispatcher chain.
#pragma once
#include <string>
#include <vector>
#include "hub/kinds_test_util.h"
#include "phone/hub_routes.h"
#include "phone/social/hub_handlers.h"
namespace ov::phone::testing {
using hub::testing::Outcome;
using fakehub::Reply;
using nlohmann::json;

struct PhoneKindTest : hub::testing::KindTest {
  // Through the whole chain, the phone handlers first.
  // Through the dispatcher with the phone's routes, as the program sets them.
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    static const hub::HubRoutes routes = [] {
      hub::HubRoutes r;
      setPhoneHubRoutes(r);
      setSocialHubRoutes(r);
      return r;
    }();
    return runWith(routes, kind, std::move(f));
  }
  // The one request the Hub saw on that route.
  json onlyBody(const std::string& method, const std::string& path) const {
    auto seen = hub.requests(method, path);
    if (seen.size() != 1) return "(" + std::to_string(seen.size()) + " requests)";
    return seen[0].json;
  }
};
}  // namespace ov::phone::testing
