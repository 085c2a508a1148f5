// Operations of Live TV that other parts already call; not built yet.
#include "base/http.h"
#include "livetv/guide.h"
#include "livetv/health.h"
#include "livetv/mine.h"
#include "livetv/pages.h"
namespace ov::livetv {
void ltvMineEnsure() {}
std::vector<ltvChannelPtr> ltvMineChannels() { return {}; }
int ltvMineCount() { return 0; }
std::string ltvMineName(std::string_view) { return "My channels"; }
std::string ltvHealthOf(std::string_view) { return {}; }
void ltvCheck(const ltvChannel&) {}
std::pair<std::string, std::string> ltvEPGCached(const ltvChannel&) { return {}; }
void ltvAPI(const http::Request&, http::Response& res, std::string_view) { res.text(404, "404 page not found"); }
void ltvServeRelay(const http::Request&, http::Response& res) { res.text(404, "404 page not found"); }
}  // namespace ov::livetv
