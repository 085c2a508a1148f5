// Voice parties of up to six friends: the host's party state from the Hub, the call
// page's claim and reports, the phone's mute wishes, party.xml for the phone, the
// party actions and the page's routes.
//
// Lock order: the party lock, then voiceCur's lock; the State lock last and briefly.
// No Hub request, picture fetch or page opening happens with the party lock held.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/xml.h"
#include "phone/call_voice.h"
#include "shell/config.h"
namespace ov::http { class Mux; struct Request; struct Response; }
namespace ov::phone {

struct PartyMem {
  std::string id, name, avatar;
  bool creator = false;
  std::string avFile;  // local picture, relative to the exchange folder
};
struct PartyInfo {
  std::string id, creator, me;
  int64_t rev = 0;
  std::vector<PartyMem> members, pending;
  int64_t created = 0;
};
struct PartyInv {
  std::string party, from, name, avatar;
  int64_t count = 0, at = 0;
  std::string avFile;
};
struct PartyFriend {
  std::string id, name, avatar;
  bool online = false, invited = false;
  std::string avFile;
};
struct PartyHub {
  bool on = false;
  std::string why;
  int64_t max = 0;
  std::optional<PartyInfo> party;
  std::vector<PartyInv> invites;
  std::vector<PartyFriend> friends;
};
// GET /api/party/state's answer; throws hub::BadReply for another shape.
PartyHub partyHubFrom(const nlohmann::json& j);
// What the page is given (no local file names).
nlohmann::json partyHubJSON(const PartyHub& h);

struct PartyCur {
  std::mutex mu;
  std::optional<PartyHub> hub;
  int64_t rev = 0;
  VClock::time_point fetched{}, opened{}, reopened{}, seen{};
  fs::path folder;
  std::string lastOpened, party, tab, state;
  bool mic = false, muted = false, claimed = false;
  std::vector<std::string> talking;            // at most 8
  std::map<std::string, std::string> conn;     // at most 8, 16 bytes each
  bool muteWanted = false;
  int64_t muteSeq = 0;
  std::set<std::string> localMute;
  int64_t localSeq = 0;
  std::string written;
};
PartyCur& partyCur();
void resetPartyForTests();

// Fetches and stores the party state; throws the Hub's error. An empty folder means
// the remembered one.
void partyFetch(const fs::path& folder, const shell::Config& c);
// With the party lock held.
std::string partyVoiceLocked(bool voiceOn);
XmlElem partyDocLocked(bool voiceOn, int64_t nowMs, bool withTime = true);
void partyWriteLocked();
void startPartyWatch();
// The sorted member ids of the current party, the player included.
std::vector<std::string> partyMemberIDs();

// The action on the Hub, then a fresh state; throws.
nlohmann::json partyDo(const std::string& action, std::map<std::string, std::string> body, const shell::Config& c);

inline constexpr const char* kVoiceOffParty = "Turn on \"Real voice on calls\" in Settings to use voice";
inline constexpr const char* kGuestParty = "voice parties need Ostrevane Vorn running on your own PC";
}  // namespace ov::phone
