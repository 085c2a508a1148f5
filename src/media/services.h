// What the rest of the program calls of music, radio and the media makers.
#pragma once
#include <string>
#include <string_view>
#include "base/image.h"
#include "base/ps_encode.h"
// The internet radio: nrLoad, nrPlay, nrStop, nrSetVol, nrFav, rbSearch and the state under nrMu.
#include "media/radio_dir.h"
namespace ov::http { class Mux; }
namespace ov::media {
void musicRoutes(http::Mux& mux);
void netRadioRoutes(http::Mux& mux);
void wallpaperRoutes(http::Mux& mux);
void ringtoneRoutes(http::Mux& mux);
// The script in the form PowerShell's -EncodedCommand takes (base/ps_encode.h).
using ::ov::psEncode;

// Any tag or title that reaches the phone: valid UTF-8, no control characters, white
// space collapsed, at most 120 characters (media/library.h).
std::string cleanTag(std::string_view s);
// Display name of a media program from its id (media/pc_media.h).
std::string pcAppName(std::string_view appId);
// The watched music folder, "" when none (media/watched.h).
std::string loadMusicCfg();
// The centred square of a picture (media/songs.h).
Picture squareCrop(const Picture& pic);
}  // namespace ov::media
