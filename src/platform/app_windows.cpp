#include "platform/app_windows.h"
#include <cerrno>
#include <cstring>
#include <sstream>
#include "base/error.h"
#include "platform/process.h"
#include "platform/tied_children.h"
namespace ov::platform {
namespace {
constexpr auto kToolLimit = std::chrono::seconds(3);

RunResult runTool(const std::vector<std::string>& argv) {
  auto r = runProgram(argv, kToolLimit);
  if (r.code != 0) throw Error(argv[0] + " failed");
  return r;
}
}  // namespace

std::vector<TitledWindow> titledWindows() {
  // every visible window with a name; the titles are matched in our code, never in a pattern
  RunOptions merged;
  merged.mergeErrors = true;
  auto r = runProgram({"xdotool", "search", "--onlyvisible", "--name", "."}, kToolLimit, merged);
  std::vector<TitledWindow> out;
  // a search that matches nothing also ends with 1, but says nothing (no display does)
  if (r.code == 1 && r.out.empty()) return out;
  if (r.code != 0) throw Error("xdotool failed");
  std::istringstream ids(r.out);
  std::string line;
  while (std::getline(ids, line)) {
    uint64_t id = 0;
    try {
      id = std::stoull(line);
    } catch (...) {
      continue;
    }
    RunResult name;
    try {
      name = runProgram({"xdotool", "getwindowname", std::to_string(id)}, kToolLimit);
    } catch (const std::exception&) {
      continue;
    }
    if (name.code != 0) continue;
    std::string title = name.out;
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    out.push_back({id, title});
  }
  return out;
}

void setAbove(uint64_t id, bool on) {
  runTool({"wmctrl", "-i", "-r", std::to_string(id), "-b", on ? "add,above" : "remove,above"});
}

void minimiseWindow(uint64_t id) { runTool({"xdotool", "windowminimize", std::to_string(id)}); }

void raiseWindow(uint64_t id) { runTool({"xdotool", "windowactivate", "--sync", std::to_string(id)}); }

uint64_t activeWindow() {
  RunResult r;
  try {
    r = runProgram({"xdotool", "getactivewindow"}, kToolLimit);
  } catch (const std::exception&) {
    return 0;
  }
  if (r.code != 0) return 0;
  try {
    return std::stoull(r.out);
  } catch (...) {
    return 0;
  }
}

void sendKeys(const std::string& chord) {
  if (chord.empty() || chord.front() == '-' || hasNul(chord)) throw Error("xdotool: bad key chord");
  runTool({"xdotool", "key", chord});
}

void startDetached(const std::string& program, const std::vector<std::string>& args) {
  if (hasNul(program)) throw Error("start " + program + ": bad program");
  std::vector<std::string> all{program};
  for (const auto& a : args) {
    if (hasNul(a)) throw Error("start " + program + ": bad argument");
    all.push_back(a);
  }
  // Its output goes where ours does.
  Child child;
  child.argv = all;
  child.out = child.err = kOurFD;
  child.group = Child::Group::Ours;
  int err = 0;
  const pid_t pid = startFree(child, err);
  if (pid < 0) throw Error("start " + program + ": " + std::strerror(err));
  reapInBackground(pid);
}
}  // namespace ov::platform
