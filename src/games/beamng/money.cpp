/*
 * Decides when a payment from the phone needs the player's Yes on the desktop, and gets that
 * answer. beamMoneyCheck judges a call and words the question, beamAskApproval puts it to the
 * player, and noteUnaskedSpend records what went through without one. The recorded amounts feed
 * back into later checks through one shared MoneyState. The box runs on its own thread, so a
 * caller waits no longer than the time limit.
 */
#include "games/beamng/money.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"
#include "platform/platform.h"
#include "shell/state.h"
namespace ov::beamng {
namespace {
using nlohmann::json;
using Mono = std::chrono::steady_clock;
constexpr auto kSpendWindow = std::chrono::minutes(10);
constexpr const char* kTitle = "Ostrevane Vorn - OV Cash";

struct MoneyState {
  std::mutex mu;  // guards everything but the question lock
  // An empty ask means the platform's own box, and an empty now means the steady clock.
  std::function<bool(const std::string&)> ask;
  std::chrono::milliseconds timeout{75000};
  std::function<Mono::time_point()> now;
  std::deque<std::pair<Mono::time_point, double>> unasked;
  // Kept apart from mu so that money checks and the setters still work while a box is open.
  std::mutex question;  // held while a question is open
};
MoneyState& money() {
  static MoneyState s;
  return s;
}
Mono::time_point moneyNow() {
  std::function<Mono::time_point()> f;
  {
    std::scoped_lock l(money().mu);
    // The clock is copied under the lock and called after it is released, so a replaced clock may
    // take the lock itself.
    f = money().now;
  }
  return f ? f() : Mono::now();
}
// Entries are appended as they happen, so the oldest sit in front and expiry can stop at the first
// one still in the window. An entry exactly ten minutes old still counts.
double recentUnasked(Mono::time_point now) {
  auto& s = money();
  std::scoped_lock l(s.mu);
  while (!s.unasked.empty() && now - s.unasked.front().first > kSpendWindow) s.unasked.pop_front();
  double sum = 0;
  for (const auto& [t, a] : s.unasked) sum += a;
  return sum;
}
// Drops the query and trailing slashes, so "/api/beam/cash/send//?x=1" is still recognised as a
// send.
std::string guardedPath(std::string_view path) {
  std::string p(path.substr(0, path.find('?')));
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}
}  // namespace

std::string moneyText(double amount) {
  double r = std::round(amount);  // halves away from zero
  bool neg = r < 0;
  std::string digits = fmt::format("{:.0f}", std::fabs(r));
  std::string out;
  for (size_t i = 0; i < digits.size(); i++) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one before the 2
    // and one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return neg ? "-" + out : out;
}

std::string oneLineMsg(std::string_view s) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    // Bytes that do not decode are copied through as text and are not taken for blanks.
    if (cp != kBadRune && isSpaceRune(cp)) {
      blank = true;
    } else {
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out.append(s.substr(i, n));
    }
    i += n;
  }
  if (charCount(out) > 40) {
    size_t i = 0;
    // Steps over 40 whole characters to find the byte offset, so the cut does not split a
    // multi-byte one.
    for (int chars = 0; chars < 40; chars++) {
      uint32_t cp;
      i += decodeUTF8(out, i, cp);
    }
    out = out.substr(0, i) + "...";
  }
  return out;
}

