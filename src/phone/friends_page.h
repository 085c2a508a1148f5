// The desktop Friends page's list: who of the Hub friends plays, is online or offline.
#pragma once
#include <string_view>
#include <nlohmann/json.hpp>
#include "shell/config.h"
namespace ov::phone {
// 1 to 40 letters, digits, "_" or "-".
bool b3FriendID(std::string_view id);
// The reply of the list route (rows keep their member order).
nlohmann::ordered_json friendsPage(const shell::Config& c);
}  // namespace ov::phone
