// What the rest of the program calls of shared game content outside the file bus.
#pragma once
namespace ov::http { class Mux; }
namespace ov::content {
void tuneWheelRoutes(http::Mux& mux);  // "/api/tw/tunes", "/api/tw/packs"
}  // namespace ov::content
