// Operations of the in-game browser that other parts already call; not built yet.
#include "browser/services.h"
namespace ov::browser {
bool fwBusy() { return false; }
void fwNewGame() {}
}  // namespace ov::browser
