// What a song file is, read from its bytes without decoding audio: its format, tags,
// embedded cover and length. Only Ogg (Vorbis, Opus) and WAV are read beyond the kind.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
namespace ov::media {

struct SongInfo {
  std::string kind;  // "vorbis", "opus", "wav", "flac", "m4a", "mp3", or "" when unknown
  std::string title, artist, album;  // cleaned tags
  double secs = 0;                   // tenths; 0 when the file does not tell
  std::string picture;               // the embedded cover file as stored, or empty
};

// Never fails: damaged files give what could be read.
SongInfo readSongInfo(std::string_view bytes);
SongInfo readOggInfo(std::string_view bytes);
SongInfo readWavInfo(std::string_view bytes);
// Up to n packets of the first logical stream; a packet still open at the end is dropped.
std::vector<std::string> oggPackets(std::string_view bytes, size_t n);
// A Vorbis comment block: fills title, artist, album and picture.
void vorbisTags(std::string_view block, SongInfo& info);
struct FlacPicture {
  std::string data;
  uint32_t type = 0;  // 3 = front cover
};
std::optional<FlacPicture> flacPictureBlock(std::string_view block);
}  // namespace ov::media
