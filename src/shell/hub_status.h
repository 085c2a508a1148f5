// The Hub status record: what the Hub client last learned of its Hub (filled by the
// Hub loop), read by the status file and the status route. It sits on the floor so
// that readers need not know the Hub client.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <nlohmann/json.hpp>
#include "base/sync.h"
namespace ov::shell {

// Under its own lock (taken before the state lock).
struct HubStatus {
  ChangedMutex mu;  // its changes count for the status reply
  nlohmann::json info = nlohmann::json::object();
  std::map<std::string, bool> features;
  std::string error;
  std::string headline;  // how the pages say the error when the Hub gave no usable reply, else ""
  std::string detail;    // under that headline what the connection said in plain words, "" for none
  std::chrono::system_clock::time_point lastSync{};
  int64_t aiLeft = 0;
  std::string nameError;
};
HubStatus& hubStatusRecord();
}  // namespace ov::shell
