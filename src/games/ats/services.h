// What the rest of the program calls of the truck-game connector.
#pragma once
namespace ov::http { class Mux; }
namespace ov::ats {
void atsStart();   // starts the connector's loop and pipe listener; returns
bool atsActive();  // the plugin was heard within the last 30 s
void atsAPI(http::Mux& mux);
}  // namespace ov::ats
