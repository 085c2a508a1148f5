// The BeamNG phone API's server and guard: only this PC's host names, only BeamNG's
// own page origins, only requests with the token, and a rate limit on POST.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "shell/config.h"
#include <filesystem>
namespace ov::beamng {
using SysTime = std::chrono::system_clock::time_point;

inline constexpr int kDefaultBeamPort = 47820;
inline constexpr int kBucketSize = 40;
inline constexpr double kBucketRefillPerSecond = 10;

int beamPortOf(int64_t configured);  // the configured port, or 47820 outside 1..65535
bool beamHostOK(std::string_view host, int port);
bool beamOriginOK(std::string_view origin);
// One token from the shared POST bucket (40, refilled 10 a second).
bool takeBucket(std::chrono::steady_clock::time_point now);
// A level or vehicle name reduced to plain ASCII label characters, at most 60 characters.
std::string beamLabel(std::string_view text);
// The guard in front of the route table; port is the port the server listens on.
http::Handler beamGuard(int port, http::Handler next);
std::string beamLevel();
std::string beamVehicle();
// The phone's last-seen time (unset: never) and its restore, for the desktop self-test.
std::optional<SysTime> beamSeen();
void setBeamSeen(std::optional<SysTime> t, std::string level);
// True when any process path's last element is one of BeamNG's program names.
bool beamInList(const std::vector<std::string>& procs);
// (known, running): whether BeamNG runs; replaceable (tests).
extern std::function<std::pair<bool, bool>()> beamRunning;

void beamJSON(http::Response& res, int status, const nlohmann::json& v);
void beamJSONText(http::Response& res, int status, std::string body);  // body: encoded JSON with its line end
// The encoded status object (beamStatusJSON) with its clock at nowMillis, from a kept
// encoding built again only when a block it reads changed; how often it was built (tests).
std::string beamStatusBody(int64_t nowMillis);
std::string beamStatusBody();
uint64_t beamStatusBuilds();
void beamFail(http::Response& res, int status, std::string_view text);

// Clock of the guard's bucket and activity (tests replace it; {} restores).
struct BeamClock {
  std::function<std::chrono::steady_clock::time_point()> mono;
  std::function<SysTime()> wall;
};
void setBeamClock(BeamClock c);

// The listen address for the settings and environment; the routes behind the guard.
std::string beamListenAddress(int64_t configuredPort);
http::Handler beamRoutes();
// A server bound to addr (loopback peers only, whatever the address) whose guard expects
// the port actually listened on; nullptr with *err set when the bind fails.
std::unique_ptr<http::Server> beamListen(const std::string& addr, std::string* err);
// Listening state (for the status and the self-test).
std::string beamListening();
void setListening(std::string addr, std::string error, int port);
// The request environment of a phone request or document read: the settings, the farm
// game's folder (the fallback when there is none) and the exchange folder inside it.
struct BeamEnvironment {
  shell::Config settings;
  std::filesystem::path game, exchange;
};
BeamEnvironment beamEnv();
// The change feed's tick and ping interval (tests shorten them).
struct BeamFeedTiming {
  std::chrono::milliseconds tick{1000};
  std::chrono::milliseconds ping{15000};
};
void setBeamFeedTiming(BeamFeedTiming t);
// How long POST /v1/req with hold waits for its answer (tests shorten it).
struct BeamHoldTiming {
  std::chrono::milliseconds wait{60000};
};
void setBeamHoldTiming(BeamHoldTiming t);
// Resets the guard's bucket and activity (tests).
void resetBeamActivity();
}  // namespace ov::beamng
