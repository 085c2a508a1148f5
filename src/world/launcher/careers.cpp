#include "world/launcher/careers.h"
#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <re2/re2.h>
#include "base/files.h"
#include "base/text.h"
#include "mods/mod_files.h"
#include "mods/set_aside.h"
#include "updates/mods_folder.h"
namespace ov::world {

nlohmann::ordered_json worldSave::toJSON() const {
  return {{"slot", slot},         {"name", name},   {"map", map},     {"money", money},
          {"hours", hours},       {"playTime", playTime}, {"saved", saved}, {"savedAt", savedAt}};
}
nlohmann::ordered_json worldMod::toJSON() const {
  return {{"id", id}, {"name", name}, {"file", file}, {"version", version}};
}
nlohmann::ordered_json worldMissing::toJSON() const { return {{"name", name}, {"title", title}}; }

std::string playTimeText(double minutes) {
  if (!(minutes > 0)) return "\u2014";
  const double capped = std::min(minutes, 9.0e15);
  const auto m = static_cast<int64_t>(capped);
  if (m >= 60) return fmt::format("{} h {} min", m / 60, m % 60);
  return fmt::format("{} min", m);
}

namespace {
constexpr uintmax_t kCareerCap = 4194304;

double careerNumber(const pugi::xml_node& n) {
  double v = 0;
  if (!parseDouble(trimSpace(n.text().get()), v)) return 0;
  return v;
}
std::string careerText(const pugi::xml_node& n) { return trimSpace(n.text().get()); }
}  // namespace

namespace {
bool readCareer(const pugi::xml_document& d, std::string_view digits, worldSave& out) {
  pugi::xml_node root = d.document_element();
  if (!root) return false;
  pugi::xml_node set = root.child("settings"), stats = root.child("statistics");
  const double minutes = careerNumber(stats.child("playTime"));
  out.money = careerNumber(stats.child("money"));
  out.name = careerText(set.child("savegameName"));
  if (out.name.empty()) out.name = "Savegame " + std::string(digits);
  out.saved = careerText(set.child("saveDateFormatted"));
  if (out.saved.empty()) out.saved = careerText(set.child("saveDate"));
  out.name = clip(out.name, 60);
  out.map = clip(careerText(set.child("mapTitle")), 60);
  out.saved = clip(out.saved, 40);
  out.hours = std::isfinite(minutes) ? std::trunc(minutes / 6) / 10 : 0;
  out.playTime = playTimeText(minutes);
  return true;
}

// The list reads every career on each call (the page asks every 15 s): the file's own
// buffer is parsed in place instead of copied once more.
bool parseCareerInPlace(std::string& xml, std::string_view digits, worldSave& out) {
  pugi::xml_document d;
  if (!d.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return false;
  return readCareer(d, digits, out);
}
}  // namespace

bool parseCareer(std::string_view xml, std::string_view digits, worldSave& out) {
  pugi::xml_document d;
  if (!d.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return false;
  return readCareer(d, digits, out);
}

std::vector<worldSave> worldSaves(const fs::path& gameFolder) {
  std::vector<worldSave> out;
  if (gameFolder.empty()) return out;
  static const RE2 folderRule(R"(savegame(\d+))");
  std::error_code ec;
  fs::directory_iterator it(gameFolder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string(), digits;
    std::error_code dec;
    if (!it->is_directory(dec) || !RE2::FullMatch(name, folderRule, &digits)) continue;
    fs::path file = it->path() / "careerSavegame.xml";
    // careers sit in a folder the game writes: a regular file only, capped before reading
    auto r = readRegularFile(file, kCareerCap);
    if (r.outcome != ReadOutcome::ok) continue;
    worldSave s;
    int64_t slot = 0;
    if (!parseInt(digits.substr(0, 18), slot)) continue;
    s.slot = slot;
    if (!parseCareerInPlace(r.data, digits, s)) continue;
    auto t = fs::last_write_time(file, dec);
    if (dec) continue;
    s.savedAt = std::chrono::duration_cast<std::chrono::seconds>(fileTimeToSystem(t).time_since_epoch()).count();
    out.push_back(std::move(s));
  }
  std::stable_sort(out.begin(), out.end(), [](const worldSave& a, const worldSave& b) {
    if (a.savedAt != b.savedAt) return a.savedAt > b.savedAt;
    return a.slot < b.slot;
  });
  return out;
}

std::vector<worldMod> worldMods(const fs::path& gameFolder) {
  static const struct {
    const char *id, *name, *folder;
  } kFamily[] = {{"ostrevane", "Ostrevane", "QM25_Ostrevane_Mod"},
                 {"pets", "Ostrevane Pet Expansion", "QM25_Ostrevane_Pets"},
                 {"world", "Ostrevane World (jobs, police, traffic)", "QM25_Ostrevane_World"}};
  std::vector<worldMod> out;
  const std::string mods = gameFolder.empty() ? std::string() : updates::modsFolder(gameFolder.string());
  for (const auto& f : kFamily) {
    worldMod m{f.id, f.name, "", ""};
    if (!gameFolder.empty()) std::tie(m.file, m.version) = mods::modVersionIn(mods, f.folder);
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<worldMissing> missingFromCareer(std::string_view career, const std::vector<std::string>& installed) {
  static const RE2 modRule(R"re(<mod\s+modName="([^"]+)"(?:\s+title="([^"]*)")?)re");
  std::set<std::string> have(installed.begin(), installed.end()), reported;
  std::vector<std::pair<std::string, worldMissing>> found;
  re2::StringPiece in(career.data(), career.size());
  std::string g1, g2;
  while (RE2::FindAndConsume(&in, modRule, &g1, &g2)) {
    std::string name = mods::xmlUnescape(g1), key = mods::foldCase(name);
    if (reported.count(key) || have.count(key) || key.starts_with("pdlc_")) continue;
    std::string title = mods::xmlUnescape(g2);
    if (title.empty()) title = name;
    reported.insert(key);
    found.push_back({mods::foldCase(title), {name, title}});
    g2.clear();
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<worldMissing> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::vector<worldMissing> worldMissingMods(const fs::path& gameFolder, int64_t slot) {
  auto r = readRegularFile(gameFolder / fmt::format("savegame{}", slot) / "careerSavegame.xml", kCareerCap);
  if (r.outcome != ReadOutcome::ok) return {};
  std::vector<std::string> installed;
  std::error_code ec;
  fs::directory_iterator it(updates::modsFolder(gameFolder.string()), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    std::error_code dec;
    if (it->is_directory(dec))
      installed.push_back(mods::foldCase(n));
    else if (n.size() >= 4 && toLowerASCII(n.substr(n.size() - 4)) == ".zip")
      installed.push_back(mods::foldCase(n.substr(0, n.size() - 4)));
  }
  return missingFromCareer(r.data, installed);
}
}  // namespace ov::world
