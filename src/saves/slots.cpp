/*
 * Scans a game folder for savegame slot folders, turns each one's careerSavegame.xml and farms.xml
 * into a summary, and answers which slots are free or usable. sgListSlots and sgRemovedList walk
 * sorted entry names, filter them by a pattern and a directory check that refuses links, and hand
 * each folder to sgRead, where the XML becomes an sgSave. sgCheckSlot is sgCheckSlotFolder plus
 * the demand that sgRead succeeds. Listings are built from disk on each call; the one variable
 * shared between calls is the probe that can stand in for the running-game check.
 */
#include "saves/slots.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "bridge/services.h"
#include "shell/no_game_folder.h"
namespace ov::saves {
namespace {
// The digits have no length limit here, so sgListSlots must bound them before converting. The
// removed form takes at most two, which lets sgRemovedList use std::stoi directly.
OV_RE(slotRule, R"(^savegame(\d+)$)")
OV_RE(removedRule, R"(^savegame(\d{1,2})_(\d{8}-\d{6})$)")
OV_RE(previewRule, R"((?i)^(preview|screenshot|thumbnail|savegame)[A-Za-z0-9_\-. ]{0,60}\.(png|jpe?g|dds)$)")

constexpr size_t kFarmsBelow = 8 * 1024 * 1024;  // farms.xml is used only when shorter

// Text that is no number counts as 0: " 75.5 " gives 75.5, "abc" gives 0.
double sgNumber(std::string_view s) {
  double v = 0;
  return parseDouble(trimSpace(s), v) ? v : 0;
}

// Looks at the entry itself, so a link to a folder is refused; a missing path or an error also
// gives false, without a throw.
bool isDirNoFollow(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}
bool isRegularNoFollow(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

// "20250314-093015" in local time; 0 when it is no real date and time.
int64_t localStamp(std::string_view s) {
  // std::stoi throws on non-digits, so callers must match removedRule first. The offsets step over
  // the dash at position 8.
  auto num = [&](size_t at, size_t len) { return std::stoi(std::string(s.substr(at, len))); };
  return localUnixTime(num(0, 4), num(4, 2), num(6, 2), num(9, 2), num(11, 2), num(13, 2));
}

std::atomic<bool (*)()> runningProbe{nullptr};
}  // namespace

std::vector<std::string> sgSortedNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  // An error ends the loop without a throw and keeps the names read so far.
  for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int64_t sgModSeconds(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? int64_t(st.st_mtime) : 0;
}

nlohmann::ordered_json sgSave::toJSON() const {
  return {{"slot", Slot},       {"name", Name},   {"map", Map},         {"mapId", MapID},
          {"farm", Farm},       {"money", Money}, {"minutes", Minutes}, {"playTime", PlayTime},
          {"saved", Saved},     {"savedAt", SavedAt}, {"mods", Mods},   {"size", Size},
          {"pic", Pic},         {"missing", Missing}};
}
nlohmann::ordered_json sgRemoved::toJSON() const {
  return {{"id", ID}, {"slot", Slot}, {"name", Name}, {"map", Map}, {"removedAt", RemovedAt}};
}

fs::path sgDir(const fs::path& game, int slot) { return game / fmt::format("savegame{}", slot); }

std::pair<std::optional<sgSave>, std::optional<sgCareer>> sgRead(const fs::path& slotDir) {
  const fs::path file = slotDir / "careerSavegame.xml";
  // The game writes these folders: a regular file only, its size judged before reading.
  RegularRead r = readRegularFile(file, kCareerCap);
  if (r.outcome != ReadOutcome::ok) return {};
  sgCareer c;
  try {
    sgXMLDecode(r.data, c);
  } catch (const Error&) {
    return {};
  }
  sgSave s;
  // The limit includes the ellipsis: 61 letters become 59 and the ellipsis.
  s.Name = clip(trimSpace(c.Settings.Name), 60);
  s.Map = clip(trimSpace(c.Settings.MapTitle), 60);
  s.MapID = clip(trimSpace(c.Settings.MapID), 120);
  s.Money = sgNumber(c.Statistics.Money);
  s.Minutes = sgNumber(c.Statistics.PlayTime);
  s.PlayTime = playTimeText(s.Minutes);
  std::string saved = trimSpace(c.Settings.SavedText);
  if (saved.empty()) saved = trimSpace(c.Settings.SaveDate);
  s.Saved = clip(saved, 40);
  // Sorting relies on this file time, since the saved text above is free-form and only for
  // display.
  s.SavedAt = sgModSeconds(file);
  s.Mods = int(c.Mods.size());
  s.ModList = c.Mods;
  // The cap is inclusive, so minus one makes the limit strict: a farms.xml of exactly 8 MiB is
  // ignored, while a career file of that size is read.
  RegularRead fr = readRegularFile(slotDir / "farms.xml", kFarmsBelow - 1);
  if (fr.outcome == ReadOutcome::ok) {
    sgFarms farms;
    try {
      sgXMLDecode(fr.data, farms);
      for (const auto& f : farms.Farms) {
        const bool one = trimSpace(f.FarmID) == "1";
        // Farm 1 wins wherever it stands; until it turns up, the first name that isn't blank holds
        // the place. Farms 2 "Alpha" and 1 "Home" give "Home"; farms 2 "" and 3 "Beta" give
        // "Beta".
        if (one || s.Farm.empty()) s.Farm = clip(trimSpace(f.Name), 60);
        if (one) break;
      }
    } catch (const Error&) {
      s.Farm.clear();  // a broken farms.xml only leaves the farm empty
    }
  }
  return {std::move(s), std::move(c)};
}

sgSlotList sgListSlots(const fs::path& game) {
  sgSlotList out;
  if (game.empty()) return out;
  for (const std::string& name : sgSortedNames(game)) {
    std::string digits;
    if (!RE2::FullMatch(name, slotRule(), &digits)) continue;
    const fs::path dir = game / name;
    if (!isDirNoFollow(dir)) continue;
    int64_t slot = 0;
    // Nine digits are at most 999999999, so the casts to int below can't overflow. Slots past
    // kSlots are still listed, though sgCheckSlotFolder refuses them.
    if (digits.size() > 9 || !parseInt(digits, slot)) continue;  // no slot number of that size
    // Only the folder the slot's own operations reach: savegame07 beside savegame7, or
    // savegame0, is no slot's folder.
    if (slot < 1 || sgDir(game, int(slot)).filename() != name) continue;
    auto [save, career] = sgRead(dir);
    if (!save) {
      out.unreadable.push_back(int(slot));
      continue;
    }
    save->Slot = int(slot);
    if (save->Name.empty()) save->Name = "Savegame " + digits;
    save->Size = sgSize(dir);
    save->Pic = !sgOwnPreview(dir).empty() || !save->MapID.empty();
    out.saves.push_back(std::move(*save));
  }
  std::stable_sort(out.saves.begin(), out.saves.end(), [](const sgSave& a, const sgSave& b) {
    if (a.SavedAt != b.SavedAt) return a.SavedAt > b.SavedAt;
    return a.Slot < b.Slot;
  });
  // Names arrive in byte order, where savegame12 precedes savegame3, so the numbers need their own
  // sort.
  std::sort(out.unreadable.begin(), out.unreadable.end());
  return out;
}

std::vector<sgSave> sgList(const fs::path& game) { return sgListSlots(game).saves; }

std::vector<sgRemoved> sgRemovedList(const fs::path& game) {
  std::vector<sgRemoved> out;
  if (game.empty()) return out;
  const fs::path root = game / kRemovedDir;
  for (const std::string& name : sgSortedNames(root)) {
    std::string digits, stamp;
    if (!RE2::FullMatch(name, removedRule(), &digits, &stamp)) continue;
    if (!isDirNoFollow(root / name)) continue;
    sgRemoved r;
    r.ID = name;
    r.Slot = std::stoi(digits);
    r.RemovedAt = localStamp(stamp);
    r.Name = "Savegame " + digits;
    // An unreadable save stays in the list under the name made from its digits.
    if (auto [save, career] = sgRead(root / name); save) {
      r.Map = save->Map;
      if (!save->Name.empty()) r.Name = save->Name;
    }
    out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(), [](const sgRemoved& a, const sgRemoved& b) { return a.RemovedAt > b.RemovedAt; });
  return out;
}

int64_t sgSize(const fs::path& dir) {
  int64_t total = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code st;
    // Links are neither followed nor counted, and a file whose size can't be read adds nothing.
    if (it->symlink_status(st).type() != fs::file_type::regular || st) continue;
    auto sz = it->file_size(st);
    if (!st) total += int64_t(sz);
  }
  return total;
}

// The first match in byte order wins, so capitals come first: Preview.PNG beats
// savegame_thumb.jpg.
fs::path sgOwnPreview(const fs::path& slotDir) {
  for (const std::string& name : sgSortedNames(slotDir))
    if (RE2::FullMatch(name, previewRule()) && isRegularNoFollow(slotDir / name)) return slotDir / name;
  return {};
}

int sgFreeSlot(const fs::path& game, int wanted) {
  if (game.empty()) return 0;
  // Free only when nothing of that name exists (a dangling link counts as used).
  auto free = [&](int slot) {
    struct stat st;
    // Only ENOENT proves the name unused; after any other error, such as denied access, the slot
    // counts as taken.
    return ::lstat(sgDir(game, slot).c_str(), &st) != 0 && errno == ENOENT;
  };
  if (wanted >= 1 && wanted <= kSlots && free(wanted)) return wanted;
  for (int s = 1; s <= kSlots; ++s)
    if (free(s)) return s;
  return 0;
}

fs::path sgCheckSlotFolder(const fs::path& game, int64_t slot) {
  if (game.empty()) throw BadErr(shell::kNoGameFolder);
  // The range is checked on the 64-bit value, before the cast to int could turn a huge number into
  // a valid slot.
  if (slot < 1 || slot > kSlots) throw BadErr("that isn't a save slot");
  fs::path dir = sgDir(game, int(slot));
  if (!isDirNoFollow(dir)) throw BadErr("that save isn't there any more");
  return dir;
}

fs::path sgCheckSlot(const fs::path& game, int64_t slot) {
  fs::path dir = sgCheckSlotFolder(game, slot);
  if (!sgRead(dir).first) throw BadErr("that save isn't there any more");
  return dir;
}

std::string sgCleanName(std::string_view s) {
  std::string t = trimSpace(s), out;
  for (char c : t)
    if ((unsigned char)c >= 0x20 && c != 0x7F) out += c;
  return clip(out, 30);
}

void sgWriteAtomic(const fs::path& path, std::string_view bytes) { writeFileAtomic(path, bytes, fs::perms(0644)); }

bool sgGameRunning() {
  // Loaded once, so a concurrent reset to null can't fall between the test and the call. Null
  // means the bridge is asked.
  if (auto p = runningProbe.load()) return p();
  return bridge::gameRunningNow();
}
void setSgRunningProbe(bool (*probe)()) { runningProbe.store(probe); }
}  // namespace ov::saves
