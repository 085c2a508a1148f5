// Turns one bus request into one reply: refused kinds, the kind table, the kinds
// the bridge answers itself, and the Hub dispatcher for everything else.
#pragma once
#include <filesystem>
#include <string_view>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::bridge {
namespace fs = std::filesystem;

// What a table entry's handler is given.
struct HandlerCall {
  const fs::path& V;
  const fs::path& G;
  Response& reply;
  const shell::Config& settings;
  const Request& req;
};

inline constexpr std::string_view kRefused = "this page isn't on Ostrevane any more";
inline constexpr std::string_view kNoHub = "not connected to a Ostrevane Hub server";

bool refusedKind(std::string_view kind);
// Whether the kind is in the table (the four served here included), and whether it needs a Hub address.
bool knownKind(std::string_view kind, bool* needsHub = nullptr);
size_t kindCount();
// Longer than 300 characters: the first 299 and "…".
std::string cutError(std::string_view err);

Response handleRes(const fs::path& V, const fs::path& G, const shell::Config& settings, const Request& req);

// The kinds served by the bridge itself (the AI, archive videos, play information).
void serveAI(const fs::path& V, const fs::path& G, Response& reply, const shell::Config& settings, const Request& req);
void serveVideoSearch(const fs::path& V, Response& reply, const shell::Config& settings, const Request& req);
void serveVideoGet(const fs::path& G, Response& reply, const shell::Config& settings, const Request& req);
}  // namespace ov::bridge
