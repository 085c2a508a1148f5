// What the stream relay reads of a radio station: in-band ICY metadata cut out of the
// audio as it arrives, the stream titles in it, and the stream named by a playlist.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
namespace ov::media {

// The title of one metadata block (StreamTitle='…';), cleaned; "" when it has none.
std::string parseICYTitle(std::string_view block);

// The audio interval of an "icy-metaint" header: 0 (no metadata) when missing, not a
// number, negative or above 1 MiB.
int64_t icyMetaint(std::string_view header);

// Removes the metadata blocks that follow every metaint bytes of audio (a length byte L,
// then L × 16 bytes). Bytes may arrive in any slices; a block cut off at the end of the
// stream passes nothing.
class IcyReader {
 public:
  IcyReader(int64_t metaint, std::function<void(const std::string&)> onTitle);
  // Appends the audio of these bytes to out; calls onTitle for each non-empty title.
  void feed(std::string_view in, std::string& out);

 private:
  int64_t metaint_, left_;
  std::function<void(const std::string&)> onTitle_;
  bool inMeta_ = false;
  size_t need_ = 0;  // metadata bytes still to come
  std::string meta_;
};

// Whether an address names a playlist (".m3u" or ".pls" anywhere, in any case).
bool isPlaylistAddress(std::string_view url);
struct PlaylistPick {
  std::string url;    // the stream to play
  std::string error;  // set when there is none
};
// The stream a playlist's body (at most its first 64 KiB are looked at) names: the
// first http or https line, or the value of a "File…=" line; HLS is refused. A body with
// no address served as audio/mpeg is the stream itself (address).
PlaylistPick playlistStream(std::string_view body, std::string_view contentType, std::string_view address);

// A station's Content-Type that is a web page or a playlist rather than audio.
bool notPlainAudio(std::string_view contentType);
// The Content-Type the relay passes to the player: the station's own only when it is
// audio ("audio/…", "application/ogg", "application/octet-stream"), else "audio/mpeg".
std::string relayContentType(std::string_view contentType);
}  // namespace ov::media
