// Tolerant JSON field reading: a field of the wrong type keeps its default and
// the rest of the object is still read.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include "base/json_templates.h"
namespace ov {
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Parses text; on failure returns a discarded value and sets err (when given).
// Never throws. Bytes that are not valid UTF-8 read as U+FFFD (one per byte);
// nesting deeper than kMaxJSONDepth arrays/objects is refused.
inline constexpr int kMaxJSONDepth = 512;
json parseJSON(std::string_view text, std::string* err = nullptr);

// Each reads obj[key] into out when obj is an object holding key with a fitting
// type, and returns whether it did. Integers accept whole JSON numbers only;
// doubles accept any number. A number written with a fraction or an exponent
// ("5.0", "1e3") is not an integer and is refused, as is one out of range.
// A list of texts is read only when every element is a text.
bool readJSON(const json& obj, std::string_view key, std::string& out);
bool readJSON(const json& obj, std::string_view key, bool& out);
bool readJSON(const json& obj, std::string_view key, int64_t& out);
bool readJSON(const json& obj, std::string_view key, int& out);
bool readJSON(const json& obj, std::string_view key, double& out);
bool readJSON(const json& obj, std::string_view key, std::vector<std::string>& out);
// The same for objects that keep their key order.
bool readJSON(const ojson& obj, std::string_view key, std::string& out);
bool readJSON(const ojson& obj, std::string_view key, bool& out);
bool readJSON(const ojson& obj, std::string_view key, int64_t& out);
bool readJSON(const ojson& obj, std::string_view key, int& out);
bool readJSON(const ojson& obj, std::string_view key, double& out);
bool readJSON(const ojson& obj, std::string_view key, std::vector<std::string>& out);
}  // namespace ov
