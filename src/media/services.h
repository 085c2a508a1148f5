// What the rest of the program calls of music, radio and the media makers.
#pragma once
namespace ov::http { class Mux; }
namespace ov::media {
void musicRoutes(http::Mux& mux);
void netRadioRoutes(http::Mux& mux);
void wallpaperRoutes(http::Mux& mux);
void ringtoneRoutes(http::Mux& mux);
}  // namespace ov::media
