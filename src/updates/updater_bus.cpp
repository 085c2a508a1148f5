// The updater's and the storage view's bus kinds.
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "updates/bus_handlers.h"
#include "updates/mod_updater.h"
#include "updates/storage.h"

namespace ov::updates {
// Each known kind acts first and fills the reply afterwards; an unknown kind throws, so no request
// ends in silence.
void handleUpdater(const fs::path& G, const fs::path& V, bridge::Response& reply, const shell::Config& settings,
                   const bridge::Request& req) {
  // A guest of a multiplayer game acts through this PC's game: never on its files or trust.
  const std::string as = req.get("as");
  // An absent or empty "as" passes just as "host" does; any other value stops here, before the
  // updater is given the exchange folder.
  if (!as.empty() && as != "host") throw Error("only the game running Ostrevane Vorn can do this");
  ModUpdater& u = modUpdater();
  u.setExchange(V);
  const std::string game = G.string();
  // Reads the updater's fields when called, not here, so a branch must run its action first for
  // the reply to show the result.
  auto fields = [&] {
    for (auto& f : u.updFields()) reply.add(std::move(f.name), std::move(f.value));
  };
  const std::string& k = req.Kind;
  if (k == "storageInfo") {
    for (auto& f : storageInfo(game)) reply.add(std::move(f.name), std::move(f.value));
  } else if (k == "storageClear") {
    Freed f = storageClear(game, req.get("what"), u.downloading());
    // Added before the throw below, which ends the handler: a clear can carry both a byte count
    // and an error.
    reply.add("freed", f.bytes);
    if (!f.error.empty()) throw Error(f.error);
  } else if (k == "modUpdateCheck") {
    u.checkUpdate(game, true, settings);
    fields();
  } else if (k == "modUpdateStatus") {
    u.refreshLocal(game);
    fields();
  } else if (k == "modUpdateDownload") {
    u.startDownload(game, settings);
    fields();
  } else if (k == "modUpdateResetTrust") {
    resetTrust(hub::hubURL(settings));
    fields();
  } else {
    throw Error("unknown request");
  }
}
}  // namespace ov::updates
