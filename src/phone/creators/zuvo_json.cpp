/*
 * Turns request fields into JSON keys, and JSON answers into flat reply fields. zuvoFlatten copies
 * its prefix into one buffer, which a recursive walk extends and cuts back while appending to the
 * reply. The cap counts fields the reply already held, so earlier fields leave less room for the
 * answer. To keep names already sent from being repeated, zuvoSent has to be taken before
 * flattening and passed as skip.
 */
#include "phone/creators/zuvo_json.h"
#include <charconv>
#include <cmath>
#include <cstdint>
#include "base/text.h"
namespace ov::phone::creators {
namespace {
constexpr size_t kZuvoExtraBytes = 2000, kZuvoTextChars = 2000, kZuvoKeyChars = 24;

bool isZuvoExtraKey(std::string_view k) {
  if (k.empty() || k.size() > kZuvoKeyChars) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(k[0])) return false;
  for (char c : k)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

json zuvoExtraValue(const std::string& v) {
  std::string_view t = v;
  bool plus = !t.empty() && t[0] == '+';
  if (plus) t.remove_prefix(1);
  int64_t n = 0;
  // The plus is dropped first, so "+5" gives 5, while "+-3" is kept from parsing as -3 and stays
  // text. A number too large for 64 bits fails to parse and stays text as well.
  if (!t.empty() && !(plus && t[0] == '-') && parseInt(t, n)) return n;
  if (v == "true") return true;
  if (v == "false") return false;
  return v;
}

// The walk: name is one buffer that grows and shrinks with the depth.
void zuvoWalk(std::string& name, const json& value, bridge::Response& reply, const std::set<std::string>* skip) {
  if (reply.Fields.size() >= kZuvoFieldCap || value.is_null()) return;
  const size_t keep = name.size();
  if (value.is_array()) {
    // The count is the list's full size, so [true,null,"x"] under a_c gives a_cn 3, a_c0 and a_c2.
    // Counts are not looked up in skip; only single values are.
    reply.Fields.push_back(bridge::fI(name + "n", int64_t(value.size())));
    for (size_t i = 0; i < value.size() && reply.Fields.size() < kZuvoFieldCap; ++i) {
      name += std::to_string(i);
      zuvoWalk(name, value[i], reply, skip);
      name.resize(keep);
    }
    return;
  }
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end() && reply.Fields.size() < kZuvoFieldCap; ++it) {
      if (keep) name += '_';
      name += it.key();
      zuvoWalk(name, it.value(), reply, skip);
      name.resize(keep);
    }
    return;
  }
  // A single value needs a name, so a lone 5 under an empty prefix adds nothing.
  if (name.empty() || (skip && skip->count(name))) return;
  if (value.is_boolean())
    reply.Fields.push_back(bridge::fB(name, value.get<bool>()));
  else if (value.is_number())
    reply.add(name, zuvoNumber(value.get<double>()));
  else if (value.is_string())
    reply.add(name, clip(value.get_ref<const std::string&>(), kZuvoTextChars));
}
}  // namespace

void zuvoExtras(json& obj, const bridge::Request& req) {
  if (!obj.is_object()) obj = json::object();
  for (const auto& f : req.Fields) {
    std::string_view n = f.name;
    if (n.size() < 3 || n.substr(0, 2) != "x_" || !isZuvoExtraKey(n.substr(2))) continue;
    if (f.value.size() > kZuvoExtraBytes) continue;
    obj[std::string(n.substr(2))] = zuvoExtraValue(f.value);
  }
}

std::set<std::string> zuvoSent(const bridge::Response& reply) {
  std::set<std::string> names;
  for (const auto& f : reply.Fields) names.insert(f.name);
  return names;
}

void zuvoFlatten(const std::string& prefix, const json& value, bridge::Response& reply,
                 const std::set<std::string>* skip) {
  std::string name = prefix;
  zuvoWalk(name, value, reply, skip);
}

std::string zuvoNumber(double v) {
  if (v == 0) return "0";  // -0 too
  // Whole values inside 64 bits print as integers; 2^63 itself is outside.
  if (std::trunc(v) == v && v >= -9223372036854775808.0 && v < 9223372036854775808.0) return formatInt(int64_t(v));
  if (!std::isfinite(v)) return formatNumber(v);
  char buf[400];  // the shortest fixed form of any finite double is under 330 characters
  // The fixed format keeps exponents out: 0.000001 prints in full.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (res.ec != std::errc()) return formatNumber(v);
  return std::string(buf, res.ptr);
}
}  // namespace ov::phone::creators
