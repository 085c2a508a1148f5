// Media players on the desktop's session bus (MPRIS), read with busctl and steered with
// playerctl, both by argument vector. Only names that pass mprisNameOK become arguments.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>
namespace ov::platform {

// A session bus can be reached (DBUS_SESSION_BUS_ADDRESS, or $XDG_RUNTIME_DIR/bus) and
// busctl is installed.
bool sessionBusAvailable();
// ^org\.mpris\.MediaPlayer2\.[A-Za-z0-9_.-]{1,200}$
bool mprisNameOK(std::string_view name);
// The bus names of the players now on the bus, sorted; names that fail the check are left
// out. Throws ov::Error when the bus does not answer.
std::vector<std::string> mprisPlayers();
// Every property of one interface of the player's object, as busctl's JSON:
// {"Name": {"type": "s", "data": …}, …}. Throws ov::Error.
nlohmann::json mprisProperties(const std::string& busName, const std::string& iface);
// playerctl -p <the name's part after "org.mpris.MediaPlayer2."> <args…>; throws ov::Error
// when it fails.
void mprisCommand(const std::string& busName, const std::vector<std::string>& args);
}  // namespace ov::platform
