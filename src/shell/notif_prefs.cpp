/*
 * Reads one switch from a JSON file; parsing runs without exceptions, so broken text yields a
 * discarded value that the object test turns away.
 */
#include "shell/notif_prefs.h"

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "shell/config.h"

namespace ov::shell {
bool b3LoadPrefs() {
  RegularRead r = readRegularFile(shell::configDir() / "notifications.json", 65536);
  if (r.outcome != ReadOutcome::ok) return false;
  nlohmann::json j = nlohmann::json::parse(r.data, nullptr, false);
  if (!j.is_object()) return false;
  auto it = j.find("toast");
  return it != j.end() && it->is_boolean() && it->get<bool>();
}
}  // namespace ov::shell
