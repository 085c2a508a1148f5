// Operations of mod management that other parts already call; not built yet.
#include "base/http.h"
#include "mods/services.h"
namespace ov::mods {
}  // namespace ov::mods
