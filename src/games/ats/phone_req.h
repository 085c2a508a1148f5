// The truck phone's requests: argument decoding, the inline kinds, and the shared phone
// kinds run through the bus dispatcher under the truck game's whitelist.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include <utility>
namespace ov::ats {

// No fields for absent, blank or "null" args; throws ov::Error "bad args" for a form
// that is neither a list of [name, value] pairs nor an object.
std::vector<bridge::Field> atsArgsToFields(std::string_view args);
std::string atsArg(const std::vector<bridge::Field>& fields, std::string_view name);
bool atsDenied(std::string_view kind);
const std::vector<std::string>& atsWhitelist();  // sorted by bytes
// Throws ov::Error with the refusal; the fields are already decoded.
bridge::Request atsBuildRequest(const std::filesystem::path& exchange, const std::string& kind,
                                const std::vector<bridge::Field>& fields);
nlohmann::json atsReplyRecord(const bridge::Response& r);
// (record, error): the record comes back with the error when the dispatcher said no.
std::pair<nlohmann::json, std::string> atsPhoneOp(const std::string& kind, const std::string& args);
nlohmann::json atsPhoneStatus();

// Phone requests of the plugin: (data, error); atsRunPhone throws the error.
std::pair<nlohmann::ordered_json, std::string> atsPhoneReq(const std::string& kind, const std::string& args);
nlohmann::json atsRunPhone(const std::string& kind, const nlohmann::json& fields);  // throws
}  // namespace ov::ats
