// What the in-game browser asks of Live TV, which stands above it: whether an address is
// one of Live TV's own pages of this run, the app records behind the Live TV app ids, a
// Live TV page marked for one TV, and Live TV's row and page of the TV home page. Live TV
// fills the hooks at start (livetv::ltvFillBrowserHooks, from app/wiring.cpp), before
// the browser's engine runs; an answer whose hook nobody filled fails with its name.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "base/hooks.h"
#include "browser/sites.h"
namespace ov::browser {
struct fwLiveTVHooks {
  std::function<bool(std::string_view address)> localURL;
  std::function<std::optional<fwSite>(std::string_view id)> appSite;
  std::function<std::string(std::string_view address, std::string_view tvKey)> forTV;
  std::function<std::string()> liveRow, livePage;

  // The members above that nobody filled, listed by hand: a member added above goes
  // into this list too (the program's wiring test asks every record for its missing()).
  std::vector<std::string> missing() const {
    return hooksMissing("localURL", localURL, "appSite", appSite, "forTV", forTV, "liveRow", liveRow, "livePage",
                        livePage);
  }
};
fwLiveTVHooks& fwLiveTV();

// The hooks' answers. Each throws ov::Error "browser: Live TV's <hook> is not filled
// (livetv::ltvFillBrowserHooks)" when its hook is not filled.
bool fwLiveTVLocal(std::string_view address);
std::optional<fwSite> fwLiveTVApp(std::string_view id);
std::string fwLiveTVForTV(std::string_view address, std::string_view tvKey);
std::string fwLiveTVRow();
std::string fwLiveTVPage();
}  // namespace ov::browser
