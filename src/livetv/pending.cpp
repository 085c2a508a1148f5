// Operations of Live TV that other parts already call; not built yet.
#include "base/http.h"
#include "livetv/guide.h"
#include "livetv/health.h"
#include "livetv/mine.h"
#include "livetv/services.h"
namespace ov::livetv {
void liveTVRoutes(http::Mux&) {}
bool ltvLocalURL(std::string_view) { return false; }
std::optional<browser::fwSite> ltvAppSite(std::string_view) { return std::nullopt; }
std::string ltvForTV(std::string_view address, std::string_view) { return std::string(address); }
void ltvMineEnsure() {}
std::vector<ltvChannelPtr> ltvMineChannels() { return {}; }
int ltvMineCount() { return 0; }
std::string ltvMineName(std::string_view) { return "My channels"; }
std::string ltvHealthOf(std::string_view) { return {}; }
void ltvCheck(const ltvChannel&) {}
std::pair<std::string, std::string> ltvEPGCached(const ltvChannel&) { return {}; }
std::string fwTVLiveRow() { return {}; }
std::string fwTVLivePage() { return {}; }
}  // namespace ov::livetv
