// The truck phone's remote for the program's internet radio on the PC: directory search,
// play, stop, skip, volume and favourites; a stream the truck phone started stops by
// itself once the truck game has gone quiet.
#pragma once
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "media/netradio.h"
namespace ov::ats {
nlohmann::json atsRadioState();
// Plays the station for the truck phone and remembers its stream; throws nrPlay's error.
void atsRadioPlay(const media::nrStation& station);
// "atsRadio"; throws the phone's text.
nlohmann::json atsXRadio(const std::vector<bridge::Field>& fields);
// The truck phone's stream key ("" for none); tests read it.
std::string atsRadioKeyForTest();
inline constexpr int kRadioQuietS = 60;

// The radio's background job of the truck loop.
void atsXRadioTick();
}  // namespace ov::ats
