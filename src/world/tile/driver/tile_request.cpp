// worldTileNeed and worldArea.
#include "world/tile/driver/tile_request.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <set>

#include "base/error.h"
#include "base/sync.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "shell/state.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/driver/shared_sets.h"
#include "world/tile/driver/tile_cache.h"

namespace ov::tile {
namespace {
using nlohmann::json;

// Request numbers are plain decimal: an optional sign and digits (a fraction and
// exponent for mpu). Blanks, hex forms and "inf"/"nan" are refused.
std::string_view unplus(std::string_view s) {
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}
std::optional<int64_t> parseReqInt(std::string_view s) {
  int64_t v = 0;
  if (!ov::parseInt(unplus(s), v)) return std::nullopt;
  return v;
}
std::optional<double> parseReqFloat(std::string_view s) {
  double v = 0;
  if (!ov::parseDouble(unplus(s), v)) return std::nullopt;
  return v;
}

const char* const kOverrideKeys[] = {"gravel", "dirt", "sidewalk", "concrete", "steel", "grass"};

// Case-insensitive key match after an exact one, as the Hub's JSON is read.
const json* member(const json& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  if (auto it = v.find(key); it != v.end()) return &*it;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (toLowerASCII(it.key()) == toLowerASCII(key)) return &*it;
  return nullptr;
}
template <class T>
T get(const json& v, std::string_view key, T def) {
  auto m = member(v, key);
  if (!m || m->is_null()) return def;
  if constexpr (std::is_same_v<T, int64_t>) {
    // An integer field takes only an integer: 15.5 (or 15.0) is refused, never truncated.
    bool fits = m->is_number_integer() &&
                (!m->is_number_unsigned() || m->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()));
    if (!fits)
      throw Error("json: cannot unmarshal " + std::string(m->is_number() ? "number " + m->dump() : m->type_name()) +
                  " into field " + std::string(key) + " of type int64");
  }
  return m->get<T>();  // a wrong type fails as the decoder does
}

// The last worldTileNeed's outcome, for the World pages, and the ones the game waits for
// now (by the wall-clock second each was asked).
struct TileNews {
  ChangedMutex mu;
  bool asked = false, ok = false;
  int64_t at = 0;
  std::string text;
  std::multiset<int64_t> waiting;
};
TileNews& tileNews() {
  static TileNews n;
  return n;
}
int64_t wallSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
void noteTile(bool ok, std::string text) {
  auto& n = tileNews();
  const int64_t now = wallSeconds();
  std::scoped_lock l(n.mu);
  n.asked = true;
  n.ok = ok;
  n.at = now;
  n.text = std::move(text);
}
// A worldTileNeed the game waits for, from its start to its outcome.
struct TileWaited {
  int64_t since = wallSeconds();
  TileWaited() {
    auto& n = tileNews();
    std::scoped_lock l(n.mu);
    n.waiting.insert(since);
  }
  ~TileWaited() {
    auto& n = tileNews();
    std::scoped_lock l(n.mu);
    n.waiting.erase(n.waiting.find(since));
  }
  TileWaited(const TileWaited&) = delete;
  TileWaited& operator=(const TileWaited&) = delete;
};

void tileNeed(const fs::path& G, bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  auto ask = wtParseTileNeed(req);
  bool ultraReady = false;
  if (ask.ultraAsked) {
    auto g3 = wtTileDirDetail(G, 2, 3, 15, ask.x, ask.y, ask.mpu).parent_path();
    ultraReady = wu3Want(g3);
    if (ultraReady) ask.options["_ultra"] = "1";
  }
  auto b = worldTileReadyDetail(G, 15, ask.x, ask.y, ask.generation, ask.options, ask.detail, ask.mpu, c);
  fs::path V = shell::vornFolder(G);
  // Tile folders are made below the exchange folder, so the relative path needs no look at the disk.
  fs::path rel = fs::path(b.I3D).lexically_relative(V);
  reply.add("state", "ready");
  reply.add("z", "15");
  reply.add("x", ask.x);
  reply.add("y", ask.y);
  reply.add("i3d", rel.generic_string());
  reply.add("meta", (rel.parent_path() / "tile.xml").generic_string());
  reply.add("hmin", fmt::format("{:.2f}", b.HMin));
  reply.add("size", fmt::format("{:.3f}", b.Size));
  reply.add("synthetic", b.Synth);
  if (b.Partial || (ask.ultraAsked && !ultraReady)) reply.add("partial", "1");
}

void worldArea(bridge::Response& reply, const shell::Config& c) {
  json v;
  wtCache().hub(c, "GET", "/api/world/area", &v);
  if (!v.is_object()) v = json::object();
  std::string name;
  bool synth = false;
  int64_t z = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double lon = 0, lat = 0;
  std::vector<std::string> credits;
  try {
    name = get<std::string>(v, "name", "");
    synth = get<bool>(v, "synthetic", false);
    z = get<int64_t>(v, "z", 0);
    x0 = get<int64_t>(v, "X0", 0);
    y0 = get<int64_t>(v, "Y0", 0);
    x1 = get<int64_t>(v, "X1", 0);
    y1 = get<int64_t>(v, "Y1", 0);
    if (auto sp = member(v, "Spawn"); sp && sp->is_object()) {
      lon = get<double>(*sp, "Lon", 0);
      lat = get<double>(*sp, "Lat", 0);
    }
    credits = get<std::vector<std::string>>(v, "credits", {});
  } catch (const json::exception& e) {
    throw Error(std::string("json: ") + e.what());
  }
  reply.add("name", name);
  reply.add("synthetic", synth);
  reply.add("z", z);
  reply.add("x0", x0);
  reply.add("y0", y0);
  reply.add("x1", x1);
  reply.add("y1", y1);
  reply.add("lon", fmt::format("{:.7f}", lon));
  reply.add("lat", fmt::format("{:.7f}", lat));
  for (auto& cr : credits) reply.add("credit", clip(cr, 200));
}
}  // namespace

