// The identities the program acts for on the Hub: the player at this PC ("host")
// and the guests of a multiplayer game, with one run record per player key.
// Lock order: the Hub status lock, then the run table's lock, then an IdRun's answersMu, then its mu;
// the state lock is never held while one of the run locks is taken.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "shell/config.h"
namespace ov::hub {
namespace fs = std::filesystem;
using shell::Config;
using shell::Ident;
using Clock = std::chrono::system_clock;

// The Hub loop's state of one identity; every field but key under mu.
struct IdRun {
  std::string key;
  std::mutex mu;
  // Serialises a sequence that spans a Hub call (the story sticker answers: delete,
  // fetch, write), so mu itself is held only around each file step. Taken before mu.
  std::mutex answersMu;
  nlohmann::json msgs = nlohmann::json::object();  // message id → message
  int64_t lastMsg = 0;
  int64_t rev = 0;
  Clock::time_point syncAt{}, feedsAt{}, boardsAt{}, pollAt{}, dealerAt{}, lastUse{};
  std::string callsSig, err;
  std::optional<nlohmann::json> feeds, boards;
  bool poked = false;
  int64_t seed = 0;
  bool groupsOK = false;
};

// A guest counts as active this long after its last phone request.
inline constexpr auto kGuestActive = std::chrono::minutes(15);

bool isHostKey(std::string_view key);       // "" or "host"
bool validPlayerKey(std::string_view key);  // ^[a-zA-Z0-9_\-]{1,40}$
// The run of a key, made on first use and kept for the life of the process.
IdRun& runFor(const std::string& key);
// Every key of the run table.
std::vector<std::string> runKeys();
// The exchange folder of a player: the host's, or p/<key> inside it. Throws
// "bad player key" for a guest key outside the pattern.
fs::path idFolder(const fs::path& G, std::string_view key);

// A settings copy acting for the player; registers a guest on its first request
// (one registration per guest even when its first requests race). Throws ov::Error.
Config identCfg(const std::string& key, const std::string& name, const std::string& farm, const Config& c);
// Makes a signed-in identity the host's once config.json holds it, clears the host's
// messages, wakes the loop. Throws ov::Error when the settings cannot be saved: nothing
// changed then.
void signIn(const std::string& token, const std::string& id, const std::string& code, const std::string& name,
            const std::string& farm, const std::string& discord, const std::string& hub);
// Files the host identity of c under hubAccounts (by the normal form of its Hub).
void fileHostIdentity(Config& c);
// Empties the host's message cache.
void clearHostMessages();
}  // namespace ov::hub
