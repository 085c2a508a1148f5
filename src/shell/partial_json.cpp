#include "shell/partial_json.h"
#include <vector>
namespace ov::shell {
namespace {
using json = nlohmann::json;

// Builds values bottom-up: a nested container joins its parent only once it is
// closed, so an unfinished one never shows up half-filled.
class PrefixBuilder : public nlohmann::json_sax<json> {
 public:
  json root = json(json::value_t::discarded);
  std::string error;

  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(v); }
  bool number_unsigned(number_unsigned_t v) override { return add(v); }
  bool number_float(number_float_t v, const string_t&) override { return add(v); }
  bool string(string_t& v) override { return add(std::move(v)); }
  bool binary(binary_t& v) override { return add(json::binary(std::move(v))); }
  bool start_object(std::size_t) override {
    stack_.push_back({json::object(), {}});
    return true;
  }
  bool key(string_t& k) override {
    stack_.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    stack_.push_back({json::array(), {}});
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    if (!stack_.empty()) root = std::move(stack_.front().value);
    stack_.clear();
    return false;
  }

 private:
  struct Frame {
    json value;
    std::string key;  // the member name waiting for its value
  };
  std::vector<Frame> stack_;

  bool add(json v) {
    if (stack_.empty()) {
      root = std::move(v);
    } else if (auto& top = stack_.back(); top.value.is_object()) {
      top.value[top.key] = std::move(v);
    } else {
      top.value.push_back(std::move(v));
    }
    return true;
  }
  bool close() {
    json done = std::move(stack_.back().value);
    stack_.pop_back();
    return add(std::move(done));
  }
};
}  // namespace

json parseJSONPrefix(std::string_view text, std::string* err) {
  PrefixBuilder b;
  json::sax_parse(text.begin(), text.end(), &b);
  if (err) *err = b.error;
  return std::move(b.root);
}
}  // namespace ov::shell
