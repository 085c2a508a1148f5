// The public station directory (search, top list, play reports), station icons for
// the phone, and the user's saved stations.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "media/netradio.h"
namespace ov::media {

struct rbStation {
  std::string UUID, Name, URL, Resolved, Favicon, Tags, Country, Codec;
  int64_t Bitrate = 0, HLS = 0;
};
// One station of a directory answer; keys that are missing or of another type read as empty.
rbStation rbStationFrom(const nlohmann::json& j);

// A directory answer (a JSON array of stations); throws ov::Error when it is not one.
std::vector<rbStation> rbDecodeAnswer(std::string_view body);

// The directory's base addresses: DADERURURARIZ_RADIOBROWSER split at commas, else the
// public mirrors.
std::vector<std::string> rbBases();
// One directory request, tried on each base in turn. Throws ov::Error with the last
// failure, or "no station directory" when no base was tried.
std::vector<rbStation> rbGet(const std::string& path, const std::vector<std::pair<std::string, std::string>>* query);
bool rbPlayable(const rbStation& s);
nrStation rbToStation(const rbStation& s);
// The search of the phone's radio app: the top list, or by name with a tag search when
// the name finds fewer than 10. At most 30 playable stations, each once.
std::vector<nrStation> rbSearch(const std::string& text, bool top);

// "netradio/fav_<12 hex>.png"
std::string nrFavName(const std::string& id);
// Makes sure the station's icon file exists in the exchange folder and sets its Fav.
void nrFetchFav(const fs::path& V, nrStation& station);
// nrFetchFav for every station without an icon, in parallel, waiting at most 6 s.
void nrFetchFavs(const fs::path& V, std::vector<nrStation>& list);
}  // namespace ov::media
