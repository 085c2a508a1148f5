/*
 * Answers POST /api/perf by exchanging two small files with the mod in the game's folder. While
 * the game runs, a request first rewrites perf_want.xml and then reads perf.xml; it doesn't wait
 * for the mod, so the reply carries whatever summary is there at that moment. With the game
 * closed, the read alone takes place. Numbers from the summary pass through perfNum, so missing or
 * odd values become 0 before any sum or share is worked out. Nothing is kept between requests
 * except the fixed table of labels.
 */
#include "saves/perf.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "saves/services.h"
#include "saves/sg_post.h"
#include "saves/slots.h"
#include "shell/config.h"
#include "shell/no_game_folder.h"
namespace ov::saves {
using nlohmann::json;
namespace {
// Limits which names from the file reach the page: "OV-dash" fails on its hyphen, and so does an
// empty name.
OV_RE(partRule, R"(^[A-Za-z0-9_ ]{1,40}$)")
constexpr size_t kSummaryCap = 262144;
// Counts accepted rows, not elements: names that are filtered out don't use up a place.
constexpr size_t kMaxParts = 100;

// Built on the first call and kept; the views point at string literals, so they stay valid for the
// whole run. Several names may share a label, such as OVPhoneApps and OVPhoneApps2, and still get
// a row each.
const std::map<std::string_view, std::string_view>& partLabels() {
  static const std::map<std::string_view, std::string_view> m = {
      {"OVPhone", "Phone"}, {"OVPhoneApps", "Phone apps"}, {"OVPhoneApps2", "Phone apps"}, {"OVPhoneApps3", "Phone apps"},
      {"OVPhoneHome", "Phone home screen"}, {"OVPhoneMsg2", "Messages"}, {"OVPhoneFriendsOnline", "Friends online"},
      {"OVPhoneSocial", "Acrefolio + Crofteo"}, {"OVPhoneTube", "RU Vurovu"}, {"OVDash", "DA Ziziz dash"},
      {"OVDashHUD", "DA Ziziz HUD"}, {"OVDashCam", "Backup camera"}, {"OVHud", "HUD"}, {"OVSpeedo", "Speedometer"},
      {"OVNeeds", "Needs"}, {"OVNeedsPlus", "Needs"}, {"OVNeedsHUD", "Needs HUD"}, {"OVCooking", "Cooking"},
      {"OVEmotes", "Emotes"}, {"OVDamage", "Vehicle damage"}, {"OVDamageFx", "Damage effects"},
      {"OVDamageModels", "Damage"}, {"OVDamageDents", "Dents"}, {"OVWeatherLife", "Weather life"},
      {"OVFlight", "Flying"}, {"OVVehicleSim", "Vehicle sim"}, {"OVAIDriver", "AI driver"}, {"OVFarmLive", "Farm live"},
      {"OVLivestock", "Livestock"}, {"OVFun", "Fun extras"}, {"OVDrunk", "Drunk effect"}, {"OVNaturalSkin", "Skin"},
      {"OVCarStereo", "Car stereo"}, {"OVPhotoMode", "Photo mode"}, {"OVMilestone", "Milestones"},
      {"OVWelcome", "Welcome"}, {"OVPhoneCoop", "Co-op jobs"}, {"OVNeighborPickup", "Neighbor pickups"},
      {"OVNeighborJobs", "Neighbor jobs"}, {"OVPhoneAIDriver", "AI driver app"}, {"OVSpeedShop", "Speed shop"},
      {"OVStorePreview", "Store preview"}, {"OVPhoneStaff", "Farm staff"}, {"OVPhoneServer", "Server app"},
      {"OVServerAdmin", "Server admin"}, {"OVCharEdit", "Character editor"}, {"OVOnlineVoices", "Online voices"},
      {"OVPhoneRadio", "Radio"}, {"OVPhoneFarmStory", "Farm story"}, {"OVPhoneJoinMe", "Join me"},
      {"OVPhoneBags", "Bags"}, {"OVPhoneAutosave", "Autosave"}, {"Other", "Other OV parts"},
  };
  return m;
}
}  // namespace

double perfNum(std::string_view s) {
  double v = 0;
  // NaN needs its own test because it compares false with both bounds and would slip through. The
  // upper bound itself is accepted, and larger values become 0 instead of being clamped to it.
  if (!parseDouble(trimSpace(s), v) || std::isnan(v) || v < 0 || v > 1000000) return 0;
  return v;
}

// Writes a number taken from the clock, so requests in different milliseconds normally leave
// different contents. The remainder keeps it below 2,000,000,000, which fits a signed 32-bit
// integer: 1700000000123 ms becomes 123. It starts over about every 23 days, so it can't be read
// as a time or as a rising counter.
void perfPing(const fs::path& game, std::chrono::system_clock::time_point now) {
  const fs::path dir = shell::vornFolder(game);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error("mkdir " + dir.string() + ": " + ec.message());
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  writeFileAtomic(dir / "perf_want.xml",
                  fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<want n=\"{}\"/>\n", ms % 2000000000),
                  fs::perms(0644), false);
}

