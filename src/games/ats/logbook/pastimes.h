// The truck phone's daily pastimes: a quiz of five questions that is the same for
// every player on the same local day, the days the fun apps were opened (a streak),
// a joke of the day and a scratch card played against the Hub. Their state is
// fun.json in the data folder, read on every request.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
struct atsTriviaEntry {
  const char* q;
  std::array<const char*, 4> a;  // the first is the right answer
};
const std::vector<atsTriviaEntry>& atsTriviaBank();  // 100 entries
const std::vector<const char*>& atsJokes();          // 32 lines

// A number in [0, n) that depends only on the day and the label (n 0 gives 0).
uint32_t atsDayPick(int64_t day, std::string_view label, uint32_t n);
// One question of a day: a bank entry and the order its answers are shown in (shown
// position k shows the bank's answer order[k]).
struct atsTQDay {
  int c = 0;
  std::array<int, 4> order{0, 1, 2, 3};
  int right() const;  // the shown position of the right answer
};
std::vector<atsTQDay> atsTriviaDay(int64_t day);  // at most five

struct atsFunData {
  std::map<std::string, std::map<int, int>> answers;  // day text → question → shown answer
  int64_t right = 0, played = 0, streak = 0, best = 0, lastDay = 0, perfect = 0;
  std::vector<int64_t> opened;  // days "atsStreak" was asked, oldest first
};
inline constexpr size_t kFunDaysKept = 60, kFunOpenedKept = 400;
// Caller holds atsFunMu. A missing or unreadable file reads as all zero.
std::mutex& atsFunMu();
atsFunData atsFunReadLocked();
void atsFunSaveLocked(const atsFunData& d);  // a failed write is ignored
std::vector<std::string> atsTriviaBadges(const atsFunData& d);

// The phone's kinds (each throws the phone's text); today is the local day of now.
nlohmann::json atsTriviaReq();
nlohmann::json atsTriviaAnswerReq(const std::vector<bridge::Field>& fields);
nlohmann::json atsStreakReq();
nlohmann::json atsJokeReq();
nlohmann::json atsScratchReq();
}  // namespace ov::ats
