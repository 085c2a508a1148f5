// The push watcher: tells the truck phone, which cannot read the exchange folder, of
// new notifications, incoming messages, call changes and changed feeds.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <nlohmann/json.hpp>
#include "games/ats/session.h"
namespace ov::ats {
using atsPushSend = std::function<void(const std::string& kind, const nlohmann::json& data)>;
using atsReplyHook = std::function<void(const std::string& senderID, const std::string& chatID)>;

// The watcher's memory; the first look records and pushes nothing.
class atsPushWatch {
 public:
  void look(const std::filesystem::path& exchange, const atsPushSend& send, const atsReplyHook& autoReply,
            Steady::time_point now);

 private:
  bool lookSocial(const std::filesystem::path& exchange, const atsPushSend& send, const atsReplyHook& autoReply);
  int64_t socialTime_ = 0, callsTime_ = 0;  // nanoseconds; 0 for a missing file
  std::unordered_set<std::string> seenNotifs_, seenMsgs_;
  std::map<std::string, std::string> calls_;  // state by call id
  std::optional<Steady::time_point> lastHint_;
  bool primed_ = false;
};

// One look of the program's own watcher (run by the loop's task only).
void atsPushFrom(const std::filesystem::path& exchange, const atsPushSend& send);
// The phone app that opens a notification of that kind.
std::string atsNotifApp(std::string_view kind);

// The pushes' pass of the truck loop.
void atsPushTick();
}  // namespace ov::ats
