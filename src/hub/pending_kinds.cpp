// The own kind families of the Hub dispatcher that are not built yet: each refuses
// its kinds as unknown until it lands.
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_kinds.h"
namespace ov::hub {
namespace {
[[noreturn]] void notYet(const HubCall& c) { throw Error("unknown request " + goQuote(c.req.Kind)); }
}  // namespace
void handlePostActions(HubCall& c) { notYet(c); }
void handleProfile(HubCall& c) { notYet(c); }
void handleModeration(HubCall& c) { notYet(c); }
}  // namespace ov::hub
