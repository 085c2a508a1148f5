/*
 * Separates a radio station's audio from its in-band ICY metadata and picks the stream address out
 * of a playlist. The interval icyMetaint returns is what an IcyReader is built with; feed then
 * appends audio to out and gives each finished block to parseICYTitle. The reader keeps its place
 * between calls, so slices must come in stream order, while the other functions hold no state.
 */
#include "media/icy.h"

#include <algorithm>

#include "base/text.h"
#include "media/library.h"
namespace ov::media {
namespace {
constexpr size_t kMaxPlaylist = 64 * 1024;
constexpr int64_t kMaxMetaint = 1 << 20;

std::string_view trimWS(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  s.remove_prefix(std::min(s.size(), s.find_first_not_of(ws)));
  size_t end = s.find_last_not_of(ws);
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}
}  // namespace

std::string parseICYTitle(std::string_view block) {
  while (!block.empty() && block.back() == '\0') block.remove_suffix(1);
  constexpr std::string_view kKey = "StreamTitle='";
  const size_t at = block.find(kKey);
  if (at == std::string_view::npos) return "";
  std::string_view rest = block.substr(at + kKey.size());
  // Quote plus semicolon ends the title, so an apostrophe inside stays, as in O'Brien - Song.
  // Failing that the last quote ends it, and with no quote the whole rest is taken.
  if (size_t end = rest.find("';"); end != std::string_view::npos) rest = rest.substr(0, end);
  else if (size_t q = rest.rfind('\''); q != std::string_view::npos) rest = rest.substr(0, q);
  return cleanTag(rest);
}

int64_t icyMetaint(std::string_view h) {
  h = trimWS(h);
  // Eighteen characters hold at most 18 digits, so v can't overflow int64_t below; longer text is
  // refused before any arithmetic.
  if (h.empty() || h.size() > 18) return 0;
  int64_t v = 0;
  size_t i = h[0] == '+' || h[0] == '-' ? 1 : 0;
  if (i == h.size()) return 0;
  for (; i < h.size(); i++) {
    if (h[i] < '0' || h[i] > '9') return 0;
    v = v * 10 + (h[i] - '0');
  }
  if (h[0] == '-' || v > kMaxMetaint) return 0;
  return v;
}

IcyReader::IcyReader(int64_t metaint, std::function<void(const std::string&)> onTitle)
    : metaint_(metaint), left_(metaint), onTitle_(std::move(onTitle)) {}

// left_ counts audio bytes before the next length byte and need_ the metadata bytes still due.
// Both outlive the call: with metaint 4, a slice of abcd and a length byte 2 leaves need_ at 32.
void IcyReader::feed(std::string_view in, std::string& out) {
  if (metaint_ <= 0) {
    out.append(in);
    return;
  }
  while (!in.empty()) {
    if (inMeta_) {
      const size_t take = std::min(need_, in.size());
      meta_.append(in.substr(0, take));
      in.remove_prefix(take);
      need_ -= take;
      if (need_ == 0) {
        inMeta_ = false;
        if (std::string t = parseICYTitle(meta_); !t.empty() && onTitle_) onTitle_(t);
        meta_.clear();
        left_ = metaint_;
      }
    } else if (left_ == 0) {  // the length byte
      // Unsigned, so that lengths above 127 don't turn negative; the largest block is 255 * 16 =
      // 4080 bytes.
      need_ = size_t(static_cast<unsigned char>(in[0])) * 16;
      in.remove_prefix(1);
      if (need_ > 0) inMeta_ = true;
      else left_ = metaint_;
    } else {
      const size_t take = size_t(std::min<int64_t>(left_, int64_t(in.size())));
      out.append(in.substr(0, take));
      in.remove_prefix(take);
      left_ -= int64_t(take);
    }
  }
}

bool isPlaylistAddress(std::string_view url) {
  const std::string l = toLowerASCII(url);
  return l.find(".m3u") != std::string::npos || l.find(".pls") != std::string::npos;
}

PlaylistPick playlistStream(std::string_view body, std::string_view contentType, std::string_view address) {
  body = body.substr(0, std::min(body.size(), kMaxPlaylist));
  // Checked before the lines are read, because an HLS playlist lists http addresses too and one
  // would be picked as the stream.
  if (body.find("#EXT-X-") != std::string_view::npos)
    return {"", "this station uses HLS, which Ostrevane Vorn can't play"};
  while (!body.empty()) {
    const size_t nl = body.find('\n');
    std::string_view line = trimWS(body.substr(0, nl));
    body = nl == std::string_view::npos ? std::string_view() : body.substr(nl + 1);
    if (toLowerASCII(line.substr(0, 4)) == "file")
      if (size_t eq = line.find('=', 1); eq != std::string_view::npos) line = trimWS(line.substr(eq + 1));
    if (line.starts_with("http://") || line.starts_with("https://")) return {std::string(line), ""};
  }
  if (toLowerASCII(contentType).starts_with("audio/mpeg")) return {std::string(address), ""};
  return {"", "no stream in this playlist"};
}

bool notPlainAudio(std::string_view contentType) {
  const std::string l = toLowerASCII(contentType);
  return l.find("mpegurl") != std::string::npos || l.find("text/html") != std::string::npos;
}

std::string relayContentType(std::string_view contentType) {
  const std::string l = toLowerASCII(trimWS(contentType));
  // A value with a line break left inside after trimming falls through to audio/mpeg.
  if (l.starts_with("audio/") || l.starts_with("application/ogg") || l.starts_with("application/octet-stream"))
    if (l.find_first_of("\r\n") == std::string::npos) return std::string(trimWS(contentType));
  return "audio/mpeg";
}
}  // namespace ov::media
