// Route registrars of the desktop pages served beside the core routes.
#pragma once
namespace ov::http { class Mux; }
namespace ov::app {
void b1Routes(http::Mux& mux);
void batch2Routes(http::Mux& mux);
void batch3Routes(http::Mux& mux);
}  // namespace ov::app
