// Game clips: where the desktop's game capture saves them, whether it can, the list,
// opening one, and pressing the capture keys on the game's window.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "bridge/registry.h"
#include "bridge/services.h"
#include "pad/capture.h"
#include "pad/services.h"
#include "platform/app_windows.h"
#include "platform/desktop_name.h"
#include "platform/platform.h"
#include "shell/desktop_pages.h"
#include "shell/reply.h"

namespace ov::pad {
namespace {
using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::string_view kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr std::string_view kCapturesValue = "{EDC0FE71-98D8-4F4A-B920-C8DC133CB165}";
// The capture keys and who takes them, in the words of this desktop: Windows' Game Bar
// there, elsewhere the desktop passes the keys to a recorder listening for them.
constexpr bool kOnWindows = platform::kDesktop == "windows";
constexpr std::string_view kKeysText = kOnWindows ? "Win + Alt + G" : "Super + Alt + G";
constexpr std::string_view kKeysTaker = kOnWindows ? "Windows" : "The desktop";

struct ClipAttempt {
  std::mutex mu;
  std::optional<std::chrono::steady_clock::time_point> last;
};
ClipAttempt& clipAttempt() {
  static ClipAttempt a;
  return a;
}

// A folder value of the key store, expanded and cleaned; "" when empty.
fs::path clipShellFolder(std::string_view value) {
  const std::string v = bridge::regRead(bridge::RegRoot::CurrentUser, kShellFolders, value);
  if (v.empty()) return {};
  const std::string expanded = b3ExpandEnv(v);
  if (expanded.empty()) return {};
  return fs::path(expanded).lexically_normal();
}

bool clipDWordIs(bridge::RegRoot root, std::string_view key, std::string_view name, uint32_t want) {
  auto v = bridge::regDWord(root, key, name);
  return v && *v == want;
}

json clipsStatus() {
  CaptureHooks& h = captureHooks();
  const fs::path dir = h.clipDir();
  std::error_code ec;
  const bool found = !dir.empty() && fs::is_directory(dir, ec);
  return {{"ok", true},
          {"dir", dir.string()},
          {"dirFound", found},
          {"clips", found ? clipList(dir, kClipsShown) : json::array()},
          {"capture", h.captureState()},
          {"running", h.running()},
          {"keys", kKeysText},
          {"canSend", true}};
}

json clipsRecordRoute(const http::Request&) {
  CaptureHooks& h = captureHooks();
  if (!h.running()) throw BadErr("start Farming Simulator 25 first: the clip is of the game");
  {
    ClipAttempt& a = clipAttempt();
    std::scoped_lock l(a.mu);
    const auto now = std::chrono::steady_clock::now();
    if (a.last && now - *a.last < 3s) throw BadErr("one moment: the last one is still being saved");
    a.last = now;  // also a failed attempt holds off the next
  }
  h.record();
  return {{"ok", true}, {"at", h.unixNow()}};
}

json clipsOpenRoute(const http::Request& req) {
  json body = json::object();
  shell::sgBody(req, body);  // a body that does not decode counts as an empty name
  const fs::path p = clipOpenPath(captureHooks().clipDir(), capText(body, "f"));
  shell::openFolder(p);
  return {{"ok", true}};
}
}  // namespace

std::string capText(const nlohmann::json& body, std::string_view key) {
  if (!body.is_object()) return {};
  if (auto it = body.find(std::string(key)); it != body.end()) return it->is_string() ? it->get<std::string>() : "";
  const std::string want = toLowerASCII(key);
  for (const auto& [k, v] : body.items())
    if (toLowerASCII(k) == want) return v.is_string() ? v.get<std::string>() : "";
  return {};
}

void clipForgetAttempt() {
  ClipAttempt& a = clipAttempt();
  std::scoped_lock l(a.mu);
  a.last.reset();
}

CaptureHooks& captureHooks() {
  static CaptureHooks h = [] {
    CaptureHooks d;
    d.clipDir = clipDir;
    d.captureState = captureStatus;
    d.record = clipRecord;
    d.running = bridge::gameRunningNow;
    d.raise = platform::raiseWindow;
    d.activeWindow = platform::activeWindow;
    d.keys = platform::sendKeys;
    d.pause = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    d.unixNow = [] { return int64_t(std::time(nullptr)); };
    return d;
  }();
  return h;
}

bool clipNameOK(const std::string& name) {
  std::string base;
  for (const char* ext : {".mp4", ".MP4"}) {
    const std::string_view e = ext;
    if (name.size() > e.size() && std::string_view(name).substr(name.size() - e.size()) == e) {
      base = name.substr(0, name.size() - e.size());
      break;
    }
  }
  if (base.empty() || !validUTF8(base) || charCount(base) > 180) return false;
  for (unsigned char c : base)
    if (c < 0x20 || std::string_view("\\/:*?\"<>|").find(char(c)) != std::string_view::npos) return false;
  return true;
}

std::string b3ExpandEnv(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('%', i);
    if (open == std::string_view::npos) break;
    const size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;  // a lone "%" ends the expansion
    out.append(text.substr(i, open - i));
    const std::string name(text.substr(open + 1, close - open - 1));
    if (const char* v = name.empty() ? nullptr : std::getenv(name.c_str())) out += v;
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

fs::path videosFolder() {
  if (fs::path v = platform::knownFolder(platform::Folder::Videos); !v.empty()) return v;
  if (fs::path v = clipShellFolder("My Video"); !v.empty()) return v;
  const fs::path home = platform::knownFolder(platform::Folder::Home);
  return home.empty() ? fs::path() : home / "Videos";
}

fs::path clipDir() {
  if (fs::path p = clipShellFolder(kCapturesValue); !p.empty()) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) return p;
  }
  const fs::path v = videosFolder();
  return v.empty() ? fs::path() : v / "Captures";
}

