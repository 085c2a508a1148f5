// What the Hub dispatcher's own kinds share: reading request fields as texts,
// flags, integers and numbers, Hub calls with JSON bodies, query values and the
// minute arithmetic on Hub times.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "hub/hub_kinds.h"
namespace ov::hub {
using json = nlohmann::json;

// The first field of that name as a decimal 64-bit integer; 0 when it does not
// read as one (out of range included).
int64_t fieldInt(const bridge::Request& req, std::string_view name);
// The field as a finite number; 0 when it does not read as one.
double fieldNum(const bridge::Request& req, std::string_view name);
// True exactly for "true".
bool fieldFlag(const bridge::Request& req, std::string_view name);
// Every field of that name, in request order.
std::vector<std::string> fieldAll(const bridge::Request& req, std::string_view name);
// A value for a Hub query string (a blank becomes "+").
std::string qv(std::string_view value);

// The Hub's answer as an object: null (an empty answer) reads as {}; anything
// else that is not an object is a bad reply.
const json& replyObject(const json& reply);
// A key matched without regard to letter case (an exact match first); null when
// missing. ciText and ciTruth throw BadReply for a value of another type.
const json* ciFind(const json& o, std::string_view key);
std::string ciText(const json& o, std::string_view key);
bool ciTruth(const json& o, std::string_view key);
// Hub calls with the acting settings; the answer decoded into an object.
json hubGet(const HubCall& c, std::string_view path);
json hubPost(const HubCall& c, std::string_view path, const json& body);
// A POST whose answer is not read.
void hubSend(const HubCall& c, std::string_view path, const json& body);
// Whether GET /api/info names the feature as on.
bool infoFeature(const HubCall& c, std::string_view feature);

// Whole minutes of (a - b) milliseconds, truncated toward zero, without overflow.
int64_t msMinutes(int64_t a, int64_t b);
// The shortest decimal text that reads back as v, in exponent form (two exponent
// digits at least) from 1e+06 up and below 0.0001; 0 for values that are not finite.
std::string shortG(double v);
// a - b clamped to the 64-bit range.
int64_t satSub(int64_t a, int64_t b);
}  // namespace ov::hub
