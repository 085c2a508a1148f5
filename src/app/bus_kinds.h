// The program's bus kinds: every feature's rows (each feature's bus_handlers.h) in one
// table sorted by kind, the kinds the dispatcher serves before the table, and the Hub
// dispatcher for the kinds of neither. A new feature adds its rows in its own header
// and one line here (bus_kinds.cpp).
#pragma once
#include <span>
#include "bridge/dispatch.h"
namespace ov::app {

// Sorted by kind; built once.
std::span<const bridge::KindEntry> busKindTable();
// "ai", "videoSearch", "videoGet" and "playInfo".
std::span<const bridge::KindEntry> ownBusKinds();
// All of it as the dispatcher takes it.
bridge::BusKinds programBusKinds();
}  // namespace ov::app
