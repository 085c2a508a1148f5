// The frame-rate gate every Ogg Theora file the program puts on disk for the game goes
// through (the Hub's post videos, the wardrobe TV's channel): the game can't safely play
// Theora video at every rate, so a file that fails is deleted and its id left alone for
// 15 minutes (the Hub re-makes it).
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
namespace ov::hub {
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
// The clock the blocks run on (the system clock when none is set; tests put theirs here).
std::function<std::chrono::system_clock::time_point()>& videoGateClock();
// Tests: forget every block.
void videoGateResetForTest();
}  // namespace ov::hub
