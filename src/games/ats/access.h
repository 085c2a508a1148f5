// Whether the Hub lets this account see the truck-game page yet, kept for two minutes,
// and the "Get notified" list.
#pragma once
#include <chrono>
#include <string>
#include <nlohmann/json.hpp>
#include "shell/config.h"
namespace ov::http { class Mux; }
namespace ov::ats {

struct atsAccessInfo {
  bool known = false, canSee = false, isPublic = false, signedIn = false, joined = false;
  int64_t count = 0;
  nlohmann::json app;  // null when empty
  std::string error;
  // The status of the Hub's reply that gave the error; 0 when the Hub wasn't reached.
  long hubStatus = 0;
  // When the Hub gave no usable answer: how the pages say it, and below it what the
  // connection said in plain words (error keeps the connection's own, for the log).
  std::string away, said;
  nlohmann::json toJSON() const;
};
// Decodes a Hub state; false when the body is not an object of that shape.
bool atsDecodeAccess(std::string_view body, atsAccessInfo& a);

atsAccessInfo atsAccess(bool fresh);
void atsForgetAccess();  // tests
void atsSoonAPI(http::Mux& mux);
}  // namespace ov::ats
