/*
 * vornMain ignores its arguments and returns 0 at once.
 */
#include "shell/startup.h"
namespace ov::shell {
int vornMain(int, char**) { return 0; }
}
