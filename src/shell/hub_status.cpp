/*
 * Keeps the one Hub status record of the process, built on first call.
 */
#include "shell/hub_status.h"

namespace ov::shell {
HubStatus& hubStatusRecord() {
  static HubStatus s;
  return s;
}
}  // namespace ov::shell
