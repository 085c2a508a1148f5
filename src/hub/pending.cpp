// Operations of the Hub client and its neighbours that are not built yet; each
// has the neutral behaviour its callers can live with.
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/files.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/neighbours.h"
#include "hub/services.h"
#include "hub/sync.h"
namespace ov::hub {

void charPollHook(const fs::path&, int64_t, const shell::Config&) {}

}  // namespace ov::hub