// Gives nullopt when the file can't be read within the cap, is not well-formed XML or has no
// <perf> root. Missing attributes don't fail the read; they come through as empty text and count
// as 0.
std::optional<json> perfRead(const fs::path& game, std::chrono::system_clock::time_point now) {
  const fs::path file = shell::vornFolder(game) / "perf.xml";
  RegularRead r = readRegularFile(file, kSummaryCap);
  if (r.outcome != ReadOutcome::ok) return std::nullopt;
  pugi::xml_document doc;
  if (!doc.load_buffer(r.data.data(), r.data.size())) return std::nullopt;
  pugi::xml_node root = doc.child("perf");
  if (!root) return std::nullopt;
  // 0 also stands for a missing or unusable frame time, hence the checks before each division by
  // it below.
  const double frame = perfNum(root.attribute("frameMs").value());
  // Keeps the total beside the JSON so that the sort compares plain doubles.
  struct Row {
    json j;
    double total;
  };
  std::vector<Row> rows;
  for (pugi::xml_node p : root.children("p")) {
    // The cap applies in file order, before the sort, so a part listed after the first 100
    // accepted ones is left out whatever it costs.
    if (rows.size() >= kMaxParts) break;
    const std::string name = p.attribute("name").value();
    // Both tests are needed: "Fun" has valid characters but no OV prefix, while "Other" is let in
    // by its exact name.
    if (!RE2::FullMatch(name, partRule()) || !(name == "Other" || (name.size() >= 2 && name.starts_with("OV")))) continue;
    const double upd = perfNum(p.attribute("upd").value()), drw = perfNum(p.attribute("drw").value());
    // The share is this total against the frame: 0.4 + 0.26 = 0.66 ms of a 16.5 ms frame is 4
    // percent.
    const double total = upd + drw;
    auto it = partLabels().find(name);
    rows.push_back({json{{"name", name},
                         {"label", it != partLabels().end() ? std::string(it->second) : name},
                         {"upd", upd},
                         {"drw", drw},
                         {"peak", perfNum(p.attribute("peak").value())},
                         {"total", total},
                         {"share", frame == 0 ? 0.0 : total / frame * 100}},
                    total});
  }
  // Highest total first; the stable sort leaves equal totals in file order.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.total > b.total; });
  json parts = json::array();
  for (auto& row : rows) parts.push_back(std::move(row.j));
  const double ov = perfNum(root.attribute("ovMs").value());
  // The file's time read once (none reads as 0); the age from the two times as they are,
  // its fraction dropped only then: two whole seconds subtracted read a file 14.2 s old as
  // 15 s, no longer fresh.
  std::error_code ec;
  const auto t = fs::last_write_time(file, ec);
  // If the time can't be read, the age counts from 1970, so the summary comes out as not fresh.
  const auto written = ec ? std::chrono::system_clock::time_point{} : fileTimeToSystem(t);
  const int64_t at = std::chrono::floor<std::chrono::seconds>(written.time_since_epoch()).count();
  const int64_t age = std::chrono::duration_cast<std::chrono::seconds>(now - written).count();
  return json{{"fps", perfNum(root.attribute("fps").value())},
              {"frameMs", frame},
              {"worstMs", perfNum(root.attribute("worstMs").value())},
              {"ovMs", ov},
              {"ovShare", frame == 0 ? 0.0 : ov / frame * 100},
              {"frames", int64_t(perfNum(root.attribute("frames").value()))},
              {"sampled", int64_t(perfNum(root.attribute("sampled").value()))},
              {"mp", std::string_view(root.attribute("mp").value()) == "1"},
              {"parts", std::move(parts)},
              {"age", age},
              {"fresh", age < 15},
              {"at", at}};
}

// gameOf is called on each request, so a changed game folder takes effect without registering the
// route again.
void perfRoutesIn(http::Mux& mux, std::function<fs::path()> gameOf) {
  sgPost(mux, "/api/perf", [gameOf](const http::Request&) {
    const fs::path game = gameOf();
    if (game.empty()) throw BadErr(shell::kNoGameFolder);
    const bool running = sgGameRunning();
    json out{{"ok", true}, {"running", running}};
    const auto now = std::chrono::system_clock::now();
    if (running) {
      try {
        perfPing(game, now);
      } catch (const std::exception&) {
        // Replaces the message of perfPing, which can contain the folder's full path, with a fixed
        // one. The request ends here, without a summary.
        throw BadErr("couldn't write to the game's folder");
      }
    }
    // Having no summary is not an error: "ok" stays true and the key is left out.
    if (auto s = perfRead(game, now)) out["summary"] = std::move(*s);
    return out;
  });
}

void perfRoutes(http::Mux& mux) {
  perfRoutesIn(mux, [] { return bridge::sgGame(); });
}
}  // namespace ov::saves
