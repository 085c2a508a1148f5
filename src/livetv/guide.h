// The programme guide of the user's own channels.
#pragma once
#include <string>
#include <utility>
#include "livetv/channels.h"
namespace ov::livetv {
// The titles of the programme now on and the next one, from the cache only ("" when unknown).
std::pair<std::string, std::string> ltvEPGCached(const ltvChannel& c);
}  // namespace ov::livetv
