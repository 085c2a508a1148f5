// What the rest of the program calls of the BeamNG integration.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
namespace ov::http { class Mux; struct Request; struct Response; }
namespace ov::beamng {
void beamServe();   // the phone API server task; ends when it cannot listen
bool beamActive();  // the BeamNG phone was seen within the last 30 s
bool beamProcessRunning();  // idle probe: BeamNG.drive is in the process list
std::string beamLevel();    // the level the phone last named
// The status object the game phones read first.
nlohmann::json beamStatusJSON();
// The "beam" block of the status.
nlohmann::json beamStatus(const shell::Config& c);
// The "beamUpdate" block: state, installed, latest, error.
nlohmann::json beamUpdateState();
void beamTestAPI(const http::Request& req, http::Response& res);
void beamNewTokenAPI(const http::Request& req, http::Response& res);
bool isBeamFallback(const std::filesystem::path& gameFolder);
std::filesystem::path beamFallbackGame();
// The BeamNG user folders found, in the order found; empty when there is none.
std::vector<std::filesystem::path> beamDirs(const shell::Config& c);
}  // namespace ov::beamng
