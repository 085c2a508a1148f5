// The outside of the internet radio: the phone's bus requests (netRadio) and the
// program's own radio page (/api/netradio), both over the one engine.
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"
#include "media/bus_handlers.h"
#include "media/music_routes.h"
#include "media/netradio.h"
#include "media/radio_dir.h"
#include "media/radio_relay.h"
#include "media/services.h"
#include "shell/guards.h"
#include "shell/reply.h"
namespace ov::media {
using nlohmann::json;
namespace {

// "+12", "-5", "40"; nothing else
bool parseVolume(const std::string& v, int& out) {
  std::string_view s = v;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // At most 18 digits keep the sum below the int64 limit of about 9.2e18. A sign alone, or
  // nothing, is refused here as well.
  if (s.empty() || s.size() > 18) return false;
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (neg) n = -n;
  // Clamped while still 64 bits wide, so the cast can't lose anything: "99999" gives 1000.
  out = int(std::clamp<int64_t>(n, -1000, 1000));
  return true;
}

// Plays by id a station that nrKnown can find; the caller picks the error text for the rest. An
// empty Fav is looked up before nrPlay receives the station.
void playKnown(const fs::path& V, const std::string& id, bool byGame, const char* unknown) {
  std::optional<nrStation> s = nrKnown(id);
  if (!s) throw Error(unknown);
  if (s->Fav.empty()) nrFetchFav(V, *s);
  nrPlay(byGame, *s);
}

// Answers with one flat set of keys, so each station's fields carry its index: s0_id, s0_name,
// then s1_id and so on, with n as the count. nrFetchFavs runs first so that what it changes in the
// list reaches both nrRecordResults and the reply.
void searchReply(const fs::path& V, bridge::Response& reply, std::vector<nrStation> list) {
  nrFetchFavs(V, list);
  nrRecordResults(list);
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string p = "s" + std::to_string(i) + "_";
    const nrStation& s = list[i];
    reply.add(p + "id", s.ID);
    reply.add(p + "name", s.Name);
    reply.add(p + "fav", s.Fav);
    reply.add(p + "tags", s.Tags);
    reply.add(p + "country", s.Country);
    reply.add(p + "codec", s.Codec);
    reply.add(p + "br", s.Bitrate);
  }
  reply.add("n", int64_t(list.size()));
}

json pageState() {
  // One snapshot feeds the whole answer, so its fields belong to the same moment.
  const nrSnapshot s = nrSnap();
  json saved = json::array();
  for (const auto& x : s.saved) saved.push_back(nrStationJSON(x));
  json out{{"supported", s.supported}, {"state", s.state}, {"title", s.title}, {"err", s.err},
           {"vol", s.vol},             {"byGame", s.byGame}, {"saved", std::move(saved)}};
  if (s.cur) out["cur"] = nrStationJSON(*s.cur);
  return out;
}

void pageRoute(const http::Request& req, http::Response& res) {
  if (req.method == "GET") return musicJSON(res, 200, pageState());
  // Reading the state is answered above without an origin check; a command must be a POST from the
  // same origin.
  if (req.method != "POST" || !shell::sameOrigin(req)) return res.text(403, "no");
  json body;
  try {
    body = json::parse(req.body);
  } catch (const std::exception& e) {
    return musicJSON(res, 400, musicFail(e.what()));
  }
  if (!body.is_object()) return musicJSON(res, 400, musicFail("the body is not a JSON object"));
  const std::string op = nrJSONText(body, "op"), id = nrJSONText(body, "id");
  try {
    if (op == "add") {
      nrAddOwn(nrJSONText(body, "name"), nrJSONText(body, "url"));
    } else if (op == "vol") {
      int v = 0;
      if (auto it = body.find("vol"); it != body.end() && it->is_number()) {
        const double d = it->get<double>();
        // Clamped as a double first, because converting one outside int's range is undefined. A
        // missing or non-numeric vol leaves 0.
        v = std::isfinite(d) ? int(std::clamp(d, -1000.0, 1000.0)) : 0;
      }
      nrSetVol(v);
    } else if (op == "play") {
      std::optional<nrStation> s = nrKnown(id);
      if (!s) throw Error("unknown station");
      nrPlay(false, *s);
    } else if (op == "stop") {
      nrStop();
    } else if (op == "remove") {
      nrFav(id, false);
    } else {
      throw Error("unknown");
    }
  } catch (const std::exception& e) {
    // A refused command still answers 200 with its error text inside the JSON; 400 is kept for a
    // body that can't be read as an object.
    return musicJSON(res, 200, musicFail(e.what()));
  }
  musicJSON(res, 200, json{{"ok", true}, {"error", ""}});
}
}  // namespace

void netRadioRoutes(http::Mux& mux) {
  mux.handle("/netradio/stream", nrStreamHandler);
  http::RouteRule page;
  page.maxBody = shell::kBodyLimit;
  mux.handle("/api/netradio", pageRoute, page);
}

void handleNetRadio(const fs::path& V, bridge::Response& reply, const bridge::Request& req) {
  const std::string who = req.get("as");
  // Anything but an empty "as" or "host" stops here, before the folder is set or a command runs.
  if (!who.empty() && who != "host") throw Error("internet radio plays through Ostrevane Vorn on your own PC");
  nrSetFolder(V);
  const std::string op = req.get("op");
  if (op == "play") {
    // The bus request passes true for byGame, where the page's play passes false.
    playKnown(V, req.get("id"), true, "unknown station: search again");
  } else if (op == "stop") {
    nrStop();
  } else if (op == "next" || op == "prev") {
    nrSkip(op == "next" ? 1 : -1);
  } else if (op == "vol") {
    int v = 0;
    if (!parseVolume(req.get("v"), v)) throw Error("bad volume");
    nrSetVol(v);
  } else if (op == "fav" || op == "unfav") {
    nrFav(req.get("id"), op == "fav");
  } else if (op == "search" || op == "top") {
    searchReply(V, reply, rbSearch(req.get("q"), op == "top"));
  } else {
    throw Error("unknown radio command");
  }
}
}  // namespace ov::media