bool wtBaseTexPathOK(std::string_view p) {
  if (p.size() < 6 || p.size() > 199) return false;
  if (p.substr(0, 6) != "$data/") return false;
  if (p.find("..") != std::string_view::npos) return false;
  if (p.find_first_of(std::string_view("\"<>&\0", 5)) != std::string_view::npos) return false;
  std::string low = toLowerASCII(p);
  auto ends = [&](std::string_view e) { return low.size() >= e.size() && low.compare(low.size() - e.size(), e.size(), e) == 0; };
  return ends(".dds") || ends(".png");
}

wtTileAsk wtParseTileNeed(const bridge::Request& req) {
  auto z = parseReqInt(req.get("z"));
  auto x = parseReqInt(req.get("x"));
  auto y = parseReqInt(req.get("y"));
  auto mpu = parseReqFloat(req.get("mpu"));
  if (!z || !x || !y || !mpu || *z != 15 || *x < 0 || *x > 32767 || *y < 0 || *y > 32767 || !std::isfinite(*mpu) ||
      !(*mpu >= 0.01 && *mpu <= 10))
    throw Error("bad tile request");
  wtTileAsk a;
  a.x = *x;
  a.y = *y;
  a.mpu = *mpu;
  a.generation = req.get("look") == "2" ? 2 : 1;
  if (a.generation == 2) {
    for (auto& f : req.Fields) {
      if (f.name.rfind("tex_", 0) != 0) continue;
      std::string key = f.name.substr(4);
      bool known = false;
      for (auto k : kOverrideKeys) known = known || key == k;
      if (known && wtBaseTexPathOK(f.value)) a.options[key] = f.value;
    }
    if (req.get("green") == "1") a.options["_green"] = "1";
    if (req.get("real") == "1") a.detail = 3;
  }
  if (a.detail == 3) {
    if (req.get("env") == "1") a.options["_env"] = "1";
    a.ultraAsked = req.get("q") == "u";
  }
  return a;
}

std::string tileFailText(const std::exception& e, const shell::Config& settings) {
  std::string why;
  if (auto* away = dynamic_cast<const AwayErr*>(&e)) {
    why = away->headline();
    if (why.starts_with("The ")) why[0] = 't';
  } else if (dynamic_cast<const hub::HubResponseError*>(&e)) {
    why = "the Hub at " + hub::hubURL(settings) + " refused it (" + oneLine(e.what()) + ")";
  } else if (std::string_view(e.what()) == "bad tile request") {
    why = "the game asked for a tile that can't be (its place or scale is out of range)";
  } else {
    why = oneLine(e.what());
  }
  return "A World tile couldn't be built: " + why;
}

nlohmann::json worldTileNews() {
  nlohmann::json out = {{"shapesKey", nullptr}, {"tile", nullptr}};
  if (auto file = shapesKeyMissing()) {
    const std::string at = file->empty() ? std::string("its settings folder") : file->string();
    out["shapesKey"] = {
        {"problem", "World tiles made now won't load in the game: the game's shapes key table isn't at " + at +
                        " (the file is missing or isn't " + std::to_string(kShapesKeyBytes) + " bytes)."},
        // Where it comes from: the table belongs to the game's own shapes reader and is
        // no part of this program, so the user supplies it.
        {"fix", "The table is part of the game's own shapes reader and doesn't come with Ostrevane Vorn: put the game's " +
                    std::to_string(kShapesKeyBytes) + "-byte table there as shapes.key, then start Ostrevane Vorn again."}};
  }
  auto& n = tileNews();
  ReadOnlyScope quiet;  // a copy changes nothing
  std::scoped_lock l(n.mu);
  if (n.asked) out["tile"] = {{"ok", n.ok}, {"at", n.at}, {"text", n.text}};
  // The tiles the game waits for: since when (the oldest), how many, and whether one
  // waits for its input from the Hub; the page counts the seconds itself.
  out["building"] = n.waiting.empty() ? nlohmann::json(nullptr)
                                      : nlohmann::json{{"since", *n.waiting.begin()},
                                                       {"tiles", n.waiting.size()},
                                                       {"hub", wtTileInputsAsked() > 0}};
  return out;
}

void handleWorldBus(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  if (req.Kind == "worldTileNeed") {
    // Kept until the outcome below is noted: the card goes from the wait to the outcome.
    const TileWaited waited;
    try {
      tileNeed(G, reply, settings, req);
    } catch (const std::exception& e) {
      // Said in words, with the connection's own below them for the log.
      std::string line = tileFailText(e, settings);
      noteTile(false, line + ".");
      if (auto* away = dynamic_cast<const AwayErr*>(&e)) {
        // The connection's own words only where it said some (an answer that could not
        // be read has none: the reader's words go in brackets).
        line += away->detail().empty() ? " (" + oneLine(e.what()) + ")" : ". What the connection said: " + oneLine(e.what());
      }
      shell::logf("{}", line);
      throw bridge::SaidError(e.what());
    }
    noteTile(true, "The last World tile the game asked for was built.");
    return;
  }
  if (req.Kind == "worldArea") return worldArea(reply, settings);
  throw Error("unknown world request");
}
}  // namespace ov::tile
