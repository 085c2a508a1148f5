// The game's wardrobe TV: a folder "tv" in the player's exchange folder kept in step
// with the Hub's video channel, and the frame-rate gate every Ogg Theora file the
// program puts on disk for the game goes through.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include "shell/config.h"
namespace ov::livetv {
struct TheoraRate {
  uint32_t num = 0, den = 0;
  bool found = false;
};
// The frame rate of the first Theora header in the file's first 8 KiB.
TheoraRate theoraRate(const std::filesystem::path& file);
// Found, a numerator of 1 to 200,000, a denominator not 0 and 1 to 31 frames a second.
bool gameVideoSafe(const std::filesystem::path& file);
// True for a safe file; otherwise deletes it, blocks the id for 15 minutes and logs why.
bool checkGameVideo(const std::string& id, const std::filesystem::path& file);
bool videoBlocked(const std::string& id);
void blockVideo(const std::string& id);

// Makes the folder match the Hub's channel; throws ov::Error (a Hub without a channel
// is not a failure).
void tvSync(const std::filesystem::path& folder, const shell::Config& c);
// One pass for the player at this PC, when the game folder is known and a Hub token is held.
void tvTick();
// The start-up task: 15 seconds in, then a pass a minute.
void tvLoop();
// Tests: forget the remembered failure and every block.
void tvResetForTest();
}  // namespace ov::livetv
