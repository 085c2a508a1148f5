// The internet radio engine: the one radio state of the process, the saved stations
// (netradio.json) and the state file the phone reads (netradio.xml). The phone, the
// radio page and the relay all go through these operations and the one lock.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
namespace ov::media {
namespace fs = std::filesystem;

struct nrStation {
  std::string ID, Name, URL, FavURL;
  std::string Fav;  // icon path relative to the exchange folder; memory only
  std::string Tags, Country, Codec;
  int64_t Bitrate = 0;
  bool Own = false;
};
// The JSON form (netradio.json, the radio page): empty texts, 0 and false left out.
nlohmann::json nrStationJSON(const nrStation& s);
// The text at key of an object; missing or not a text: "".
std::string nrJSONText(const nlohmann::json& j, const char* key);
// Missing or mistyped keys read as empty.
nrStation nrStationFrom(const nlohmann::json& j);

// The PC player. Play and SetVolume throw ov::Error; Stop never fails and must not
// need the radio lock (it is called with it held).
class nrPlayer {
 public:
  virtual ~nrPlayer() = default;
  virtual void Play(const std::string& address, int volume) = 0;
  virtual void SetVolume(int volume) = 0;
  virtual void Stop() = 0;
  virtual void Close() {}
};
using nrPlayerFactory = std::function<std::shared_ptr<nrPlayer>(bool alternate)>;

using nrClock = std::chrono::system_clock;

struct nrState {
  bool loaded = false;
  fs::path folder;
  std::vector<nrStation> saved;
  std::map<std::string, nrStation> known;
  std::vector<nrStation> results;
  std::string state = "stopped", title, err;
  int vol = 60;
  std::optional<nrStation> cur;
  std::string key;
  bool byGame = false;
  nrClock::time_point startedAt{}, lastData{};
  bool opened = false, retried = false;
  std::function<void()> cancelRelay;
  std::shared_ptr<nrPlayer> player;
  nrClock::time_point lastWrite{};
};

// The radio lock; guards nrStateLocked().
std::mutex& nrMu();
nrState& nrStateLocked();

inline constexpr int kMaxSavedStations = 60;

fs::path nrCfgPath();
void nrLoad();  // nrMu held; once per process
void nrSave();  // nrMu held; a failed write is ignored
std::string nrRandKey();
// The player's address of a stream key.
std::string nrRelayAddress(const std::string& key);
// Whether this PC has a player at all.
bool nrSupported();

void nrPlay(bool byGame, const nrStation& station);  // throws ov::Error
void nrStopLocked();
void nrStop();
void nrSetVol(int volume);
void nrSkip(int direction);  // throws ov::Error
void nrSetTitle(const std::string& key, const std::string& title);
void nrSetName(const std::string& key, const std::string& name);
void nrGotData(const std::string& key);
void nrFail(const std::string& key, const std::string& message);
void nrWriteLocked();
// Takes nrMu: a known station by id.
std::optional<nrStation> nrKnown(const std::string& id);
// Takes nrMu: the latest search result, each station also known from now on.
void nrRecordResults(const std::vector<nrStation>& list);
// Takes nrMu: the player's exchange folder, stored without writing.
void nrSetFolder(const fs::path& V);

// What other features read of the radio, copied under nrMu.
struct nrSnapshot {
  bool supported = false;
  std::string state, title, err;
  int vol = 60;
  bool byGame = false;
  std::optional<nrStation> cur;
  std::vector<nrStation> saved;
  std::string key;
};
nrSnapshot nrSnap();

// The PC players (media/radio_player.cpp): mpv by default, VLC as the alternate; a
// missing one gives the other. Nothing starts until the first Play.
std::shared_ptr<nrPlayer> platformNRPlayer(bool alternate);
bool platformHasPlayer();

// Saved stations (media/radio_dir.cpp).
void nrFav(const std::string& id, bool on);                  // throws ov::Error
void nrAddOwn(const std::string& name, const std::string& address);  // throws ov::Error
// Reports a play to the station directory in the background.
void rbClick(const std::string& id);

namespace nrtesting {
// In-process tests: the clock, the player factory and the supported flag; reset()
// drops the whole state (the next operation loads netradio.json again).
void setClock(std::function<nrClock::time_point()> now);
void setPlayers(nrPlayerFactory factory, bool supported);
void reset();
}  // namespace nrtesting
}  // namespace ov::media
