// The in-game browser's side of Live TV (the address helpers are declared in services.h).
#pragma once
#include <string>
#include <string_view>
namespace ov::livetv {
// "tv|" and 1 to 24 of A-Z, a-z, 0-9, "_" and "-".
bool ltvTVKeyOK(std::string_view key);
// "http://" + the local server address + the page root + sub.
std::string ltvPageURL(std::string_view sub);
// Puts the channel first among the recently watched and, on a TV, tells that TV.
void ltvWatching(std::string_view key, std::string_view tvKey);
// Sends a TV back to its home page.
void ltvTVHome(std::string_view tvKey);
}  // namespace ov::livetv
