// Joining the online World: the request file the game mod answers, the join record, the
// ways a join starts the game, the progress the launcher page polls, and which career a
// click on Join uses.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
namespace ov::http { class Mux; }
namespace ov::world {
namespace fs = std::filesystem;

// world_state.xml as the mod writes it; nullopt for no answer (not XML, another root).
struct wjState {
  std::string state, message, ack;
  int64_t queue = 0, online = 0, cap = 0;
};
std::optional<wjState> parseJoinState(std::string_view xml);

std::pair<fs::path, bool> wjGameFolder();
bool wjGameRunning();
void wjLaunch(int64_t savegame);  // throws the planning or start error unchanged
// A new join id: the time in nanoseconds in base 36, never the same twice in one run.
std::string wjNewID();

nlohmann::ordered_json worldJoin(int64_t savegame);
nlohmann::ordered_json olStart(const fs::path& gameFolder, int64_t slot, const std::vector<int>& empties,
                               const std::string& title);
nlohmann::ordered_json worldJoinFirstTime(const fs::path& gameFolder);
nlohmann::ordered_json worldJoinProgress();
// Forgets the join record (tests start from a program that has joined nothing).
void wjReset();

nlohmann::ordered_json worldOnlineStatus();
// The play map of the Hub's live information: id, title, address; empty texts on any failure.
std::tuple<std::string, std::string, std::string> wjPlayMap();
std::string wjWorldMapMod(const fs::path& gameFolder);
nlohmann::ordered_json worldJoinServer(int64_t savegame, const std::string& server);
nlohmann::ordered_json worldJoinPlayMap(const fs::path& gameFolder, const std::string& playMap,
                                        const std::string& title, const std::string& url);
std::vector<std::string> wjWorldSteps();
std::vector<std::string> wjPlaySteps(const std::string& title);
}  // namespace ov::world