MoneyCheck beamMoneyCheck(std::string_view path, std::string_view body, const FriendNameFn& friendName) {
  MoneyCheck c;
  const std::string p = guardedPath(path);
  const bool send = p == "/api/beam/cash/send", buy = p == "/api/beam/market/buy";
  if (!send && !buy) return c;
  c.guarded = true;
  // With exceptions off, text that is not JSON yields a discarded value, which the object test
  // below turns into "bad request".
  json o = json::parse(body, nullptr, false);
  if (!o.is_object()) throw Error("bad request");
  auto number = [&](const char* key) -> std::optional<double> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  };
  std::optional<double> v = number(send ? "amount" : "price");
  if (send && (!v || *v < 1)) throw Error("how much?");
  if (buy && (!v || *v < 0)) throw Error("update OV Phone for BeamNG to buy on the Marketplace");
  c.amount = *v;
  // Exactly 1,000 passes without a question. After unasked payments of 600 and 400, even 1 more
  // asks.
  c.ask = c.amount > kMoneyLimit || recentUnasked(moneyNow()) + c.amount > kMoneyLimit;
  if (!c.ask) return c;
  if (send) {
    std::string to = o.contains("to") && o["to"].is_string() ? o["to"].get<std::string>() : "";
    std::string name = oneLineMsg(friendName && !to.empty() ? friendName(to) : "");
    if (name.empty()) name = "a friend";
    c.question = "OV Phone in BeamNG wants to send $" + moneyText(c.amount) + " OV Cash to " + name + ".";
  } else {
    c.question = "OV Phone in BeamNG wants to buy a Marketplace car setup for $" + moneyText(c.amount) + " OV Cash.";
  }
  return c;
}

void noteUnaskedSpend(const MoneyCheck& check) {
  // Amounts the player approved are left out, so they do not use up the unasked allowance.
  if (!check.guarded || check.ask || check.amount <= 0) return;
  auto now = moneyNow();
  std::scoped_lock l(money().mu);
  money().unasked.push_back({now, check.amount});
}

void beamAskApproval(const std::string& question) {
  auto& s = money();
  // A second question is refused at once instead of queueing. The lock is held until this call
  // returns or throws.
  std::unique_lock<std::mutex> open(s.question, std::try_to_lock);
  if (!open.owns_lock())
    throw Error("there's already a money question open in the Ostrevane Vorn window - answer that one first");
  shell::logf("BeamNG money: asking in the Vorn window: {}", question);
  std::function<bool(const std::string&)> ask;
  std::chrono::milliseconds limit;
  {
    std::scoped_lock l(s.mu);
    ask = s.ask;
    limit = s.timeout;
  }
  if (!ask) ask = [](const std::string& text) { return platform::askYesNo(kTitle, text); };
  // The box blocks until answered; after a time-out its answer lands in the slot unread.
  struct Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<bool> answer;
  };
  // Shared with the detached thread, which can outlive this call when the wait times out.
  auto slot = std::make_shared<Slot>();
  std::thread([slot, ask, text = question +
                              "\n\nOnly say Yes if YOU just did this on your phone.\nDidn't do it? Say No (another mod "
                              "may be trying)."] {
    bool yes = false;
    try {
      yes = ask(text);
    } catch (...) {
      yes = false;  // a box that cannot be shown counts as No
    }
    std::scoped_lock l(slot->mu);
    slot->answer = yes;
    slot->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> l(slot->mu);
  // The predicate covers an answer that arrives before the wait starts, as well as spurious
  // wake-ups.
  if (!slot->cv.wait_for(l, limit, [&] { return slot->answer.has_value(); })) {
    shell::logf("BeamNG money: no answer in time");
    throw Error("no answer in the Ostrevane Vorn window - nothing was sent");
  }
  if (!*slot->answer) {
    shell::logf("BeamNG money: turned down");
    throw Error("turned down in the Ostrevane Vorn window");
  }
  shell::logf("BeamNG money: OK'd");
}

void setBeamAsk(std::function<bool(const std::string&)> ask) {
  std::scoped_lock l(money().mu);
  money().ask = std::move(ask);
}
void setBeamAskTimeout(std::chrono::milliseconds limit) {
  std::scoped_lock l(money().mu);
  // Zero or less restores the 75 second default.
  money().timeout = limit.count() > 0 ? limit : std::chrono::milliseconds(75000);
}
void setMoneyClock(std::function<Mono::time_point()> now) {
  std::scoped_lock l(money().mu);
  money().now = std::move(now);
}
void resetMoneyWindow() {
  std::scoped_lock l(money().mu);
  money().unasked.clear();
}

}  // namespace ov::beamng
