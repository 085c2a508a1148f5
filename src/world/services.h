// What the rest of the program calls of the World launcher, servers and online play.
#pragma once
#include <chrono>
#include <string>
namespace ov::http { class Mux; }
namespace ov::world {
void worldAPI(http::Mux& mux);
// Opens base + "world/?app=1" as an app window (else in the default browser); reports nothing.
void openWorldWindow(const std::string& base);
// Polls base + "api/world/status" until it answers or the limit passes.
void waitForVorn(const std::string& base, std::chrono::milliseconds limit);
void serverLoop();       // puts the report every 15 s on the shared ticker (returns at once)
void serversFileLoop();  // runs for the life of the process
void voxRoutes(http::Mux& mux);
bool voxFast();
bool worldMvFast();
}  // namespace ov::world
