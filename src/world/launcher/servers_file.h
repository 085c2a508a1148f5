// The Hub's public server list, written for the game mod as servers.xml in the
// exchange folder (the mod cannot ask the Hub itself).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/xml_esc.h"
namespace ov::world {

struct serverMod {
  std::string name, title, version, author;
};
struct pubServer {
  std::string id, label, name, map, version;
  bool online = false;
  int64_t players = 0, capacity = 0;
  std::vector<serverMod> mods;
};
// The "servers" list of a Hub reply, field by field: a field of the wrong type reads as
// its zero value, an entry that is not an object is skipped.
std::vector<pubServer> decodeServers(const nlohmann::json& reply);

std::string serversXML(const std::vector<pubServer>& servers, int64_t now);
// One fetch and write; throws ov::Error ("no game folder", the Hub's or the write's).
void writeServersFile();
}  // namespace ov::world
