/*
 * Turns the browser's folders and sites into the phone's tile list, working from a copy of the
 * settings so that the shared lock is released before the list is built. Sites marked hidden are
 * still sent, with the reason.
 */
#include "games/ats/apps/web_apps.h"
#include <mutex>
#include <string>
#include <vector>
#include "browser/sites.h"
#include "browser/state.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;

json atsXWebApps() {
  shell::Config cfg;
  {
    std::scoped_lock l(shell::state().mu);
    cfg = shell::state().cfg;
  }
  // Read once, so the hidden marks in the list and the "drm" facts in the reply rest on the same
  // result.
  const browser::fwDRM drm = browser::fwGetDRM();
  const browser::fwAppList list = browser::fwApps(drm, {}, cfg);
  json folders = json::array(), apps = json::array();
  for (const browser::fwFolder& f : list.Folders)
    folders.push_back({{"id", f.ID}, {"name", f.Name}, {"icon", f.Icon}, {"color", f.Color}});
  for (const browser::fwSite& s : list.Sites) {
    json a = {{"n", s.N},        {"id", s.ID},       {"name", s.Name}, {"folder", s.Folder},
              {"icon", s.Icon},  {"color", s.Color}, {"url", s.Open},  {"needsDrm", s.NeedsDrm}};
    // Empty texts leave their key out, so a reader must test for the key first.
    if (!s.Kind.empty()) a["kind"] = s.Kind;
    if (!s.Note.empty()) a["note"] = s.Note;
    if (!s.Hidden.empty()) a["hidden"] = s.Hidden;
    apps.push_back(std::move(a));
  }
  return {{"folders", folders},
          {"apps", apps},
          {"drm", {{"checked", drm.Checked}, {"widevine", drm.Widevine}, {"playready", drm.PlayReady}}},
          {"note",
           "Our names and icons only. Hide a tile whose needsDrm your browser's EME check doesn't find. Sign-ins "
           "stay in the player's own browser profile."}};
}
}  // namespace ov::ats
