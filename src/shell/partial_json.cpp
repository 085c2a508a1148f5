#include "shell/partial_json.h"
#include <string_view>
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
  bool textEndsInNumber = false;  // the last byte could be part of a number

  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return addNumber(v); }
  bool number_unsigned(number_unsigned_t v) override { return addNumber(v); }
  bool number_float(number_float_t v, const string_t&) override { return addNumber(v); }
  bool string(string_t& v) override { return add(std::move(v)); }
  bool binary(binary_t& v) override { return add(json::binary(std::move(v))); }
  bool start_object(std::size_t) override {
    lastNumber_ = false;
    stack_.push_back({json::object(), {}});
    return true;
  }
  bool key(string_t& k) override {
    lastNumber_ = false;
    stack_.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    lastNumber_ = false;
    stack_.push_back({json::array(), {}});
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    // A number the end of the text stopped may have lost digits ("30" cut to "3"):
    // it is not complete, so the member it belongs to is dropped.
    if (lastNumber_ && textEndsInNumber && stack_.size() == 1 &&
        error.find("unexpected end of input") != std::string::npos) {
      auto& top = stack_.front();
      if (top.value.is_object())
        top.value.erase(top.key);
      else if (!top.value.empty())
        top.value.erase(top.value.size() - 1);
    }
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
  bool lastNumber_ = false;  // the value added last was a number

  bool addNumber(json v) {
    add(std::move(v));
    lastNumber_ = true;
    return true;
  }
  bool add(json v) {
    lastNumber_ = false;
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
  b.textEndsInNumber = !text.empty() && std::string_view("0123456789.eE+-").find(text.back()) != std::string_view::npos;
  json::sax_parse(text.begin(), text.end(), &b);
  if (err) *err = b.error;
  return std::move(b.root);
}
}  // namespace ov::shell
