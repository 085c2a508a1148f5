// What the rest of the program calls of the phone controller, capture and QR.
#pragma once
#include <nlohmann/json_fwd.hpp>
namespace ov::http { class Mux; }
namespace ov::pad {
void padMain();  // the phone-controller server task
void padLocalRoutes(http::Mux& mux);
void shotShareRoutes(http::Mux& mux);
void clipRoutes(http::Mux& mux);
// Every game controller attached, each {"id","name","vid","pid","axes","buttons","pov","hasPov"}
// (vid and pid left out when 0); an empty array when there is none.
nlohmann::json ctReadAll();
}  // namespace ov::pad
