// The independent game store's listings as the Hub mirrors them: a store page's items,
// one item with its cover and screenshots, and opening a listing in this PC's browser.
#pragma once
#include <string>
#include <string_view>
#include "base/json.h"
#include "bridge/bus.h"
#include "hub/social_records.h"
namespace ov::phone::creators {
// The store's own domain; its subdomains are the creators' pages.
inline constexpr std::string_view kItchDomain = "itch.io";

// The address with its scheme lower-cased when it is https on the store's domain or a
// subdomain, without user information; "" otherwise.
std::string itchURLOK(std::string_view url);
// Opens a store address for the player at this PC. Throws "only the player at this PC
// can open links" or "no link to open".
void itchOpenURL(bool host, std::string_view url);
// The reply fields of a store page (pictures through the picker, folder "itch").
std::vector<bridge::Field> itchListFields(const std::string& page, const json& answer, const hub::Picker& pictures);
// The reply fields of one item.
std::vector<bridge::Field> itchItemFields(const json& item, const hub::Picker& pictures);
}  // namespace ov::phone::creators
