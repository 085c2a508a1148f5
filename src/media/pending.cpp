// Operations of the media features that other parts already call; not built yet.
#include "media/services.h"
namespace ov::media {
// No table of media applications yet: the id is its own name.
std::string pcAppName(std::string_view appID) { return std::string(appID); }
}  // namespace ov::media
