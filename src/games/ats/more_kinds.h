// The truck phone's extra kinds: a registry filled at start by the units that answer
// them, each with its calls per minute, and the helpers those answers use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
// (record or null for none, error); an exception it raises is caught and logged. The
// record's keys reach the phone in the order it holds them.
using atsMoreFn = std::function<std::pair<nlohmann::ordered_json, std::string>(const std::vector<bridge::Field>&)>;
inline constexpr size_t kMoreLimit = 235520;  // JSON bytes of an extra kind's answer

// An answer made by f: its record, or its ov::Error's text as the phone's error.
std::pair<nlohmann::ordered_json, std::string> atsMoreAnswer(const std::function<nlohmann::ordered_json()>& f);
// Registers a kind before the pipe server runs; a kind given twice stops the program.
void atsMoreReg(const std::string& kind, int perMin, atsMoreFn fn);
// True when the kind had fewer than perMin (60 when 0 or less) allowed calls in the
// last 60 s; the call is then recorded. A refused call is not recorded.
bool atsMoreAllow(const std::string& kind, int perMin);
// Shrinks the record by halving its longest list until its JSON text fits (24 passes).
void atsFit(nlohmann::json& record, size_t limit);
void atsFit(nlohmann::ordered_json& record, size_t limit);
// Halves the longest list of two or more elements held under a key; false when none.
bool atsHalveLongest(nlohmann::json& record);
bool atsHalveLongest(nlohmann::ordered_json& record);
// The first field's value as an integer in [min, max]; def when missing or unreadable.
int64_t atsArgInt(const std::vector<bridge::Field>& fields, std::string_view name, int64_t def, int64_t min,
                  int64_t max);
// (false, 0) when the field is missing, empty or not a finite number.
std::pair<bool, double> atsArgFloat(const std::vector<bridge::Field>& fields, std::string_view name);
// The text at key of an object, as written; "" when missing or not a text.
std::string atsText(const nlohmann::json& j, const char* key);
// Forgets every kind and the call times (tests).
void atsMoreResetForTest();

// What an owner of phone kinds answers: handled false leaves the kind to others. The
// record's keys go to the phone in the order it holds them (sorted for one made as json).
struct atsKindAnswer {
  nlohmann::ordered_json data;
  std::string error;
  bool handled = false;
};
// The extra kinds registered by other units.
atsKindAnswer atsMoreReq(const std::string& kind, const std::vector<bridge::Field>& fields);
std::vector<std::string> atsMoreKinds();
}  // namespace ov::ats
