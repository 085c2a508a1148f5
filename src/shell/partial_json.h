// A JSON reader that keeps what it could read: for a text cut short or broken
// part-way, the outer object (or array) holds every member that was complete
// before the fault. Used where a damaged file or body should still give its good
// part (the settings file, small request bodies).
#pragma once
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>
namespace ov::shell {
// The value read; a discarded value when not even the outer container began.
// err (when given) is set to the parse error, "" when the whole text was valid.
nlohmann::json parseJSONPrefix(std::string_view text, std::string* err = nullptr);
}  // namespace ov::shell
