// The mail app: actions on mails, sending (also job offers), the sync packed into
// one reply field, and the address lookup.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <nlohmann/json_fwd.hpp>
namespace ov::phone {
// Tab, line feed, carriage return, "%", "^" and "|" as %XX; other controls dropped;
// bytes that are not UTF-8 become U+FFFD.
std::string mailEsc(std::string_view s);
// The sync answer's mails as the reply field data: records joined with "^", each
// of 17 escaped texts joined with "|". Throws hub::BadReply for a wrong type.
std::string mailPack(const nlohmann::json& mails);
// Unix milliseconds as local "YYYY-MM-DD HH:MM".
std::string mailTime(int64_t ms);
}  // namespace ov::phone
