// The one Hub call of the World's relays, and the text of a bus field made from a
// decoded JSON value.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include "base/json.h"
#include "shell/config.h"
namespace ov::world {

// The Hub's answer: its status and the body decoded as one JSON object (empty when the
// body is not an object, cut at 4 MiB or unreadable; none of these is an error).
struct HubAnswer {
  int status = 0;
  json obj = json::object();
};
inline constexpr size_t kWorldHubBody = 4 * 1024 * 1024;

// method, path (with its escaped query), body (sent as JSON when given), settings.
// Throws ov::Error for a transport failure and, with no Hub address set,
// "not connected to a Ostrevane Hub server". Replaceable (tests, start-up).
using WorldHubCallFn =
    std::function<HubAnswer(std::string_view method, std::string_view path, const std::optional<json>& body,
                            const shell::Config& c)>;
extern WorldHubCallFn worldHubCall;
// The real call over the program's HTTP client: its User-Agent, the token only where
// hubToken allows, 45 s.
HubAnswer worldHubCallHTTP(std::string_view method, std::string_view path, const std::optional<json>& body,
                           const shell::Config& c);

// The text of a bus field: "" for no value or null, "true"/"false", a text with CR and
// LF turned into blanks, a number in its shortest plain decimal form (no exponent),
// lists and objects as compact JSON.
std::string wsF(const json& v);
// wsF of obj[key] ("" when obj is no object or lacks the key).
std::string wsF(const json& obj, std::string_view key);
// wsF with every "|" turned into a blank, so a line keeps its separators.
std::string wsFNoBars(const json& obj, std::string_view key);
// The location line of a Hub "where" object: road|limit|town|county|state|country|test.
std::string worldWhereField(const json& where);
// The shortest decimal that reads back as v, written without an exponent.
std::string plainNumber(double v);
// The standard refusal: the answer's non-empty "error" text, else "server said %d".
[[noreturn]] void worldHubRefused(const HubAnswer& a);
}  // namespace ov::world
