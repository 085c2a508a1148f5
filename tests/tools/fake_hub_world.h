// The online World's routes of the fake Hub: the live object, the server list, the
// launcher's slides, and the hosted server's report (which records what it was sent,
// answers a label and the orders a test queues, or sends the report on to another Hub).
#pragma once
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "fake_hub.h"
namespace fakehub {

// "/api/world/live": the World's state as the Hub gives it. Without a version it is an
// older Hub's answer; `missing` answers 404 (a Hub that has no such route at all).
struct WorldLive {
  std::optional<int> version = 2;
  bool open = true;
  int online = 5, cap = 64;
  std::string playMap, playMapTitle, playMapUrl;  // the second server's map, when set
  bool missing = false;
};
void scriptWorldLive(FakeHub& hub, const WorldLive& live);

// "/api/world/servers" answers {"servers": servers}.
void scriptWorldServers(FakeHub& hub, const nlohmann::json& servers);
// Servers whose texts carry quotes, ampersands, angle brackets, line breaks and control
// characters; the second has no mods at all, the third a mods value that is no list.
nlohmann::json awkwardServers();

// "/api/world/slides" answers these slides with the given timing.
void scriptWorldSlides(FakeHub& hub, const nlohmann::json& slides, int seconds = 8, bool shuffle = false);

// "/api/world/server/report".
class ServerReports {
 public:
  explicit ServerReports(FakeHub& hub, std::string label = "");
  // The next reply carries this order (an empty id: the order without one).
  void order(const std::string& cmd, const std::string& cmdId);
  // Every later report is answered 302 to the same route on the other Hub.
  void redirectTo(const FakeHub& other);
  // The reports seen so far (headers and body), and the bodies that carry a field.
  std::vector<Seen> seen() const;
  std::vector<nlohmann::json> bodies(const std::string& field = "") const;

 private:
  FakeHub& hub_;
  std::string label_;
};
}  // namespace fakehub
