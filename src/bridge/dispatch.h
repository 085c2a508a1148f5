// Turns one bus request into one reply: refused kinds, the kind table, and what the
// program serves the kinds of no table with (the Hub dispatcher). The table is the
// program's (app/bus_kinds.cpp): the bus names no feature.
#pragma once
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::bridge {
namespace fs = std::filesystem;

inline constexpr std::string_view kRefused = "this page isn't on Ostrevane any more";
inline constexpr std::string_view kNoHub = "not connected to a Ostrevane Hub server";

// What the dispatcher serves with; set once at start-up, before the bus's first pass.
struct BusKinds {
  // Kinds served before the table and without the Hub rule (the AI, archive videos, play information).
  std::span<const KindEntry> own;
  // The table proper, sorted by kind: found by binary search.
  std::span<const KindEntry> table;
  // Whether the settings name a Hub address (a kind that needs one is refused without it).
  std::function<bool(const shell::Config&)> hubSet;
  // Every kind in neither list (it also needs a Hub address).
  std::function<void(HandlerCall&)> otherwise;
};
// Takes the program's kinds; throws ov::Error with kindTableProblem's text when they are not sound.
void setBusKinds(BusKinds kinds);
const BusKinds& busKinds();
// "" when the table is sorted, has no kind twice (also not in `own`) and names every
// entry's handler; else what is wrong with it.
std::string kindTableProblem(std::span<const KindEntry> own, std::span<const KindEntry> table);

bool refusedKind(std::string_view kind);
// Whether the kind is in the table (the own kinds included), and whether it needs a Hub address.
bool knownKind(std::string_view kind, bool* needsHub = nullptr);
size_t kindCount();
// Longer than 300 characters: the first 299 and "…".
std::string cutError(std::string_view err);

Response handleRes(const fs::path& V, const fs::path& G, const shell::Config& settings, const Request& req);
}  // namespace ov::bridge
