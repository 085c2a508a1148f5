// What the rest of the program calls of mod management.
#pragma once
#include <string>
#include <string_view>
namespace ov::http { class Mux; }
namespace ov::mods {
// A known look other than the default "ovblue", trimmed and lower-cased; else "".
std::string normLook(std::string_view look);
void modDoctorRoutes(http::Mux& mux);
void moreModsRoutes(http::Mux& mux);
void modProfilesRoutes(http::Mux& mux);
void shaderCacheRoutes(http::Mux& mux);
void creatorCheckRoutes(http::Mux& mux);
// Removes the folders of uploads to the creator check that a killed run left in the
// temporary folder (those whose writer is gone); returns the count.
int ccRemoveDeadSpools();
void modCleanRoutes(http::Mux& mux);
// The game-log reader's routes (log_reader.h).
void logReaderRoutes(http::Mux& mux);
}  // namespace ov::mods
