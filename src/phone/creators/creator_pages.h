// The six creator pages on the Hub: profile, links, feed with comments, app cards and
// link previews, score boards, and the links that open in this PC's browser.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
#include "hub/social_records.h"
namespace ov::phone::creators {
// The page keys, tried in this order when a kind is split.
inline constexpr std::array<std::string_view, 6> kCreatorKeys = {"drubo", "vimsy", "glintora", "zuvo", "quorl", "pellory"};

// The page key and the operation of a kind ("druboFeed" → "drubo", "Feed"). Throws
// "unknown request" when no key is a proper prefix of the kind.
std::pair<std::string, std::string> creatorKind(std::string_view kind);
// The address a page may show or open: trimmed, at most 300 bytes, https with a host
// and no user information, no blanks, quotes, angle brackets or backslashes; "" otherwise.
std::string znHTTPS(std::string_view text);
// ^[a-f0-9]{12}$: posts and comments.
bool isCreatorPostID(std::string_view s);
// The reply fields of a whole page; pictures come through the picker into the key's folder.
std::vector<bridge::Field> znFeedFields(std::string_view key, const json& page, const hub::Picker& pictures);

// Opens a page's or a store's link in this PC's default browser (replaceable for tests).
extern std::function<void(const std::string&)> openPageURL;
}  // namespace ov::phone::creators
