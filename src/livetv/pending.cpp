// Operations of Live TV that other parts already call; not built yet.
#include "livetv/guide.h"
namespace ov::livetv {
// Without guides: free channels come later, own channels have none.
ltvEPGAnswer ltvEPG(const ltvChannel& c) { return {c.Mine ? "none" : "later", std::nullopt, std::nullopt}; }
std::pair<std::string, std::string> ltvEPGCached(const ltvChannel&) { return {}; }
}  // namespace ov::livetv