json clipList(const fs::path& folder, size_t most) {
  struct Row {
    std::string name;
    int64_t size, at;
  };
  std::vector<Row> rows;
  std::error_code ec;
  if (!folder.empty())
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!clipNameOK(name)) continue;
      std::error_code e2;
      if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;  // links are never listed
      const auto size = it->file_size(e2);
      if (e2) continue;
      const auto t = it->last_write_time(e2);
      if (e2) continue;
      const auto at = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::file_clock::to_sys(t).time_since_epoch())
                          .count();
      rows.push_back({name, int64_t(size), int64_t(at)});
    }
  // Newest first; equal times by name so the list does not change between calls.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.at != b.at ? a.at > b.at : a.name < b.name; });
  if (rows.size() > most) rows.resize(most);
  json out = json::array();
  for (const auto& r : rows) out.push_back({{"name", r.name}, {"size", r.size}, {"at", r.at}});
  return out;
}

json captureStatus() {
  using bridge::RegRoot;
  constexpr std::string_view gameDVR = "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
  auto state = [](const char* s, const char* detail) { return json{{"state", s}, {"detail", detail}}; };
  if (clipDWordIs(RegRoot::LocalMachine, "SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR", "AllowGameDVR", 0))
    return state("blocked",
                 "Game capture is turned off on this PC by a policy (for example a school or work PC). Only whoever "
                 "manages the PC can turn it on.");
  if (clipDWordIs(RegRoot::CurrentUser, "System\\GameConfigStore", "GameDVR_Enabled", 0) ||
      clipDWordIs(RegRoot::CurrentUser, gameDVR, "AppCaptureEnabled", 0))
    return state("off", "Game capture is switched off in Windows. Turn it on to save clips (the steps are below).");
  if (clipDWordIs(RegRoot::CurrentUser, gameDVR, "HistoricalCaptureEnabled", 0))
    return state("nobackground",
                 "Game capture is on, but \"Record what happened\" (background recording) is off. Without it Windows "
                 "can't save the last 30 seconds. Turn it on (the steps are below).");
  if (clipDWordIs(RegRoot::CurrentUser, gameDVR, "HistoricalCaptureEnabled", 1))
    return state("on",
                 "Game capture and \"Record what happened\" are on. Windows keeps the last 30 seconds of your game "
                 "ready to save.");
  return state("unknown",
               "Ostrevane Vorn couldn't tell from Windows' settings whether game capture is on. If the keys do "
               "nothing, check the steps below.");
}

void clipRecord() {
  CaptureHooks& h = captureHooks();
  const uint64_t win = hookNeed(h.gameWindow, "pad: CaptureHooks gameWindow", kCaptureFilledBy)();
  if (win == 0) throw BadErr("couldn't find the game's window. Click the game and press " + std::string(kKeysText));
  const std::string noSwitch = std::string(kKeysTaker) +
                               " didn't let Ostrevane Vorn switch to the game. Click the game and press " +
                               std::string(kKeysText);
  try {
    h.raise(win);
  } catch (const std::exception&) {
    throw BadErr(noSwitch);
  }
  h.pause(350ms);
  if (h.activeWindow() != win) throw BadErr(noSwitch);
  try {
    h.keys("super+alt+g");
  } catch (const std::exception&) {
    throw BadErr(std::string(kKeysTaker) + " didn't take the keys. Press " + std::string(kKeysText) + " in the game");
  }
}

fs::path clipOpenPath(const fs::path& folder, const std::string& name) {
  if (folder.empty()) throw BadErr("the clips folder wasn't found");
  if (name.empty()) return folder;
  if (!clipNameOK(name) || name.find("..") != std::string::npos) throw BadErr("that clip can't be opened");
  const fs::path p = folder / name;
  std::error_code ec;
  const auto st = fs::symlink_status(p, ec);  // a link is never opened
  if (ec || !fs::is_regular_file(st) || !shell::b3Under(folder, p)) throw BadErr("that clip isn't there any more");
  return p;
}

void clipRoutes(http::Mux& mux) {
  mux.handle("/api/clips", [](const http::Request&, http::Response& res) { shell::b3JSON(res, clipsStatus()); });
  shell::sgPost(mux, "/api/clips/record", clipsRecordRoute);
  shell::sgPost(mux, "/api/clips/open", clipsOpenRoute);
}
}  // namespace ov::pad
