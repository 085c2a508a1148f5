// The hosted server's report to the Hub every 15 s, the Hub's orders carried out from
// its replies, and the launcher's hosting routes.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>
#include "shell/config.h"
#include "world/online/dedicated.h"
namespace ov::world {

// What every server key of the configured Hub begins with (the setting; its default
// when a record holds none).
std::string serverKeyPrefix(const shell::Config& c);

struct serverReply {
  std::string label, cmd, cmdId;
};
// The Hub's reply decoded; throws ov::Error when it is not a JSON object.
serverReply decodeServerReply(std::string_view body);
// POSTs the body to the Hub with the key; throws the request's failure.
serverReply serverPost(const std::string& key, const nlohmann::ordered_json& body, const shell::Config& c);

void serverReportOnce();
// One pass of the loop: a report, a fault caught.
void serverLoopPass();

nlohmann::ordered_json serverHostState();
// Forgets the hosting record (tests start from a program that has reported nothing).
void hostReset();
}  // namespace ov::world
