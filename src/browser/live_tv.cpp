/*
 * Each answer looks up its hook in one process-wide record at call time, passes it through a
 * shared check and then calls it, so a hook replaced later takes effect on the next call.
 */
#include "browser/live_tv.h"

namespace ov::browser {
namespace {
template <class Hook>
const Hook& need(const Hook& hook, const char* what) {
  return hookNeed(hook, what, "livetv::ltvFillBrowserHooks");
}
}  // namespace

fwLiveTVHooks& fwLiveTV() {
  // Built on first use, so filling it does not depend on the order of static initialisation.
  static fwLiveTVHooks h;
  return h;
}

bool fwLiveTVLocal(std::string_view address) {
  return need(fwLiveTV().localURL, "browser: Live TV's localURL")(address);
}

std::optional<fwSite> fwLiveTVApp(std::string_view id) { return need(fwLiveTV().appSite, "browser: Live TV's appSite")(id); }

std::string fwLiveTVForTV(std::string_view address, std::string_view tvKey) {
  return need(fwLiveTV().forTV, "browser: Live TV's forTV")(address, tvKey);
}

std::string fwLiveTVRow() { return need(fwLiveTV().liveRow, "browser: Live TV's liveRow")(); }

std::string fwLiveTVPage() { return need(fwLiveTV().livePage, "browser: Live TV's livePage")(); }
}  // namespace ov::browser
