#include "browser/live_tv.h"

namespace ov::browser {
fwLiveTVHooks& fwLiveTV() {
  static fwLiveTVHooks h;
  return h;
}

bool fwLiveTVLocal(std::string_view address) {
  const auto& f = fwLiveTV().localURL;
  return f && f(address);
}

std::optional<fwSite> fwLiveTVApp(std::string_view id) {
  const auto& f = fwLiveTV().appSite;
  return f ? f(id) : std::nullopt;
}

std::string fwLiveTVForTV(std::string_view address, std::string_view tvKey) {
  const auto& f = fwLiveTV().forTV;
  return f ? f(address, tvKey) : std::string(address);
}

std::string fwLiveTVRow() {
  const auto& f = fwLiveTV().liveRow;
  return f ? f() : std::string();
}

std::string fwLiveTVPage() {
  const auto& f = fwLiveTV().livePage;
  return f ? f() : std::string();
}
}  // namespace ov::browser
