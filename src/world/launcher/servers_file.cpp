/*
 * Fetches the Hub's server list and writes it as servers.xml into the exchange folder of the game,
 * over and over. writeServersFile does one pass: find the game folder, ask the Hub, decode the
 * reply leniently, render it as XML and replace the file in one step. serversFileLoop repeats that
 * pass and swallows its errors, so a failure leaves the last good file in place.
 */
#include "world/launcher/servers_file.h"
#include <chrono>
#include <thread>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "hub/hub_request.h"
#include "shell/state.h"
#include "world/services.h"
namespace ov::world {
using nlohmann::json;

namespace {
std::string jsonText(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Floats are cut, so 12.7 reads 12. The range is checked first because casting a double that
// doesn't fit into int64_t is undefined; NaN fails both comparisons and reads 0.
int64_t jsonInt(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  const double d = it->get<double>();
  return d > -9.2e18 && d < 9.2e18 ? static_cast<int64_t>(d) : 0;
}
}  // namespace

std::vector<pubServer> decodeServers(const json& reply) {
  std::vector<pubServer> out;
  if (!reply.is_object()) return out;
  auto list = reply.find("servers");
  if (list == reply.end() || !list->is_array()) return out;
  for (const auto& s : *list) {
    if (!s.is_object()) continue;
    pubServer p;
    p.id = jsonText(s, "id");
    p.label = jsonText(s, "label");
    p.name = jsonText(s, "name");
    p.map = jsonText(s, "map");
    p.version = jsonText(s, "version");
    auto on = s.find("online");
    // Only a real JSON true counts; 1 or the text "true" reads as offline.
    p.online = on != s.end() && on->is_boolean() && on->get<bool>();
    p.players = jsonInt(s, "players");
    p.capacity = jsonInt(s, "capacity");
    if (auto mods = s.find("mods"); mods != s.end() && mods->is_array())
      for (const auto& m : *mods)
        if (m.is_object())
          p.mods.push_back({jsonText(m, "name"), jsonText(m, "title"), jsonText(m, "version"), jsonText(m, "author")});
    out.push_back(std::move(p));
  }
  return out;
}

std::string serversXML(const std::vector<pubServer>& servers, int64_t now) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\" ?>\n";
  out += fmt::format("<servers at=\"{}\">\n", now);
  for (const auto& s : servers) {
    // The strings come from outside and are escaped for use in attributes; the numbers and the
    // flag can't contain markup. A server without a name is written under its label.
    out += fmt::format(
        "    <server id=\"{}\" name=\"{}\" map=\"{}\" version=\"{}\" online=\"{}\" players=\"{}\" capacity=\"{}\">\n",
        xmlEsc(s.id), xmlEsc(s.name.empty() ? s.label : s.name), xmlEsc(s.map), xmlEsc(s.version),
        s.online ? "true" : "false", s.players, s.capacity);
    for (const auto& m : s.mods)
      out += fmt::format("        <mod name=\"{}\" title=\"{}\" version=\"{}\" author=\"{}\"/>\n", xmlEsc(m.name),
                         xmlEsc(m.title), xmlEsc(m.version), xmlEsc(m.author));
    out += "    </server>\n";
  }
  out += "</servers>\n";
  return out;
}

void writeServersFile() {
  const shell::Config c = shell::c0();
  // the game's own pick only: the other games' stand-in folder has no FS25 mod to read the list
  const bridge::FolderPick pick = bridge::currentPick(c);
  const fs::path game = pick.Dir;
  // Checked before the request, so the Hub isn't asked for a list that has nowhere to go.
  if (!pick.OK || game.empty()) throw Error("no game folder");
  json reply;
  hub::hubDo(c, "GET", "/api/world/servers", hub::NoBody{}, &reply);
  // Taken after the reply has arrived, so the at attribute in whole seconds tells the mod how old
  // the list is.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  const fs::path dir = shell::vornFolder(game);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error("mkdir " + dir.string() + ": " + ec.message());
  fs::permissions(dir, fs::perms(0755), ec);  // best effort: the folder may be the mod's
  // a unique temporary name renamed over the file: the mod never reads half a list
  writeFileAtomic(dir / "servers.xml", serversXML(decodeServers(reply), now), fs::perms(0644));
}

// Never returns, so it needs a thread of its own. Nothing may escape the loop either, since an
// exception leaving a thread ends the whole program.
void serversFileLoop() {
  std::this_thread::sleep_for(std::chrono::seconds(20));
  for (;;) {
    try {
      writeServersFile();
    } catch (...) {
      // a failed pass keeps the previous file; the next pass tries again
    }
    // Waited after failures as well, so a Hub that is down is asked no more than once every two
    // minutes.
    std::this_thread::sleep_for(std::chrono::seconds(120));
  }
}
}  // namespace ov::world
