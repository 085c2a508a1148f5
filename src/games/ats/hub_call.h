// The truck phone's one Hub call: it acts for the player at this PC, always names the
// truck game to the Hub and turns every accepted answer into one JSON object
// (atsXHubJSON). The logbook and the phone apps both call it.
// Callers that need a multipart upload or the raw reply use atsXHubDo directly and
// map its failures through atsXHubErr.
#pragma once
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <nlohmann/json.hpp>
#include "hub/hub_request.h"
namespace ov::ats {
// The truck phone's Hub call: the accepted reply as one object (a list under "list",
// nothing as {}); throws the phone's text.
nlohmann::json atsXHubJSON(const std::string& method, const std::string& path, const hub::Body& body = hub::NoBody{});
// The accepted reply's bytes ("" for none). Without a token for the configured Hub it
// throws the sign-in text and sends nothing; else what the Hub client throws. Tests
// replace it as a whole.
using atsXHubDoFn =
    std::function<std::string(const std::string& method, const std::string& path, const hub::Body& body)>;
extern atsXHubDoFn atsXHubDo;
// The Hub address without a trailing "/", "" when none is set.
extern std::function<std::string()> atsXHubURL;
// The phone's text for a failed Hub call: a refusal without a text of its own for a
// path the Hub doesn't know (404, 405) becomes the missing-feature text.
std::string atsXHubErr(const std::exception& e);
// The path and its query: the non-empty parameters sorted by name, escaped, joined by
// "&"; the "?" is left out when none is set unless `mark` asks for it.
std::string atsXQueryPath(const std::string& path, const std::map<std::string, std::string>& params,
                          bool mark = false);
inline constexpr const char* kHubLacks = "your Ostrevane Hub doesn't have this yet";
inline constexpr const char* kHubOdd = "the server sent something unexpected";
}  // namespace ov::ats
