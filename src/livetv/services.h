// What the rest of the program calls of Live TV.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "browser/sites.h"
namespace ov::http { class Mux; }
namespace ov::livetv {
void liveTVRoutes(http::Mux& mux);
// The address is one of the program's own Live TV pages of this run.
bool ltvLocalURL(std::string_view address);
// Live TV's own app tiles ("ovtv", "ovtv_setup", "ovtv_<channel>").
std::optional<browser::fwSite> ltvAppSite(std::string_view id);
// A Live TV page address marked for one in-game TV; other addresses unchanged.
std::string ltvForTV(std::string_view address, std::string_view tvKey);
// The Live TV row of the TV home page and the whole Live TV page, as HTML.
std::string fwTVLiveRow();
std::string fwTVLivePage();
// Fills the in-game browser's Live TV hooks (browser/live_tv.h) with the five above.
void ltvFillBrowserHooks();
}  // namespace ov::livetv
