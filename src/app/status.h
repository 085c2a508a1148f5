// The status route: every block the page polls, in one JSON reply.
//
// The encoded reply is kept and sent again while no block changed: each block's owner
// guards it with a ChangedMutex or calls bumpChanges() when it changes it (base/sync.h).
// Blocks read from outside (files, the clock: folder picks, the launch plan, the mods
// folder, "active" marks) are read again once the kept reply is kStatusMaxAge old.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include "base/http.h"
namespace ov::app {
inline constexpr std::chrono::milliseconds kStatusMaxAge{1000};
void statusRoute(const http::Request& req, http::Response& res);
// The encoded reply, built again only when a block changed or the kept one is too old.
std::shared_ptr<const std::string> statusReply();
// How often the reply was built (tests).
uint64_t statusBuilds();
}  // namespace ov::app
