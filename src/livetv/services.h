// What the rest of the program calls of Live TV.
#pragma once
namespace ov::http { class Mux; }
namespace ov::livetv {
void liveTVRoutes(http::Mux& mux);
}  // namespace ov::livetv
