// What the shell calls of the Hub client: its tasks, routes and status block.
#pragma once
#include <string>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
namespace ov::http { class Mux; struct Request; struct Response; }
namespace ov::hub {
using shell::Config;

void hubLoop();     // runs for the life of the process
void appCtlLoop();  // the farm-control long poll
void hubWake();     // wakes the Hub loop without waiting

// The "hub" block of the status: info, error, lastSync, aiLeft, nameError, players.
nlohmann::json hubStatus();
// Files the identity of `prev`'s Hub away and restores one kept for `next`'s Hub.
void switchHubAccount(Config& next, const Config& prev);
// What a save that changed the Hub address did to the signed-in account (`before` the
// save, `after` switchHubAccount ran): where it was put away and how to get it back, or
// which kept account came back; empty when the account stayed as it was.
std::string hubSwitchNote(const Config& before, const Config& after);
// "this Hub address is not encrypted, so signing in is off" when the settings name a Hub
// that signing in would reach in clear; else empty.
std::string plainHubNote(const Config& c);
// The Hub's answer on a user name, or {"ok":false,"error":...}.
nlohmann::json hubNameCheck(const Config& c, const std::string& name);

// Sign-in routes, registered directly by the server.
void hubDiscordAPI(http::Mux& mux);
void hubSignInAPI(http::Mux& mux);
void hubWebVornAPI(http::Mux& mux);
}  // namespace ov::hub
