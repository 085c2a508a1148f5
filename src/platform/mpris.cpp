/*
 * Lists media players on the session bus, reads their properties and sends them commands by
 * running two external tools. Reads go through busctl(), which runs the tool under a time limit,
 * turns a failed run or unreadable output into an Error and hands back the first value of the
 * reply. Commands go to playerctl instead and return nothing but success or an Error. A caller's
 * bus name is checked before it is put in an argument vector, and names listed from the bus pass
 * the same check.
 */
#include "platform/mpris.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "base/error.h"
#include "base/regex.h"
#include "base/text.h"
#include "platform/process.h"
namespace ov::platform {
namespace {
using namespace std::chrono_literals;
constexpr auto kBusCallLimit = 3s;
constexpr std::string_view kPrefix = "org.mpris.MediaPlayer2.";
OV_RE(mprisRule, R"(^org\.mpris\.MediaPlayer2\.[A-Za-z0-9_.\-]{1,200}$)")

nlohmann::json busctl(const std::vector<std::string>& args) {
  // The tool's own limit of 2 seconds is shorter than the 3 seconds given to runProgram, so a
  // silent player normally ends in busctl's error text, not in a killed process.
  std::vector<std::string> argv = {"busctl", "--user", "--json=short", "--timeout=2"};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult r = runProgram(argv, kBusCallLimit, RunOptions{.mergeErrors = true});
  if (r.code != 0) {
    const std::string why = trimSpace(r.out);
    throw Error("the session bus didn't answer" + (why.empty() ? "" : ": " + clip(oneLine(why), 160)));
  }
  // With exceptions turned off, malformed text gives a discarded value, which the next test turns
  // into the same Error as a wrong shape.
  auto j = nlohmann::json::parse(r.out, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("data") || !j["data"].is_array() || j["data"].empty())
    throw Error("the session bus gave an answer that can't be read");
  // "data" holds the reply's output arguments. ListNames and GetAll each return one, so
  // {"type":"as","data":[["a","b"]]} yields ["a","b"].
  return j["data"][0];
}
}  // namespace

bool sessionBusAvailable() {
  if (!findProgram("busctl")) return false;
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || !*run) return false;
  struct stat st {};
  // This proves only that a socket file exists; whether a bus answers shows at the first call.
  return ::stat((std::filesystem::path(run) / "bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool mprisNameOK(std::string_view name) { return RE2::FullMatch(name, mprisRule()); }

std::vector<std::string> mprisPlayers() {
  const auto names = busctl({"call", "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "ListNames"});
  std::vector<std::string> out;
  if (!names.is_array()) return out;
  for (const auto& n : names)
    if (n.is_string() && mprisNameOK(n.get<std::string>())) out.push_back(n.get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

nlohmann::json mprisProperties(const std::string& busName, const std::string& iface) {
  if (!mprisNameOK(busName)) throw Error("not a media player's name");
  auto p = busctl({"call", busName, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "GetAll", "s", iface});
  if (!p.is_object()) throw Error("the player's properties can't be read");
  return p;
}

void mprisCommand(const std::string& busName, const std::vector<std::string>& args) {
  if (!mprisNameOK(busName)) throw Error("not a media player's name");
  // The check above guarantees the 23-character prefix and at least one character after it, so
  // substr can't throw: "org.mpris.MediaPlayer2.vlc" becomes "vlc".
  std::vector<std::string> argv = {"playerctl", "-p", busName.substr(kPrefix.size())};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult r = runProgram(argv, 5s, RunOptions{.mergeErrors = true});
  if (r.code != 0) throw Error("playerctl: " + clip(oneLine(r.out), 160));
}
}  // namespace ov::platform
