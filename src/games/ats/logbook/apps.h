// The logbook apps' settings (apps.json), convoy sharing with the Hub once a minute
// while driving, and the driving auto-reply to new one-to-one chat messages.
//
// Lock order: the settings lock, the convoy lock and the auto-reply lock are each held
// alone; the connector's atsMu is taken and released before any of them.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
struct atsAppsSettings {
  bool share = false, autoReply = false;
  std::vector<int64_t> shared;  // times of the deliveries shared, oldest first
};
inline constexpr size_t kSharedKept = 300;
atsAppsSettings atsAppsLoad();
atsAppsSettings atsAppsSave(const std::function<void(atsAppsSettings&)>& change);

// "atsAppsCfg" and "atsConvoy" (throws the error text).
nlohmann::json atsAppsCfgReq(const std::vector<bridge::Field>& fields);
nlohmann::json atsConvoyList();

// The Hub call of these apps (tests replace it): throws the sign-in text without a
// token, else what hubDo throws.
extern std::function<void(const std::string& method, const std::string& path, const nlohmann::json* body,
                          nlohmann::json* result)>
    atsAppsHubCall;
// Sends the driving reply (tests replace it).
extern std::function<void(const std::string& to)> atsAutoReplySend;
inline constexpr const char* kSignIn = "sign in to a Ostrevane Hub in Ostrevane Vorn first";
inline constexpr const char* kDrivingText = "I'm driving, I'll reply when parked.";

// The convoy body of a live trip, nullopt when there is none.
struct atsLiveTrip {
  std::string src, dst;
  int64_t mph = 0;
};
std::optional<atsLiveTrip> atsLiveTripNow();
// Forgets the convoy state and the auto-reply times (tests).
void atsAppsResetForTest();

// The logbook apps' pass, run by the truck loop every second.
void atsAppsTick();
// Offered each new incoming chat message; decides by itself and returns at once, true
// when it started a reply.
bool atsAutoReply(const std::string& senderID, const std::string& chatID);
}  // namespace ov::ats
