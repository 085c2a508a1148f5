// One row of the bus kind table: the kind, whether it needs a Hub address, and the
// handler it goes to. Each feature lists its rows beside its handlers (its
// bus_handlers.h); the program puts the rows together at start-up (app/bus_kinds.cpp).
#pragma once
#include <filesystem>
#include <string_view>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::bridge {

// What a table entry's handler is given.
struct HandlerCall {
  const std::filesystem::path& V;
  const std::filesystem::path& G;
  Response& reply;
  const shell::Config& settings;
  const Request& req;
};

struct KindEntry {
  std::string_view kind;
  bool needsHub;
  void (*call)(HandlerCall&);
  // The handler and what it is given, spelled from the call itself so a table check sees the real route.
  std::string_view handler, given;
};
}  // namespace ov::bridge

// A row: OV_BUS_KIND("kind", needsHub, handler, its arguments spelled from c: c.G, c.reply, ...).
#define OV_BUS_KIND(kind, hub, fn, ...) \
  ov::bridge::KindEntry{kind, hub, [](ov::bridge::HandlerCall& c) { fn(__VA_ARGS__); }, #fn, #__VA_ARGS__}
