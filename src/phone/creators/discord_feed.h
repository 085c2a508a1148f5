// The community server's Discord feed as the Hub mirrors it: channels and recent posts
// with their attachments, for the player at this PC only.
#pragma once
#include <string>
#include <string_view>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::creators {
// Discord's attachment hosts: its content-delivery host and its media proxy.
inline constexpr std::string_view kDiscordCDNHost = "cdn.discordapp.com";
inline constexpr std::string_view kDiscordMediaHost = "media.discordapp.net";

// Control characters but the line feed removed, trimmed, cut to n characters.
std::string dfText(std::string_view text, size_t n);
// An https attachment address on Discord's attachment hosts under "/attachments/",
// without user information, at most 1000 bytes.
bool dfFileOK(std::string_view url);
// The reply fields of a feed answer: on, upd, now, channels, at most maxPosts posts.
std::vector<bridge::Field> dfFeedFields(const json& answer, size_t maxPosts, int64_t nowSeconds);
}  // namespace ov::phone::creators
