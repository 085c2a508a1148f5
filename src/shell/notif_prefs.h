// The notification page's settings file: notifications.json in the configuration
// folder, {"toast": boolean}, the switch for the program's own tray notes.
#pragma once
#include <string>
namespace ov::shell {
// The toast switch; a missing or unreadable file, or one without a boolean "toast", is off.
bool b3LoadPrefs();
}  // namespace ov::shell
