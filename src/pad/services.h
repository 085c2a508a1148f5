// What the rest of the program calls of the phone controller, capture and QR.
#pragma once
namespace ov::http { class Mux; }
namespace ov::pad {
void padMain();  // the phone-controller server task
void padLocalRoutes(http::Mux& mux);
void shotShareRoutes(http::Mux& mux);
void clipRoutes(http::Mux& mux);
}  // namespace ov::pad
