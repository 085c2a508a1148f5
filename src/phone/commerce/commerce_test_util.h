// Test set-up of the commerce handlers: the dispatcher tests' fake Hub, game folder
// and known guest "anna_2", with the handler under test called directly.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "hub/kinds_test_util.h"
namespace ov::phone::commerce::testing {
using hub::testing::Outcome;
using hub::testing::touch;
using fakehub::Reply;
using nlohmann::json;

struct CommerceTest : hub::testing::KindTest {
  using Handler = std::function<void(bridge::Response&, const bridge::Request&)>;
  Outcome call(const Handler& h, const std::string& kind, std::vector<bridge::Field> f = {}) {
    bridge::Request req;
    req.ID = "q1";
    req.Kind = kind;
    req.Fields = std::move(f);
    Outcome o;
    try {
      h(o.reply, req);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
  // The one request the Hub saw on that route.
  json onlyBody(const std::string& method, const std::string& path) const {
    auto seen = hub.requests(method, path);
    if (seen.size() != 1) return "(" + std::to_string(seen.size()) + " requests)";
    return seen[0].json;
  }
  bool has(const Outcome& o, const std::string& name) const {
    for (auto& f : o.reply.Fields)
      if (f.name == name) return true;
    return false;
  }
};
}  // namespace ov::phone::commerce::testing
