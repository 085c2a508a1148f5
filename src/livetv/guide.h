// The programme guide of the user's own channels.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include "livetv/channels.h"
namespace ov::livetv {
struct ltvProg {
  std::string Title;
  int64_t Start = 0, Stop = 0;  // Unix seconds
};
struct ltvEPGAnswer {
  std::string kind;  // "ok", "none" (an own channel without a guide) or "later" (free channels)
  std::optional<ltvProg> now, next;
};
// The programme now and next of a channel; may fetch.
ltvEPGAnswer ltvEPG(const ltvChannel& c);
// The titles of the programme now on and the next one, from the cache only ("" when unknown).
std::pair<std::string, std::string> ltvEPGCached(const ltvChannel& c);
}  // namespace ov::livetv
