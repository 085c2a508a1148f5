// The digging mini-game's two JSON routines: request fields named x_… become keys of
// a Hub request, and any Hub answer becomes reply fields.
#pragma once
#include <set>
#include <string>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::creators {
// No more fields are flattened into a reply once it holds this many.
inline constexpr size_t kZuvoFieldCap = 800;

// Adds the request's x_<key> fields (key: a letter, then up to 23 letters or digits;
// values of 2,000 bytes at most) to obj: a 64-bit integer, true/false, or the text.
void zuvoExtras(json& obj, const bridge::Request& req);
// The names of the reply's fields so far.
std::set<std::string> zuvoSent(const bridge::Response& reply);
// Appends value as fields under prefix: a list as <prefix>n and <prefix>0…, an object
// by key (<prefix>_<key>), anything else as one field unless its name is in skip.
void zuvoFlatten(const std::string& prefix, const json& value, bridge::Response& reply,
                 const std::set<std::string>* skip = nullptr);
// A number as the reply writes it: whole values as integers, others in the shortest
// plain decimal form, never with an exponent.
std::string zuvoNumber(double v);
}  // namespace ov::phone::creators
