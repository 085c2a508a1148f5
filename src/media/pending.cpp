// Operations of the media features that other parts already call; not built yet.
// (None at the moment.)
#include "media/services.h"
namespace ov::media {}  // namespace ov::media
