/*
 * Serves three requests of the host: farm positions, the upload of the map's picture, and the
 * yearly recap. The map request takes the cheapest way out: it looks in the local table, then asks
 * the Hub, and only then reads, decodes, crops, compresses and uploads the picture. The table is
 * shared by the whole process behind a mutex. An entry is made only after the Hub reports the map
 * or accepts the upload, so a failed attempt is tried again on the next request.
 */
#include "phone/commerce/live_map.h"
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include "base/error.h"
#include "base/http.h"
#include "base/jpeg_writer.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/social_records.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/farm_ops.h"
#include "phone/commerce/live_picture.h"
namespace ov::phone {
namespace commerce {
namespace {
constexpr size_t kLivePosMax = 32768, kLiveMapsKept = 256, kLiveJPEGMax = 5242880;
// After this time an entry no longer counts and the Hub is asked again, so a picture it no longer
// holds can be sent anew.
constexpr auto kLiveMapFresh = std::chrono::hours(12);

struct LiveMaps {
  std::mutex mu;
  std::map<std::string, std::chrono::system_clock::time_point> sent;
};
LiveMaps& liveMaps() {
  // Built on the first call; the language makes that initialisation thread-safe.
  static LiveMaps m;
  return m;
}

bool liveMapKnown(const std::string& key) {
  auto& m = liveMaps();
  // The lock covers only the lookup and is never held during a Hub call.
  std::scoped_lock l(m.mu);
  auto it = m.sent.find(key);
  return it != m.sent.end() && std::chrono::system_clock::now() - it->second < kLiveMapFresh;
}

void liveMapRemember(const std::string& key) {
  auto& m = liveMaps();
  std::scoped_lock l(m.mu);
  m.sent[key] = std::chrono::system_clock::now();
  // A refreshed map carries a new time and so moves to the back of the queue. The full scan is
  // cheap, as the table holds at most 257 entries here.
  while (m.sent.size() > kLiveMapsKept) {  // the oldest entry goes first
    auto oldest = m.sent.begin();
    for (auto it = m.sent.begin(); it != m.sent.end(); ++it)
      if (it->second < oldest->second) oldest = it;
    m.sent.erase(oldest);
  }
}

void farmPos(bridge::Response& reply, const shell::Config& acting, const bridge::Request& req) {
  std::string text = trimSpace(req.get("json"));
  // Without positions the Hub is still asked, so the caller learns whether anyone watches and how
  // often to report.
  if (text.empty()) text = R"({"ask":true})";
  // Measured after trimming and before parsing: exactly 32768 bytes pass, and oversized text is
  // refused without being parsed.
  if (text.size() > kLivePosMax) throw Error("positions too big");
  auto body = farmJSON(text);
  json answer;
  hub::hubDo(acting, "POST", "/api/farm/pos", body, &answer);
  int64_t every = jInt(answer, "every");
  reply.Fields.push_back(bridge::fB("watch", jBool(answer, "watch")));
  // 2 and 60 are accepted; 1, 61 or a missing value gives 5.
  reply.Fields.push_back(bridge::fI("every", every >= 2 && every <= 60 ? every : 5));
  reply.Fields.push_back(bridge::fB("hasMap", jBool(answer, "hasMap")));
}

void liveMapOp(const fs::path& G, bridge::Response& reply, const shell::Config& acting, const bridge::Request& req) {
  const std::string map = trimSpace(hub::cleanPlayText(req.get("map")));
  if (map.empty()) throw Error("which map?");
  // The Hub's address is part of the key, so switching to another Hub does not inherit what the
  // first one holds. Lower case makes "Hill Farm" and "hill farm" one entry, while the Hub gets
  // the name as typed.
  const std::string key = hub::hubURL(acting) + "|" + toLowerASCII(map);
  if (liveMapKnown(key)) {
    reply.add("has", "true");
    return;
  }
  json answer;
  hub::hubDo(acting, "GET", "/api/farm/map/has?map=" + http::queryEscape(map), hub::NoBody{}, &answer);
  if (jBool(answer, "has")) {
    liveMapRemember(key);
    reply.add("has", "true");
    return;
  }
  std::string bytes = liveMapBytes(G, req.get("file"), acting);
  Picture pic;
  // Only decoding errors get this prefix; those from finding or reading the file pass through with
  // their own text.
  try {
    pic = liveDecode(bytes);
  } catch (const std::exception& e) {
    throw Error(std::string("can't read the map picture: ") + e.what());
  }
  // The file bytes, and below the full picture, are released once used, so the large buffers do
  // not pile up before the JPEG and the form are built.
  bytes = {};
  Picture out = liveCropScale(pic, liveNum(req, "scale", 1, 0.05, 1), liveNum(req, "offX", 0, 0, 0.95),
                              liveNum(req, "offZ", 0, 0, 0.95));
  pic = {};
  std::string jpeg = liveJPEG(out.width, out.height, out.rgba, kLiveJPEGMax);
  const double worldX = liveNum(req, "worldX", 2048, 64, 65536);
  // The defaults build on each other, so the order matters: worldX 4096 alone gives a 4096 by 4096
  // world with its centre at 2048, 2048.
  const double worldZ = liveNum(req, "worldZ", worldX, 64, 65536);
  const double cx = liveNum(req, "cx", worldX / 2, -65536, 65536);
  const double cz = liveNum(req, "cz", worldZ / 2, -65536, 65536);
  // the form's own order: the text fields as the Hub reads them, then the picture
  const std::string boundary = "ovlivemap" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string form;
  auto field = [&](const std::string& name, const std::string& value) {
    form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  };
  field("map", map);
  field("worldX", liveNumText(worldX));
  field("worldZ", liveNumText(worldZ));
  field("cx", liveNumText(cx));
  field("cz", liveNumText(cz));
  form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"map.jpg\"\r\n" +
          "Content-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
  // hubDo throws when the Hub refuses, which skips the line that remembers the map.
  hub::hubDo(acting, "POST", "/api/farm/map", hub::MultipartBody{std::move(form), "multipart/form-data; boundary=" + boundary});
  liveMapRemember(key);
  reply.add("has", "true");
  // Added only after an upload; the two early returns send "has" alone.
  reply.add("sent", "true");
}

void wrappedOp(bridge::Response& reply, const shell::Config& acting, const bridge::Request& req) {
  json answer;
  // A bad year throws in wrappedPath, before any call to the Hub.
  hub::hubDo(acting, "GET", wrappedPath(req.get("year")), hub::NoBody{}, &answer);
  int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  appendFields(reply, wrappedFields(answer, now));
}
}  // namespace

double liveNum(const bridge::Request& req, std::string_view name, double def, double lowest, double highest) {
  double v = 0;
  // A value out of range gives the default, not the nearest bound: scale 0.01 with a range of 0.05
  // to 1 and default 1 becomes 1.
  if (!parseDouble(trimSpace(req.get(std::string(name))), v) || !std::isfinite(v) || v < lowest || v > highest) return def;
  return v;
}

std::string liveNumText(double v) {
  // Large enough for any finite double in fixed form; the biggest has 309 digits before the point.
  // to_chars ignores the locale, so the decimal sign is a point.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string liveJPEG(int width, int height, const std::vector<uint8_t>& rgba, size_t maxBytes, int* quality) {
  // Starts at the best quality and stops at the first size that fits, so small pictures are
  // encoded once and the worst case is four times.
  for (int q = 85; q >= 40; q -= 15) {
    std::string jpeg = encodeJPEG(width, height, rgba, q);
    if (jpeg.size() <= maxBytes) {
      if (quality) *quality = q;
      return jpeg;
    }
  }
  throw Error("map picture too big");
}

void liveForgetMaps() {
  auto& m = liveMaps();
  std::scoped_lock l(m.mu);
  m.sent.clear();
}
}  // namespace commerce

void handleLiveOps(const fs::path& G, const fs::path& V, bridge::Response& reply, const shell::Config& settings,
                   const bridge::Request& req) {
  using namespace commerce;
  (void)V;
  if (hub::hubURL(settings).empty()) throw Error("not connected to a Ostrevane Hub server");
  if (!hub::isHostKey(req.get("as"))) throw Error("only the game running Ostrevane Vorn can do this");
  shell::Config acting = hub::identCfg("host", "", "", settings);
  // A kind that matches none of the three leaves the reply as it was.
  if (req.Kind == "farmMap")
    liveMapOp(G, reply, acting, req);
  else if (req.Kind == "farmPos")
    farmPos(reply, acting, req);
  else if (req.Kind == "wrappedGet")
    wrappedOp(reply, acting, req);
}
}  // namespace ov::phone
