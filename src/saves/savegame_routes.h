// The Savegames page's routes over a chosen game folder source (tests pass their own).
#pragma once
#include <filesystem>
#include <functional>
#include "base/http.h"
namespace ov::saves {
void savegameRoutesIn(http::Mux& mux, std::function<std::filesystem::path()> gameOf);
}  // namespace ov::saves
