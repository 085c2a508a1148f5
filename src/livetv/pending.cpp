// Operations of Live TV that other parts already call; not built yet.
#include "base/http.h"
#include "livetv/guide.h"
#include "livetv/mine.h"
#include "livetv/pages.h"
namespace ov::livetv {
void ltvMineEnsure() {}
std::vector<ltvChannelPtr> ltvMineChannels() { return {}; }
int ltvMineCount() { return 0; }
std::string ltvMineName(std::string_view) { return "My channels"; }
bool ltvMineProtected() { return true; }
// Without guides: free channels come later, own channels have none.
ltvEPGAnswer ltvEPG(const ltvChannel& c) { return {c.Mine ? "none" : "later", std::nullopt, std::nullopt}; }
// The own-list operations of the API answer as unknown ones until the store lands.
void ltvAPIMine(http::Response& res, std::string_view, const json&) { ltvJSON(res, 404, json{{"error", "unknown"}}); }
std::pair<std::string, std::string> ltvEPGCached(const ltvChannel&) { return {}; }
}  // namespace ov::livetv
