/*
 * Keeps the map and server last reported, cleaned on the way in, and hands them out as one set
 * under a mutex until they grow too old.
 */
#include "phone/play_info.h"
#include "base/text.h"
#include "phone/bus_handlers.h"
namespace ov::phone {

std::string cleanPlayText(std::string_view s) {
  std::string kept;
  kept.reserve(s.size());
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) continue;
    kept.push_back(c);
  }
  // A header value must not end in half a character, so the cut keeps whole ones.
  return cutBytes(trimSpace(kept), 60);
}

void PlayInfo::set(std::string_view map, std::string_view server, SteadyClock::time_point at) {
  // Cleaning happens before the lock, which then covers just the assignments.
  std::string m = cleanPlayText(map), s = cleanPlayText(server);
  std::scoped_lock l(mu_);
  map_ = std::move(m);
  server_ = std::move(s);
  at_ = at;
  set_ = true;
}

FSPlay PlayInfo::now(SteadyClock::time_point at) const {
  std::scoped_lock l(mu_);
  if (!set_ || at - at_ > kPlayFresh) return {};
  return {map_, server_, true};
}

PlayInfo& playInfo() {
  static PlayInfo p;
  return p;
}

void setFSPlay(const std::string& map, const std::string& server) { playInfo().set(map, server, SteadyClock::now()); }
FSPlay fsPlayNow() { return playInfo().now(SteadyClock::now()); }
}  // namespace ov::phone
