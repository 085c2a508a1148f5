// The program's entry: start mode, single-instance handover, start sequence.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
namespace ov::http { class Server; }
namespace ov::app {

struct StartMode {
  bool background = false;  // no browser page at start
  bool world = false;       // open the World launcher window
  bool launch = false;      // start the game
  bool operator==(const StartMode&) const = default;
};
// The arguments after the program's path, each compared whole.
StartMode parseStartMode(const std::vector<std::string>& args);

// True when version a is strictly newer than b (dotted decimal parts; missing or
// non-numeric parts count 0).
bool newerVersion(std::string_view a, std::string_view b);
// The version of our program answering at base ("http://host:port/"), or "".
std::string runningVornVersion(const std::string& base);
// A server bound to the listen address, or nullptr when the address is taken.
std::unique_ptr<http::Server> listenHere();
// Stops an older copy at base and takes its address; nullptr when not done.
std::unique_ptr<http::Server> takeOverOlderVorn(const std::string& base);
// The version of the copy we replaced ("" when none).
const std::string& replacedVersion();
// The obsolete start-up script in the Windows start-up folder, "" without APPDATA.
std::filesystem::path startupFile();
// "http://" + listen address + "/".
std::string baseAddress();

int vornMain(int argc, char** argv);
}  // namespace ov::app
