/*
 * Turns a player key into the settings copy, exchange folder and run record used for that player,
 * and moves the host's account between Hub addresses. A guest's request goes through identCfg,
 * which looks the key up in the shared settings, registers it when no usable identity is there,
 * and returns settings carrying the guest's token. The state lock is held only around reads and
 * writes of those shared settings, while a lock per guest spans the registration call. Account
 * switching works on the Config passed in and touches no shared state.
 */
#include "hub/identity.h"
#include <map>
#include <memory>
#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/services.h"
#include "hub/sync.h"
#include "shell/state.h"
namespace ov::hub {
namespace {
// Records sit behind unique_ptr because IdRun holds mutexes and can't be moved. Nothing here
// erases one, so a reference from runFor stays good after mu is released.
struct RunTable {
  std::mutex mu;
  std::map<std::string, std::unique_ptr<IdRun>> runs;
};
RunTable& table() {
  static RunTable t;
  return t;
}

// One lock per guest key, held while that guest registers, so two first requests
// of one guest make one account (the second finds the identity the first stored).
std::mutex& registerLock(const std::string& key) {
  static std::mutex mu;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  // This lock covers just the lookup. The caller locks the returned mutex afterwards, so different
  // guests can register at the same time.
  std::scoped_lock l(mu);
  auto& m = locks[key];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

// Reply keys are matched without regard to case.
std::string ciText(const nlohmann::json& o, std::string_view key) {
  if (!o.is_object()) return "";
  // A matching key whose value is not a string is passed over, so a numeric id reads as empty
  // text.
  for (auto& [k, v] : o.items())
    if (toLowerASCII(k) == toLowerASCII(key) && v.is_string()) return v.get<std::string>();
  return "";
}

void saveQuietly() {
  try {
    shell::saveCurrentConfig();
  } catch (const std::exception& e) {
    shell::logf("save settings: {}", e.what());  // the identity stays in memory
  }
}

// Returns a copy, usable after the state lock is gone. An identity made for another Hub counts as
// absent, which makes identCfg register the guest again.
std::optional<Ident> usableGuest(const std::string& key, const std::string& hub) {
  std::scoped_lock l(shell::state().mu);
  auto& ids = shell::state().cfg.Ids;
  auto it = ids.find(key);
  if (it == ids.end() || !sameHub(it->second.For, hub) || it->second.Token.empty()) return std::nullopt;
  return it->second;
}
}  // namespace

bool isHostKey(std::string_view key) { return key.empty() || key == "host"; }

bool validPlayerKey(std::string_view key) {
  if (key.empty() || key.size() > 40) return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

IdRun& runFor(const std::string& key) {
  std::string k = isHostKey(key) ? "host" : key;
  auto& t = table();
  std::scoped_lock l(t.mu);
  auto& r = t.runs[k];
  if (!r) {
    r = std::make_unique<IdRun>();
    r->key = k;
    // Loaded under the table's lock, so no other caller of runFor gets the record before this step
    // is done.
    loadMessages(*r);
  }
  return *r;
}

std::vector<std::string> runKeys() {
  auto& t = table();
  std::scoped_lock l(t.mu);
  std::vector<std::string> out;
  for (auto& [k, r] : t.runs) out.push_back(k);
  return out;
}

fs::path idFolder(const fs::path& G, std::string_view key) {
  fs::path v = shell::vornFolder(G);
  // Tested first because validPlayerKey refuses the empty key.
  if (isHostKey(key)) return v;
  if (!validPlayerKey(key)) throw Error("bad player key");
  return v / "p" / std::string(key);
}

Config identCfg(const std::string& key, const std::string& name, const std::string& farm, const Config& c) {
  if (isHostKey(key)) return c;
  if (!validPlayerKey(key)) throw Error("bad player key");
  std::string hub = hubURL(c);
  // Thrown before any request is sent. The host has already returned above, so this stops guests
  // only.
  if (!hub.empty() && !hubSecure(hub)) throw Error(std::string(kPlainHub));
  auto id = usableGuest(key, hub);
  if (!id) {
    if (name.empty()) throw Error("unknown player");
    std::scoped_lock reg(registerLock(key));
    id = usableGuest(key, hub);  // a racing first request may have registered it
    if (!id) {
      nlohmann::json rep;
      // The request carries the token of c, as the guest has none yet for this Hub.
      hubDo(c, "POST", "/api/register", nlohmann::json{{"name", name}, {"farm", farm}, {"auto", true}}, &rep);
      Ident n{ciText(rep, "token"), ciText(rep, "id"), ciText(rep, "code"), ciText(rep, "name"), farm, hub, ""};
      if (n.Token.empty()) throw Error("the server didn't answer right");
      {
        std::scoped_lock l(shell::state().mu);
        // Reached only once a token came back, so a failed registration leaves an older entry for
        // this key as it was.
        shell::state().cfg.Ids[key] = n;
      }
      saveQuietly();
      shell::logf("{} joined the Hub through this game ({})", oneLine(n.Name), oneLine(n.Code));
      id = n;
    }
  } else if (!farm.empty() && farm != id->Farm) {
    Config g = c;
    g.HubToken = id->Token;
    g.HubFor = id->For;
    try {
      hubDo(g, "POST", "/api/me", nlohmann::json{{"farm", farm}});
      bool changed = false;
      {
        std::scoped_lock l(shell::state().mu);
        auto it = shell::state().cfg.Ids.find(key);
        // The state lock was free during the call, so the entry may be gone or newly registered by
        // now; the token shows whether it is still the same account.
        if (it != shell::state().cfg.Ids.end() && it->second.Token == id->Token) {
          it->second.Farm = farm;
          changed = true;
        }
      }
      if (changed) saveQuietly();
    } catch (const std::exception&) {
      // Ignored: the farm is sent again with the next request that names another one.
    }
  }
  Config out = c;
  // Only these four fields change; HubName and the rest stay as in c.
  out.HubToken = id->Token;
  out.HubID = id->ID;
  out.HubCode = id->Code;
  out.HubFor = id->For;
  return out;
}

void fileHostIdentity(Config& c) {
  if (c.HubToken.empty() || c.HubFor.empty()) return;
  c.HubAccounts[normHub(c.HubFor)] = Ident{c.HubToken, c.HubID, c.HubCode, c.HubName, "", c.HubFor, c.HubDiscord};
}

void switchHubAccount(Config& next, const Config&) {
  std::string url = hubURL(next);
  if (!next.HubFor.empty() && sameHub(next.HubFor, url)) return;
  // Must come before the clearing below, or the old account would be lost.
  fileHostIdentity(next);
  next.HubToken.clear();
  next.HubID.clear();
  next.HubCode.clear();
  next.HubFor.clear();
  next.HubName.clear();
  next.HubDiscord.clear();
  auto it = next.HubAccounts.find(normHub(url));
  if (it != next.HubAccounts.end() && !it->second.Token.empty()) {
    next.HubToken = it->second.Token;
    next.HubID = it->second.ID;
    next.HubCode = it->second.Code;
    next.HubName = it->second.Name;
    next.HubDiscord = it->second.Discord;
    next.HubFor = url;
    // The account now lives in the host fields; fileHostIdentity puts it back at the next change
    // of address.
    next.HubAccounts.erase(it);
  }
}

// Goes by the tokens, so a mere rename gives no note. Moving between two signed-in accounts gives
// both sentences, joined by a full stop.
std::string hubSwitchNote(const Config& before, const Config& after) {
  if (after.HubToken == before.HubToken) return "";
  auto who = [](const Config& c) { return c.HubName.empty() ? std::string("your account") : oneLine(c.HubName); };
  std::string note;
  if (!before.HubToken.empty() && !before.HubFor.empty()) {
    const std::string& from = before.HubFor;  // the address the account is filed under
    note = "signed out of " + who(before) + " on " + from + ": the account is kept for that address; type " + from +
           " again and save to sign back in";
  }
  if (!after.HubToken.empty()) {
    if (!note.empty()) note += ". ";
    note += "signed in again as " + who(after) + ", the account kept for " + hubURL(after);
  }
  return note;
}

// Both fields are reset under one lock, so a reader holding it never sees an empty cache with the
// old lastMsg.
void clearHostMessages() {
  auto& r = runFor("host");
  std::scoped_lock l(r.mu);
  r.msgs = nlohmann::json::object();
  r.lastMsg = 0;
}
}  // namespace ov::hub
