// Standard base64 (RFC 4648 alphabet, padded).
#pragma once
#include <string>
#include <string_view>
namespace ov {
std::string base64Encode(std::string_view raw);
// Accepts only the canonical padded form (unused bits zero), so one value has one
// spelling; false on anything else.
bool base64Decode(std::string_view text, std::string& out);
}  // namespace ov
