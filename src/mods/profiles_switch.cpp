// Switching the game's mods folder: one element of gameSettings.xml rewritten, a backup
// first, the new file put in place by one rename and read back.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "bridge/proton_path.h"
#include "mods/doctor.h"
#include "mods/profiles.h"
#include <fmt/format.h>
namespace ov::mods {
// Runs between the rename and the read-back in mpSwitch, so a test can spoil the file at that
// point. Empty unless set.
std::function<void(const fs::path&)> mpAfterWriteHook;

namespace {
constexpr size_t kBackupsKept = 5;

// The value is used as it stands, entities included, because it goes straight back into the file.
OV_RE(rawDirectoryRE, R"#(\bdirectory="([^"]*)")#")
OV_RE(rootTagRE, R"((<gameSettings\b[^>]*>))")
OV_RE(backupNameRE, R"(^gameSettings-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(-\d+)?\.xml$)")

std::string backupStamp(std::chrono::system_clock::time_point now) {
  // Local time can repeat when the clocks go back, and two backups can fall in one second; the
  // counter in mpBackup covers both.
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

// Creates the file new (never over an existing one) and writes all of data.
bool writeNewFile(const fs::path& p, std::string_view data) {
  // O_EXCL makes the open fail when anything has that name, a symbolic link included, and leaves
  // the reason in errno for the caller.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  // A write may take only part of the data, so the loop goes on from where it stopped. Empty data
  // just makes an empty file.
  for (size_t off = 0; ok && off < data.size();) {
    const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n <= 0) ok = false;
    else off += size_t(n);
  }
  // The close stands first in the expression so that it runs after a failed write too; it can also
  // report an error of its own.
  ok = ::close(fd) == 0 && ok;
  return ok;
}
}  // namespace

// Works on text alone and touches no file. An existing element is replaced, a missing one is added
// after the root tag, and the bytes around it stay as they are.
std::string mpSetOverride(std::string_view content, bool active, std::string folder) {
  if (active) {
    // The folder goes into the attribute unescaped, so characters that would need escaping are
    // refused.
    if (folder.empty() || folder.find_first_of("&<>\"") != std::string::npos)
      throw Error("that folder name can't be used by the game");
    std::replace(folder.begin(), folder.end(), '\\', '/');
  }
  re2::StringPiece found;
  if (RE2::PartialMatch(content, mpOverrideRE(), &found)) {
    if (!active) {
      folder.clear();
      RE2::PartialMatch(found, rawDirectoryRE(), &folder);  // as written: "Default" keeps the last folder
    }
    const std::string element = fmt::format(R"(<modsDirectoryOverride active="{}" directory="{}"/>)",
                                            active ? "true" : "false", folder);
    if (element == found) return std::string(content);
    // found is a view into content, not a copy, so the difference of the two pointers is the
    // element's offset.
    const size_t at = size_t(found.data() - content.data());
    std::string out(content.substr(0, at));
    out += element;
    out += content.substr(at + found.size());
    return out;
  }
  // Without the element the game already uses its default folder, so there is nothing to turn off.
  if (!active) return std::string(content);
  re2::StringPiece root;
  if (!RE2::PartialMatch(content, rootTagRE(), &root))
    throw Error("gameSettings.xml doesn't look right - start the game once and close it");
  const size_t at = size_t(root.data() - content.data()) + root.size();
  // One CRLF anywhere makes the new line end in CRLF too, to match the rest of the file.
  const std::string nl = content.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string out(content.substr(0, at));
  out += nl + R"(    <modsDirectoryOverride active="true" directory=")" + folder + R"("/>)";
  out += content.substr(at);
  return out;
}

void mpPruneBackups(const fs::path& folder) {
  struct Entry {
    fs::path path;
    std::string name;
    fs::file_time_type time;
  };
  std::vector<Entry> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_directory(e2)) continue;
    const std::string name = it->path().filename().string();
    if (!RE2::FullMatch(name, backupNameRE())) continue;
    const auto t = fs::last_write_time(it->path(), e2);
    if (!e2) found.push_back({it->path(), name, t});
  }
  // Newest first by file time; of two with the same time the greater name comes first. With eight
  // backups, the entries at index 5 to 7 are removed.
  std::sort(found.begin(), found.end(),
            [](const Entry& a, const Entry& b) { return a.time != b.time ? a.time > b.time : a.name > b.name; });
  for (size_t i = kBackupsKept; i < found.size(); ++i) fs::remove(found[i].path, ec);
}

std::string mpBackup(const fs::path& gameFolder, std::string_view content, std::chrono::system_clock::time_point now) {
  const fs::path dir = gameFolder / "ostrevane_backups";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error(ec.message());
  const std::string when = backupStamp(now);
  // The first backup of a second has no number, the next ends in -2. symlink_status makes even a
  // dangling link count as taken.
  for (int n = 1;; ++n) {
    const fs::path p = dir / (n == 1 ? fmt::format("gameSettings-{}.xml", when) : fmt::format("gameSettings-{}-{}.xml", when, n));
    if (fs::exists(fs::symlink_status(p, ec))) continue;
    if (!writeNewFile(p, content)) {
      if (errno == EEXIST) continue;  // taken between the look and the create
      throw Error(fmt::format("write {}: {}", p.string(), std::strerror(errno)));
    }
    // Pruning after the write lets the new backup count among those kept.
    mpPruneBackups(dir);
    return p.string();
  }
}

// The refusals and the new text come first, then the backup, the rename, the read-back and last
// the state. An error before the rename therefore leaves the settings as they were. Returns the
// backup's path.
std::string mpSwitch(const std::string& gameFolder, const std::string& name) {
  if (gameFolder.empty()) throw Error(kMpNoGame);
  if (mpGameRunning())
    throw Error("close Farming Simulator 25 first: it saves its settings when it closes, so a change now would be lost");
  MpState state = mpLoadState();
  const MpList list = mpProfiles(gameFolder, state, false);
  // Points into list.rows; list is const and lives to the end of the function, so the pointer
  // stays good.
  const MpProfile* target = nullptr;
  for (const auto& r : list.rows)
    if (!target && mpSameName(r.name, name)) target = &r;
  if (!target) throw Error("that profile isn't there any more");
  const bool toDefault = target->kind == "default";
  if (!toDefault && !target->exists) throw Error("that profile's folder is gone");
  // one registered before such folders were refused, or emptied of its mods since
  if (!toDefault)
    if (std::string why = mpNotForMods(target->dir); !why.empty()) throw Error(why + ": put mods in it before you switch to it");
  const fs::path settings = fs::path(gameFolder) / "gameSettings.xml";
  const auto old = readFile(settings);
  // This one reading serves as the source of the new text, as the backup and as what is put back
  // if the read-back fails.
  if (!old) throw Error("the game's settings file (gameSettings.xml) isn't there - start the game once and close it");
  // The game reads the folder in its own (Windows) form when it runs under Proton.
  const std::string updated =
      mpSetOverride(*old, !toDefault, toDefault ? std::string() : bridge::gamePathFor(target->dir, gameFolder));
  // The folder in use is known only from the settings about to be rewritten; unregistered, it
  // would drop off the list after the switch.
  for (const auto& r : list.rows)
    if (r.own && mpSameName(r.name, list.current)) state.folders.push_back({r.name, r.dir});
  std::string backup;
  try {
    backup = mpBackup(gameFolder, *old, std::chrono::system_clock::now());
  } catch (const std::exception&) {
    throw Error("couldn't make a backup of gameSettings.xml, so nothing was changed");
  }
  // Beside the settings file, so the rename stays within one file system. A leftover goes first,
  // as writeNewFile refuses an existing name.
  const fs::path tmp = settings.string() + ".ostrevane.tmp";
  std::error_code ec;
  fs::remove(tmp, ec);
  // The comma runs the rename and then tests ec, so either failure ends in the same clean-up.
  if (!writeNewFile(tmp, updated) || (fs::rename(tmp, settings, ec), ec)) {
    fs::remove(tmp, ec);
    throw Error("couldn't write gameSettings.xml (is it open somewhere?)");
  }
  if (mpAfterWriteHook) mpAfterWriteHook(settings);
  // Read with the same function the list uses. The folder may be written in its Windows form, so
  // it is translated before the paths are compared.
  const auto [active, written] = mpReadOverride(readFile(settings).value_or(""));
  const bool made = toDefault ? !active : active && mpSamePath(mpLocalFolder(written, gameFolder), target->dir);
  if (!made) {
    try {
      writeFileAtomic(settings, *old);  // never a half-written settings file
    } catch (const std::exception&) {
    }
    throw Error("the change didn't stick, so the old settings were put back");
  }
  // Choosing the current profile again must not set prev to itself, or undo would lead nowhere.
  if (!mpSameName(target->name, list.current)) state.prev = list.current;
  // The settings are already changed and checked, so a state that can't be saved doesn't turn the
  // switch into a failure.
  try {
    mpSaveState(state);
  } catch (const std::exception&) {
  }
  modDoctorForget();
  return backup;
}
}  // namespace ov::mods
