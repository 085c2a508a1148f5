// Operations of the media features that other parts already call; not built yet.
#include "base/http.h"
#include "media/services.h"
namespace ov::media {
void ringtoneRoutes(http::Mux&) {}
}  // namespace ov::media
