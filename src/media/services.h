// What the rest of the program calls of music, radio and the media makers.
#pragma once
#include <string>
#include <string_view>
namespace ov::http { class Mux; }
namespace ov::media {
void musicRoutes(http::Mux& mux);
void netRadioRoutes(http::Mux& mux);
void wallpaperRoutes(http::Mux& mux);
void ringtoneRoutes(http::Mux& mux);
// The script as Base64 of its UTF-16LE units: the form PowerShell's -EncodedCommand takes.
// Bytes that are not UTF-8 count as U+FFFD. Never fails.
std::string psEncode(std::string_view script);
}  // namespace ov::media
