// Voice lines: a line of text spoken by one of the Hub's online voices, fetched as
// Ogg audio into the exchange folder's "tts" cache, kept for a day, with a pause
// after the Hub failures that make asking again pointless for a while.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
namespace ov::phone {
// 24 lower-case hex digits naming a line of one Hub.
std::string ttsLocalKey(std::string_view normHub, std::string_view who, std::string_view text);
// The pause's message while it lasts, else "".
std::string ttsWait();
// A pause of d from now, replacing any earlier one.
void ttsPause(std::chrono::steady_clock::duration d, const std::string& message);
// The clock of the pause; tests set their own (nullptr restores the real one).
void setTTSClock(std::function<std::chrono::steady_clock::time_point()> now);
}  // namespace ov::phone
