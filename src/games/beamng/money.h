// The desktop question before the BeamNG phone spends a large amount of OV Cash: which
// calls need it, its wording, and asking it one at a time with a time-out.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
namespace ov::beamng {

inline constexpr double kMoneyLimit = 1000;

struct MoneyCheck {
  bool guarded = false;  // a send or a buy
  bool ask = false;      // the player must say Yes first
  double amount = 0;
  std::string question;
};
using FriendNameFn = std::function<std::string(const std::string& id)>;
// Throws ov::Error ("bad request", "how much?", the buy's update hint). Guarded amounts
// that went out without a question in the last 10 minutes count towards the limit, so a
// payment cannot be split into small ones past the question.
MoneyCheck beamMoneyCheck(std::string_view path, std::string_view body, const FriendNameFn& friendName);
// Records a guarded amount that was sent without a question.
void noteUnaskedSpend(const MoneyCheck& check);
// Asks the player; returns when they said Yes, else throws ov::Error with the reason.
void beamAskApproval(const std::string& question);

// The nearest whole number with "," between groups of three digits.
std::string moneyText(double amount);
// White space runs as one blank, trimmed, longer than 40 characters cut with "...".
std::string oneLineMsg(std::string_view s);

// The question box (zenity here) and the wait for it; tests replace both, and the clock
// of the spending window. {} restores each.
void setBeamAsk(std::function<bool(const std::string&)> ask);
void setBeamAskTimeout(std::chrono::milliseconds limit);
void setMoneyClock(std::function<std::chrono::steady_clock::time_point()> now);
void resetMoneyWindow();

}  // namespace ov::beamng
