// The address policy of the in-game browser views: which addresses a view may load,
// and how the address bar turns typed text into an address. Pure functions of text.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
namespace ov::browser {
// The start page of a new tab, the home action and the engine's fallback first page.
inline constexpr std::string_view fwHomeURL = "https://duckduckgo.com/";
// The web search that the address bar falls back to ("q" is the typed text).
inline constexpr std::string_view kSearchURL = "https://duckduckgo.com/search";

bool fwURLAllowed(std::string_view u);
// The address to load for typed text, or "" when the text is refused.
std::string fwNormalize(std::string_view text);
// True when the host name means this PC.
bool fwLoopback(std::string_view host);
// The classic IPv4 text forms (127.1, 0x7f.1, 0177.0.0.1, 2130706433).
bool fwInetAton(std::string_view s, std::array<uint8_t, 4>& out);
// Lower-cased host without port (IPv6 without brackets); "" when it does not parse.
std::string fwHost(std::string_view u);
}  // namespace ov::browser
