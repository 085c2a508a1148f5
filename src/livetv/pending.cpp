// Operations of Live TV that other parts already call; not built yet.
#include "base/http.h"
#include "livetv/services.h"
namespace ov::livetv {
void liveTVRoutes(http::Mux&) {}
bool ltvLocalURL(std::string_view) { return false; }
std::optional<browser::fwSite> ltvAppSite(std::string_view) { return std::nullopt; }
std::string ltvForTV(std::string_view address, std::string_view) { return std::string(address); }
std::string fwTVLiveRow() { return {}; }
std::string fwTVLivePage() { return {}; }
}  // namespace ov::livetv
