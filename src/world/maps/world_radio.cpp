/*
 * Judges the stream address of a World station and hands an accepted one to the internet-radio
 * engine, or stops that engine. wrCheckURL splits the address with libcurl's URL parser, then
 * tests scheme, login, host and path in turn. handleWorldRadio runs it first, then checks the
 * station id and cleans the name, and only then sets folder, volume and station in the engine's
 * shared state.
 */
#include "world/maps/world_radio.h"
#include <arpa/inet.h>
#include <curl/curl.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include "base/error.h"
#include "base/text.h"
#include "media/library.h"
#include "media/netradio.h"
#include "world/bus_handlers.h"
namespace ov::world {
namespace {
constexpr std::string_view kNoStream = "this station has no usable stream address";
constexpr std::string_view kNotPublic = "this station's stream address isn't a public one";
constexpr std::string_view kHLS =
    "this station is an HLS stream (.m3u8): Ostrevane Vorn plays Icecast / Shoutcast streams (MP3, AAC, OGG) for now";

struct WrUrlFree {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
// Gives "" both for a missing part and for a failed read. The buffer belongs to libcurl, so it is
// copied and then released with curl_free.
std::string wrPart(CURLU* h, CURLUPart part) {
  char* p = nullptr;
  if (curl_url_get(h, part, &p, 0) != CURLUE_OK || !p) return "";
  std::string s(p);
  curl_free(p);
  return s;
}
bool wrHasPart(CURLU* h, CURLUPart part) {
  char* p = nullptr;
  CURLUcode rc = curl_url_get(h, part, &p, 0);
  if (p) curl_free(p);
  return rc == CURLUE_OK;
}

bool v4Local(const uint8_t* a) {
  // The masks cover ranges: a second byte of 16 to 31 after 172 (31 & 0xf0 is 16, 32 & 0xf0 is
  // 32), and a first byte of 224 to 239.
  return a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168) ||
         (a[0] == 169 && a[1] == 254) || (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0) || (a[0] & 0xf0) == 224;
}
// Loopback, private, self-assigned, unspecified or multicast IP literal.
bool ipNotPublic(const std::string& host) {
  uint8_t a[16];
  if (inet_pton(AF_INET, host.c_str(), a) == 1) return v4Local(a);
  // A host name parses as neither family and gives false, so only literals are judged here.
  if (inet_pton(AF_INET6, host.c_str(), a) != 1) return false;
  static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a, mapped, 12) == 0) return v4Local(a + 12);
  bool zeroHead = std::all_of(a, a + 15, [](uint8_t b) { return b == 0; });
  if (zeroHead && (a[15] == 0 || a[15] == 1)) return true;  // :: and ::1
  // Unique local (fc and fd), link-local (fe80 to febf) and multicast (ff).
  return (a[0] & 0xfe) == 0xfc || (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) || a[0] == 0xff;
}
bool wrEndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}
bool stationID(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char ch : id)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')) return false;
  return true;
}
}  // namespace

std::string wrCheckURL(std::string_view address) {
  std::string text = trimSpace(address);
  if (text.empty()) throw Error(std::string(kNoStream));
  // The URL parser reads "http:///x" as the host "x"; an address without a host is refused first.
  if (auto sep = text.find("://"); sep != std::string::npos) {
    char next = sep + 3 < text.size() ? text[sep + 3] : '\0';
    if (next == '\0' || next == '/' || next == '?' || next == '#') throw Error(std::string(kNoStream));
  }
  std::unique_ptr<CURLU, WrUrlFree> h(curl_url());
  // The flag lets the parser take schemes libcurl wasn't built for, so the http and https test
  // below decides alone.
  if (!h || curl_url_set(h.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    throw Error(std::string(kNoStream));
  std::string scheme = wrPart(h.get(), CURLUPART_SCHEME), host = wrPart(h.get(), CURLUPART_HOST);
  if ((scheme != "http" && scheme != "https") || host.empty() || wrHasPart(h.get(), CURLUPART_USER) ||
      wrHasPart(h.get(), CURLUPART_PASSWORD))
    throw Error(std::string(kNoStream));
  // inet_pton takes neither brackets nor a zone; with them left on, an IPv6 literal would pass for
  // a name.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (auto pct = host.find('%'); pct != std::string::npos) host.resize(pct);  // an IPv6 zone
  host = toLowerASCII(host);
  if (host == "localhost" || wrEndsWith(host, ".localhost") || wrEndsWith(host, ".local") || ipNotPublic(host))
    throw Error(std::string(kNotPublic));
  // Looks at the path alone, so a query behind ".m3u8" doesn't hide it, and ".m3u" still passes.
  if (wrEndsWith(toLowerASCII(wrPart(h.get(), CURLUPART_PATH)), ".m3u8")) throw Error(std::string(kHLS));
  std::string out = wrPart(h.get(), CURLUPART_URL);
  if (out.empty()) throw Error(std::string(kNoStream));
  return out;
}

void handleWorldRadio(const fs::path& V, bridge::Response& reply, const bridge::Request& req) {
  if (req.Kind == "worldRadioStop") {
    media::nrStop();
    return;
  }
  if (req.Kind != "worldRadioPlay") throw Error("unknown radio request");
  // Every check comes before anything changes, so a refused play leaves the radio as it was.
  std::string url = wrCheckURL(req.get("url"));
  std::string id = req.get("id");
  if (!stationID(id)) throw Error("bad station");
  std::string name = clip(media::cleanTag(req.get("name")), 60);
  if (name.empty()) name = "Ostrevane World radio";
  {
    // The lock covers this block alone and is released before nrSetVol and nrPlay are called. An
    // empty V keeps the folder the engine has.
    std::scoped_lock l(media::nrMu());
    media::nrLoad();
    if (!V.empty()) media::nrStateLocked().folder = V;
  }
  int64_t vol = 0;
  // Clamped as 64 bits before narrowing, so a huge number can't wrap around in the int. Text that
  // isn't a number leaves the volume alone.
  if (parseInt(req.get("vol"), vol)) media::nrSetVol(int(std::clamp<int64_t>(vol, -1, 101)));
  media::nrStation st;
  st.ID = "w_" + id;
  st.Name = name;
  st.URL = url;
  st.Tags = "Ostrevane World";
  st.Own = false;  // the relay's public-only guard also judges the resolved address
  media::nrPlay(true, st);
  reply.add("state", "playing");
}
}  // namespace ov::world
