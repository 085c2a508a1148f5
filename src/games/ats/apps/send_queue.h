// The truck phone's offline send queue: posts and messages the phone hands over to be
// sent later (queue.json in the data folder), sent one at a time by a tick through the
// same dispatcher as live requests, retried with a growing wait on network trouble.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
struct atsQItem {
  std::string id, kind, args, label, state, err;
  int64_t at = 0, tries = 0, next = 0, added = 0, done = 0;
  nlohmann::json result;  // null or an object
};
inline constexpr size_t kQueueArgsMax = 65536, kQueueWaitingMax = 50;
inline constexpr int kQueueTries = 6;

// Sends a kind with its stored arguments: (reply, "") or (null, error). Tests replace it.
extern std::function<std::pair<nlohmann::json, std::string>(const std::string& kind, const std::string& args)>
    atsQueueSend;
bool atsQueueRetryable(const std::string& err);
nlohmann::json atsQItemJSON(const atsQItem& it, bool withArgs);
// "atsQueueAdd", "atsQueueList", "atsQueueCancel", "atsQueueRetry" (each throws the
// phone's text).
nlohmann::json atsXQueueAdd(const std::vector<bridge::Field>& fields);
std::vector<atsQItem> atsQueueSnapshot();  // newest first
nlohmann::json atsQueueSet(const std::string& id, const std::string& action);
void atsQueueReg();
// Forgets the list in memory, so the next call loads the file again (tests).
void atsQueueResetForTest();
bool atsQueueBusyForTest();

// The send queue's background job of the truck loop.
void atsQueueTick();
}  // namespace ov::ats
