// The Clips and Screenshots pages: game clips saved by the desktop's game capture, and
// sharing one of the game's screenshots as a post on the Hub. What they need of other
// parts of the program comes through replaceable function values: this folder's own
// are set from the start, the others' filled at start-up (app/wiring.cpp wirePad), and
// tests replace any of them.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/hooks.h"
#include "base/image.h"
#include "shell/config.h"

namespace ov::pad {
namespace fs = std::filesystem;

struct CaptureHooks {
  // Clips.
  std::function<fs::path()> clipDir;                 // default: clipDir()
  std::function<nlohmann::json()> captureState;      // default: captureStatus()
  std::function<void()> record;                      // default: clipRecord(); throws BadErr
  std::function<bool()> running;                     // default: the game watch
  std::function<uint64_t()> gameWindow;              // the farm game's main window, 0 when none
  std::function<void(uint64_t)> raise;               // default: platform::raiseWindow
  std::function<uint64_t()> activeWindow;            // default: platform::activeWindow
  std::function<void(const std::string&)> keys;      // default: platform::sendKeys
  std::function<void(std::chrono::milliseconds)> pause;
  std::function<int64_t()> unixNow;
  // Screenshots.
  std::function<fs::path()> shotsFolder;                       // the game's "screenshots", "" when unknown
  std::function<nlohmann::json(const fs::path&)> shotList;     // rows {"name","size","at"}, newest first
  std::function<bool(const shell::Config&)> signedIn;
  // POST "/api/posts" with the multipart body; the post's id. Throws with the Hub's words.
  std::function<std::string(const shell::Config&, std::string body, std::string contentType)> post;
  std::function<std::string(const shell::Config&)> hubSite;

  // The members above that nobody filled, listed by hand: a member added above goes
  // into this list too (the program's wiring test asks every record for its missing()).
  std::vector<std::string> missing() const {
    return hooksMissing("clipDir", clipDir, "captureState", captureState, "record", record, "running", running,
                        "gameWindow", gameWindow, "raise", raise, "activeWindow", activeWindow, "keys", keys,
                        "pause", pause, "unixNow", unixNow, "shotsFolder", shotsFolder, "shotList", shotList,
                        "signedIn", signedIn, "post", post, "hubSite", hubSite);
  }
};
// The hooks with every default that this folder can give already set; the game window,
// the shots and the Hub's are the wiring's.
CaptureHooks& captureHooks();
// Who fills the hooks the defaults leave, for hookNeed's error:
// "<what> is not filled (app/wiring.cpp wirePad)".
inline constexpr const char* kCaptureFilledBy = "app/wiring.cpp wirePad";

// A text member of a page's body, its key matched regardless of letter case; "" when none.
std::string capText(const nlohmann::json& body, std::string_view key);

// Clips.
inline constexpr size_t kClipsShown = 40;
// Tests: forget the time of the last recording attempt.
void clipForgetAttempt();
bool clipNameOK(const std::string& name);
fs::path videosFolder();
fs::path clipDir();
// "%NAME%" pairs replaced once from the environment, left to right; a lone "%" ends it.
std::string b3ExpandEnv(std::string_view text);
// {"name","size","at"} of the clips, newest first, at most `most`.
nlohmann::json clipList(const fs::path& folder, size_t most);
// {"state","detail"} from the key store.
nlohmann::json captureStatus();
// Brings the game to the front and presses the capture keys; throws BadErr.
void clipRecord();
// The clip (or, for "", the folder) to open; throws BadErr.
fs::path clipOpenPath(const fs::path& folder, const std::string& name);

// Screenshots.
// The screenshot as a JPEG of at most 1920 on its longer side; throws BadErr.
std::string shotJPEG(const fs::path& path);
// Posts it with the caption; the post's id. Throws BadErr.
std::string shotShare(const fs::path& folder, const std::string& name, const std::string& caption,
                      const std::string& audience, const shell::Config& settings);
}  // namespace ov::pad
