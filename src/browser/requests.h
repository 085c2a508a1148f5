// The request families behind handleWebOp, shared by the main browser's and the TVs' code.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include "bridge/bus.h"
#include "browser/engine.h"
#include "shell/config.h"
namespace ov::browser {
// A bounded number field: throws ov::Error "bad <name>" when it does not read as a finite
// number within [low, high].
double fwNum(std::string_view name, double low, double high, const bridge::Request& req);
// Yes for exactly "1" or "true".
inline bool fwYes(std::string_view v) { return v == "1" || v == "true"; }
// The main browser's state for a game key, in reply order.
void fwStateFields(const std::string& game, const std::function<void(std::string, std::string)>& add);
void handleWebTV(bridge::Response& reply, const std::string& game, const std::string& tv, const shell::Config& cfg,
                 const bridge::Request& req);
// Writes a line of the mod's own to the log as "browser: game: <text>": every character
// outside printable ASCII becomes a blank, over 160 characters it is cut to 159 and
// "…"; only the first 60 notes of a run are logged.
void fwGameNote(std::string_view text);
// How long a long poll waits at most (20 s; tests shorten it).
void setPollLengthForTests(std::chrono::milliseconds d);
std::chrono::milliseconds fwPollLength();
}  // namespace ov::browser
