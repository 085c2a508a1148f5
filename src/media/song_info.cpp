// Song files read from memory. Offsets are checked before every read; nothing here
// copies audio, only the first two Ogg packets and the tag values.
#include "media/song_info.h"

#include <cmath>
#include <cstring>

#include "base/audio.h"
#include "base/base64.h"
#include "media/library.h"

namespace ov::media {
namespace {

using audio::le16;
using audio::le32;
// The bytes go through unsigned char so that values from 0x80 up are not sign-extended before the
// shift. The caller must already know that four bytes exist at this offset.
uint32_t be32(std::string_view b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
int64_t le64(std::string_view b, size_t at) {
  // Starts with the highest byte, so the result does not depend on the machine's byte order. Eight
  // 0xFF bytes come back as -1, which the lower limit in readOggInfo turns away.
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return int64_t(v);
}

double tenths(double v) { return std::round(v * 10) / 10; }  // std::round: half away from zero

// Base64 in a comment may be wrapped over lines; both picture tags pass through here before
// decoding.
std::string withoutSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') out += c;
  return out;
}

std::string upperASCII(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

}  // namespace

// A packet is a run of segments that ends at the first length below 255: 300 bytes are stored as
// 255 + 45, and 510 bytes as 255 + 255 + 0. The open packet lives outside the page loop because it
// may continue on a later page.
std::vector<std::string> oggPackets(std::string_view b, size_t n) {
  std::vector<std::string> done;
  std::string open;
  size_t at = 0;
  bool haveSerial = false;
  uint32_t serial = 0;
  // The subtraction cannot wrap, since the offset moves forward only past bytes already checked.
  // 27 bytes are the fixed part of a page header, before the segment table.
  while (b.size() - at >= 27 && done.size() < n) {
    if (b.substr(at, 4) != "OggS") break;
    const size_t segs = uint8_t(b[at + 26]);
    const uint32_t ser = le32(b, at + 14);
    // The first page decides which stream is read. Pages of other streams are still walked segment
    // by segment, because that is how the next page is found.
    if (!haveSerial) {
      serial = ser;
      haveSerial = true;
    }
    const size_t table = at + 27;
    if (segs > b.size() - table) break;
    size_t data = table + segs;
    const bool ours = ser == serial;
    for (size_t i = 0; i < segs; i++) {
      const size_t len = uint8_t(b[table + i]);
      if (len > b.size() - data) return done;
      if (ours && done.size() < n) {
        open.append(b.substr(data, len));
        // A moved-from string has no guaranteed content, so it is cleared before the next packet
        // is appended.
        if (len < 255) done.push_back(std::move(open)), open.clear();
      }
      data += len;
    }
    at = data;
  }
  return done;
}

// Reads type, MIME text, description, 16 skipped bytes and then the data, each variable part led
// by its length. With both texts empty and the data "FRONT", the picture starts at 4 + 4 + 4 + 16
// + 4 = 32 and the block is 37 bytes.
std::optional<FlacPicture> flacPictureBlock(std::string_view b) {
  // every length is checked against what is left, so no sum can overflow
  if (b.size() < 8) return std::nullopt;
  size_t at = 4;
  const size_t m = be32(b, at);
  at += 4;
  if (m > b.size() - at) return std::nullopt;
  at += m;
  if (b.size() - at < 4) return std::nullopt;
  const size_t d = be32(b, at);
  at += 4;
  if (d > b.size() - at) return std::nullopt;
  at += d;
  if (b.size() - at < 20) return std::nullopt;
  at += 16;  // width, height, depth, colours
  const size_t len = be32(b, at);
  at += 4;
  if (len == 0 || len > b.size() - at) return std::nullopt;
  return FlacPicture{std::string(b.substr(at, len)), be32(b, 0)};
}

void vorbisTags(std::string_view b, SongInfo& info) {
  if (b.size() < 4) return;
  const size_t vendor = le32(b, 0);
  // The first test must come first: it keeps the second subtraction from wrapping.
  if (vendor > b.size() - 4 || b.size() - 4 - vendor < 4) return;
  size_t at = 4 + vendor;
  const uint32_t count = le32(b, at);
  at += 4;
  // The count comes from the file, so it is capped here, and the length checks below end the loop
  // sooner when the data runs out.
  for (uint32_t i = 0; i < count && i < 10000; i++) {
    if (b.size() - at < 4) break;
    const size_t len = le32(b, at);
    at += 4;
    if (len > b.size() - at) break;
    std::string_view c = b.substr(at, len);
    at += len;
    const size_t eq = c.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string key = upperASCII(c.substr(0, eq));
    std::string_view value = c.substr(eq + 1);
    std::string* field = key == "TITLE" ? &info.title : key == "ARTIST" ? &info.artist : key == "ALBUM" ? &info.album : nullptr;
    if (field) {
      // The first value that is not empty after cleaning wins, so "title=" leaves room for a later
      // "TITLE=First".
      if (field->empty()) *field = cleanTag(value);
    } else if (key == "COVERART") {
      std::string pic;
      if (base64Decode(withoutSpace(value), pic) && info.picture.empty()) info.picture = std::move(pic);
    } else if (key == "METADATA_BLOCK_PICTURE") {
      std::string block;
      if (!base64Decode(withoutSpace(value), block)) continue;
      // A front cover (type 3) replaces whatever was found before; other types, like COVERART,
      // fill only an empty picture.
      if (auto pic = flacPictureBlock(block); pic && (info.picture.empty() || pic->type == 3))
        info.picture = std::move(pic->data);
    }
  }
}

SongInfo readOggInfo(std::string_view b) {
  SongInfo info;
  const auto packets = oggPackets(b, 2);
  if (packets.empty()) return info;
  const std::string& first = packets[0];
  uint32_t rate = 0;
  // 16 bytes are demanded because the sample rate is read from bytes 12 to 15.
  if (first.size() >= 16 && first[0] == 1 && first.compare(1, 6, "vorbis") == 0) {
    info.kind = "vorbis";
    rate = le32(first, 12);
    if (packets.size() > 1 && packets[1].size() >= 8 && packets[1][0] == 3 && packets[1].compare(1, 6, "vorbis") == 0)
      vorbisTags(std::string_view(packets[1]).substr(7), info);
  } else if (first.size() >= 8 && first.compare(0, 8, "OpusHead") == 0) {
    info.kind = "opus";
    // Opus granule positions count at 48 kHz whatever the rate of the source recording.
    rate = 48000;
    if (packets.size() > 1 && packets[1].size() > 8 && packets[1].compare(0, 8, "OpusTags") == 0)
      vorbisTags(std::string_view(packets[1]).substr(8), info);
  }
  // The length comes from the last page: its granule position, 8 bytes at offset 6, is the number
  // of samples up to there. 441000 at 44100 Hz gives 10.0 seconds. A rate still 0, as for an
  // unknown kind, skips the division.
  const size_t last = b.rfind("OggS");
  if (last != std::string_view::npos && b.size() - last >= 14 && rate > 0) {
    const int64_t granule = le64(b, last + 6);
    if (granule >= 1 && granule < (int64_t(1) << 50)) info.secs = tenths(double(granule) / rate);
  }
  return info;
}

SongInfo readWavInfo(std::string_view b) {
  SongInfo info;
  bool playable = false;
  uint32_t byteRate = 0, dataSize = 0;
  // Chunks may come in different orders, so the walk just collects values and the verdict follows
  // after it. A later "fmt " chunk overwrites what an earlier one set.
  audio::walkWavChunks(b, [&](std::string_view id, std::string_view body, uint32_t size) {
    if (id == "fmt " && body.size() >= 16) {
      const uint16_t tag = le16(body, 0);
      playable = tag == 1 || tag == 3 || tag == 0xFFFE;
      byteRate = le32(body, 8);
    } else if (id == "data") {
      // The declared size is kept, not the length of the body at hand, so a file cut short still
      // reports its full length.
      dataSize = size;
    } else if (id == "LIST" && body.size() >= 4 && body.substr(0, 4) == "INFO") {
      size_t s = 4;
      while (body.size() >= s + 8) {
        std::string_view sid = body.substr(s, 4);
        const size_t len = le32(body, s + 4);
        // The loop condition guarantees s + 8 bytes, so this subtraction cannot wrap.
        if (len > body.size() - s - 8) break;
        std::string_view value = body.substr(s + 8, len);
        // Here the last value wins, unlike in vorbisTags.
        if (sid == "INAM") info.title = cleanTag(value);
        else if (sid == "IART") info.artist = cleanTag(value);
        else if (sid == "IPRD") info.album = cleanTag(value);
        // Odd values are followed by a pad byte: a length of 5 moves on by 14. This may step one
        // past the body, which the loop condition handles because it adds instead of subtracting.
        s += 8 + len + (len & 1);
      }
    }
    return true;
  });
  if (playable) {
    info.kind = "wav";
    if (byteRate > 0 && dataSize > 0) info.secs = tenths(double(dataSize) / byteRate);
  }
  return info;
}

SongInfo readSongInfo(std::string_view b) {
  if (b.size() >= 4 && b.substr(0, 4) == "OggS") return readOggInfo(b);
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE") return readWavInfo(b);
  SongInfo info;
  // These kinds are recognised so that importSong can name the format it refuses. Without an ID3
  // tag, an MP3 needs eleven set bits at its start: FF FB passes, FF DF does not, as DF & E0 is
  // C0.
  if (b.size() >= 4 && b.substr(0, 4) == "fLaC") info.kind = "flac";
  else if (b.size() >= 8 && b.substr(4, 4) == "ftyp") info.kind = "m4a";
  else if ((b.size() >= 3 && b.substr(0, 3) == "ID3") || (b.size() >= 2 && uint8_t(b[0]) == 0xFF && (uint8_t(b[1]) & 0xE0) == 0xE0))
    info.kind = "mp3";
  return info;
}

}  // namespace ov::media
