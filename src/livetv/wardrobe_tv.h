// The game's wardrobe TV: a folder "tv" in the player's exchange folder kept in step
// with the Hub's video channel. Its videos pass the frame-rate gate every Ogg Theora
// file the program puts on disk for the game goes through (the Hub client's).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include "hub/video_gate.h"
#include "shell/config.h"
namespace ov::livetv {
// Makes the folder match the Hub's channel; throws ov::Error (a Hub without a channel
// is not a failure).
void tvSync(const std::filesystem::path& folder, const shell::Config& c);
// One pass for the player at this PC, when the game folder is known and a Hub token is held.
void tvTick();
// The start-up task: 15 seconds in, then a pass a minute.
void tvLoop();
// Tests: forget the remembered failure and every block of the gate.
void tvResetForTest();
}  // namespace ov::livetv
