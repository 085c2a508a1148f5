// The desktop Phone backup page (see phone_backup.h).
#include "phone/phone_backup.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/text.h"
#include "base/zip.h"
#include "bridge/game_folder.h"
#include "hub/kind_fields.h"
#include "phone/services.h"
#include "saves/slots.h"
#include "shell/config.h"
#include "shell/desktop_pages.h"
#include "shell/guards.h"
#include "shell/no_game_folder.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::phone {
using nlohmann::json;
namespace {
// Packs the phone's own files into a zip in the backups folder, lists such zips and puts one back.
// One name rule, pbAllowed, decides both what pbCollect gathers for a new zip and what pbRestore
// accepts out of an old one. Zips and restored files are written under a random temporary name
// first and then moved into place. pbRestore calls pbMake for a safety copy before it writes into
// the phone folder. The web routes at the end find the folders, and the make and restore routes
// hold one shared lock while they work.
constexpr std::string_view kManifest = "ovbackup.json";
constexpr std::string_view kModName = "QM25_Ostrevane_Mod";
// How many seconds a backup's name may move forward when its own second is taken, so up to 60
// names are tried.
constexpr int kLaterSeconds = 59;
const char* const kNoPhone = "no Ostrevane phone files on this PC yet (play once with the mod)";

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 becomes where
// char is signed.
bool nameChar(char ch, std::string_view extra) {
  return std::isalnum(static_cast<unsigned char>(ch)) || extra.find(ch) != std::string_view::npos;
}
// 1 to max characters of the set, then one of the endings.
bool stemAndEnd(std::string_view name, size_t max, std::string_view extra, std::initializer_list<std::string_view> ends) {
  // Endings are compared with their case, so "a.PNG" does not match ".png". The stem must pass on
  // its own: "a.b.png" fits where the extra set holds a dot and fails where it does not.
  for (auto end : ends) {
    // A name equal to its ending has an empty stem and is refused here, which also keeps the
    // substr below in range.
    if (name.size() <= end.size() || name.substr(name.size() - end.size()) != end) continue;
    std::string_view stem = name.substr(0, name.size() - end.size());
    if (stem.size() > max) continue;
    if (std::all_of(stem.begin(), stem.end(), [&](char ch) { return nameChar(ch, extra); })) return true;
  }
  return false;
}

// One subfolder of the phone folder. The fits test gets the file name without the folder, and
// photos marks a folder that counts when photos are asked for.
struct Folder {
  const char* name;
  bool photos;
  bool (*fits)(std::string_view);
};
// Both pbAllowed and pbCollect walk this table, so a new row widens backups and restores together.
// A wallpaper needs "my_", then 1 to 40 characters, then ".png": "my_beach.png" fits, "beach.png"
// and "my_.png" do not.
const Folder kFolders[] = {
    {"wallpapers", false, [](std::string_view n) { return n.substr(0, 3) == "my_" && stemAndEnd(n.substr(3), 40, "_-", {".png"}); }},
    {"ringtones", false, [](std::string_view n) { return stemAndEnd(n, 32, "_-", {".wav"}); }},
    {"tattoos", false, [](std::string_view n) { return stemAndEnd(n, 80, "_-. ", {".xml", ".png", ".dds"}); }},
    {"photos", true, [](std::string_view n) { return stemAndEnd(n, 120, "_-. ", {".png", ".jpg", ".jpeg", ".xml"}); }},
};

// Local time in the exact shape pbBackupName checks and pbNameTime reads back, for example
// "2025-03-09_142507". The three must change together.
std::string stamp(std::chrono::system_clock::time_point at) {
  const time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%H%M%S", &tm);
  return buf;
}

// A plain file seen without following a link, with its size.
bool plainFile(const fs::directory_entry& e, uint64_t& size) {
  std::error_code ec;
  if (e.symlink_status(ec).type() != fs::file_type::regular || ec) return false;
  size = e.file_size(ec);
  return !ec;
}

// Sixteen hex digits from eight random bytes, for temporary names that should not meet.
std::string randomPart() { return hexLower(randomBytes(8)); }

// A picture of the phone's photos folder (its .xml beside each photo is no photo).
bool photoPicture(std::string_view name) {
  if (name.rfind("photos/", 0) != 0) return false;
  // The ending is compared in lower case, while the "photos/" prefix must match as written.
  const std::string low = toLowerASCII(name);
  for (std::string_view end : {".png", ".jpg", ".jpeg"})
    if (low.size() > end.size() && low.compare(low.size() - end.size(), end.size(), end) == 0) return true;
  return false;
}

// The zip of these files in a new temporary file of `backups`; returns its path.
// Throws BadErr "couldn't write the backup" and leaves nothing behind.
fs::path writeZip(const fs::path& phone, const fs::path& backups, const std::vector<PbItem>& items, bool photos,
                  std::chrono::system_clock::time_point at) {
  // The temporary file sits in the backups folder itself, so the later move stays within one
  // folder. Its name fails pbBackupName, so a list taken meanwhile does not show it.
  const fs::path tmp = backups / ("pb_" + randomPart() + ".tmp");
  try {
    // Claims the name first, so two makes never share a temporary file.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw Error("create");
    ::close(fd);
    zip::Writer w(tmp);
    zip::EntryOptions opt;
    opt.zeroTime = true;
    opt.deflateLevel = 6;
    opt.maxBytes = kPbFileMax;  // a file that grew since it was listed gives its first 60 MiB
    for (const auto& it : items) {
      const fs::path src = phone / it.name;
      // A file gone or replaced by a link since it was listed is left out.
      struct stat st {};
      // lstat looks at the name itself and not at what a link points to, so a link fails the
      // regular file test.
      if (::lstat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // A trial open: a file that cannot be read is skipped here and does not fail the whole zip.
      // O_NOFOLLOW refuses a link put there after the lstat.
      const int in = ::open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (in < 0) continue;
      ::close(in);
      w.addFile(it.name, src, opt);
    }
    const json manifest = {{"files", items.size()},
                           {"made", int64_t(std::chrono::system_clock::to_time_t(at))},
                           {"mod", kModName},
                           {"photos", photos},
                           {"v", 1}};
    // The manifest goes in after the files. pbList and pbRestore both know a backup by this entry.
    w.add(kManifest, manifest.dump(), opt);
    w.close();
    return tmp;
  } catch (const std::exception&) {
    // The writer was destroyed when the try block was left, before this removal. The error_code
    // form keeps a failed removal from replacing the BadErr below.
    std::error_code ec;
    fs::remove(tmp, ec);
    throw BadErr("couldn't write the backup");
  }
}

// Held by the make and restore routes, not by pbMake or pbRestore. pbRestore calls pbMake itself,
// so taking this plain mutex inside both would lock it twice on one thread.
std::mutex& pbMu() {  // makes and restores run one at a time
  static std::mutex m;
  return m;
}
}  // namespace

// An empty path means no Documents folder is known; callers must test for it before they use the
// result.
fs::path pbDir() {
  const fs::path docs = shell::documentsDir();
  if (docs.empty()) return {};
  return docs / "DaderururAriz" / "backups";
}

// Used on names from disk and on entry names from a zip, so it has to refuse paths that leave the
// folder. It allows an .xml at the top level or a fitting file one folder down; "photos/a/b.png"
// is refused for its second slash.
bool pbAllowed(std::string_view name, bool photos) {
  // Two dots are refused anywhere in the name, so "a..xml" fails too, not just a "../" step.
  if (name.empty() || name.find("..") != name.npos || name.find('\\') != name.npos || name.front() == '/') return false;
  const size_t slash = name.find('/');
  if (slash == name.npos) {
    if (!stemAndEnd(name, 80, "_-.", {".xml"})) return false;
    // Top-level files whose name starts with "moderation", in any letter case, stay out of backups
    // and are not put back from one.
    return toLowerASCII(name).rfind("moderation", 0) != 0;
  }
  const std::string_view folder = name.substr(0, slash), file = name.substr(slash + 1);
  if (file.find('/') != file.npos) return false;
  for (const auto& f : kFolders)
    if (folder == f.name) return (!f.photos || photos) && f.fits(file);
  return false;
}

// The shape is checked first, so the fixed offsets below are in range and hold digits.
// "2025-03-09_142507" gives 2025, 3, 9, 14, 25 and 7.
int64_t pbNameTime(std::string_view n) {
  if (!pbBackupName(n)) return 0;
  n.remove_prefix(std::string_view("OV_phone_backup_").size());
  auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (char ch : n.substr(at, len)) v = v * 10 + (ch - '0');
    return v;
  };
  return localUnixTime(num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(13, 2), num(15, 2));
}

// The whole name must match: a 16 character head, a 17 character time and one of two endings. No
// slash can fit, so a name that passes is a plain file name inside the backups folder. Digits are
// not checked as a date; a month of 99 passes here.
bool pbBackupName(std::string_view n) {
  constexpr std::string_view head = "OV_phone_backup_";
  if (n.substr(0, head.size()) != head) return false;
  n.remove_prefix(head.size());
  // YYYY-MM-DD_HHMMSS
  constexpr std::string_view form = "dddd-dd-dd_dddddd";
  // Keeps the loop below from reading past the end of a short name.
  if (n.size() < form.size()) return false;
  for (size_t i = 0; i < form.size(); i++) {
    if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(n[i])) : n[i] != form[i]) return false;
  }
  n.remove_prefix(form.size());
  return n == ".zip" || n == "_before_restore.zip";
}

// Gathers top-level files, then those in the table's folders, and sorts them because directory
// order is not fixed. The phone folder must open, but a missing subfolder simply adds nothing.
std::vector<PbItem> pbCollect(const fs::path& phone, bool photos) {
  std::vector<PbItem> out;
  uint64_t total = 0;
  auto offer = [&](const fs::directory_entry& e, const std::string& rel) {
    uint64_t size = 0;
    // Links, files over 60 MiB and files past the 3000th are passed over without an error. Just
    // the files taken count towards the total.
    if (!plainFile(e, size) || size > kPbFileMax || out.size() >= kPbFilesMax) return;
    out.push_back({rel, size});
    total += size;
  };
  std::error_code ec;
  fs::directory_iterator top(phone, ec);
  if (ec) throw BadErr(kNoPhone);
  for (const auto& e : top) {
    const std::string n = e.path().filename().string();
    if (n.find('/') == n.npos && pbAllowed(n, photos)) offer(e, n);
  }
  for (const auto& f : kFolders) {
    if (f.photos && !photos) continue;
    const fs::path dir = phone / f.name;
    std::error_code dec;
    if (fs::symlink_status(dir, dec).type() != fs::file_type::directory) continue;  // never through a link
    for (const auto& e : fs::directory_iterator(dir, dec)) {
      const std::string rel = std::string(f.name) + "/" + e.path().filename().string();
      if (pbAllowed(rel, photos)) offer(e, rel);
    }
  }
  if (total > kPbTotalMax) throw BadErr("that's more than 400 MB. Try it without the photos");
  std::sort(out.begin(), out.end(), [](const PbItem& a, const PbItem& b) { return a.name < b.name; });
  return out;
}

PbMade pbMake(const fs::path& phone, const fs::path& backups, bool photos, std::chrono::system_clock::time_point at,
              const std::string& suffix) {
  return pbMake(phone, backups, pbCollect(phone, photos), photos, at, suffix);
}

// Chooses a free name, writes the zip to a temporary file and moves it to that name. If the name
// is taken during the write, later seconds are tried within the same 59 second limit.
PbMade pbMake(const fs::path& phone, const fs::path& backups, const std::vector<PbItem>& items, bool photos,
              std::chrono::system_clock::time_point at, const std::string& suffix) {
  if (items.empty()) throw BadErr(kNoPhone);
  std::error_code ec;
  fs::create_directories(backups, ec);
  // Asks whether the folder is there now, whatever the call above reported, so an existing folder
  // is fine.
  if (!dirExists(backups)) throw BadErr("couldn't make the backups folder");
  // Skips names already taken before writing, so the manifest carries the time of the name.
  auto nameAt = [&](int i) { return "OV_phone_backup_" + stamp(at + std::chrono::seconds(i)) + suffix + ".zip"; };
  // With "142507" and "142508" taken, this stops at 2 and the backup becomes "142509". Links count
  // as taken, since symlink_status sees the link itself.
  int first = 0;
  while (first <= kLaterSeconds && fs::symlink_status(backups / nameAt(first), ec).type() != fs::file_type::not_found) first++;
  if (first > kLaterSeconds) throw BadErr("couldn't write the backup");
  const fs::path tmp = writeZip(phone, backups, items, photos, at + std::chrono::seconds(first));
  // Never over another backup: a name taken meanwhile moves on to the next second.
  for (int i = first; i <= kLaterSeconds; i++) {
    try {
      moveNoReplace(tmp, backups / nameAt(i));
      return {nameAt(i), items.size()};
    } catch (const std::exception&) {
      // The move failed although the name is free, so the cause is not a clash and another second
      // would not help.
      if (fs::symlink_status(backups / nameAt(i), ec).type() == fs::file_type::not_found) break;
    }
  }
  fs::remove(tmp, ec);
  throw BadErr("couldn't write the backup");
}

// Takes no lock and can run beside a make. A backup that cannot be opened stays in the list with
// readable false, so one bad zip does not hide the others.
std::vector<PbZipInfo> pbList(const fs::path& backups) {
  std::vector<PbZipInfo> out;
  std::error_code ec;
  fs::directory_iterator it(backups, ec);
  if (ec) return out;
  for (const auto& e : it) {
    const std::string n = e.path().filename().string();
    uint64_t size = 0;
    if (!pbBackupName(n) || !plainFile(e, size)) continue;
    PbZipInfo b;
    b.file = n;
    b.size = size;
    b.before = n.find("_before_restore") != n.npos;
    int64_t made = 0;
    try {
      zip::Reader r(e.path());
      if (const zip::Entry* m = r.find(kManifest); m && !m->dir) {
        // Set before the manifest is read: if that read throws, the catch below turns it back to
        // false.
        b.readable = true;  // a zip of ours: it opens and holds the manifest
        for (const auto& en : r.entries())
          if (!en.dir && photoPicture(en.name)) b.photoFiles++;
        if (m->size < 4096) {
          // With exceptions off, text that is not JSON gives a discarded value, which is no
          // object. The backup then stays readable and keeps its default counts. The type checks
          // below do the same for a single wrong field.
          const json j = json::parse(r.read(*m, 4096), nullptr, false);
          if (j.is_object()) {
            if (auto v = j.find("made"); v != j.end() && v->is_number_integer()) made = v->get<int64_t>();
            if (auto v = j.find("files"); v != j.end() && v->is_number_integer()) b.files = v->get<int64_t>();
            if (auto v = j.find("photos"); v != j.end() && v->is_boolean()) b.photos = v->get<bool>();
          }
        }
      }
    } catch (const std::exception&) {
      b.readable = false;  // listed as one that can't be read
    }
    // Dated by its name, which holds the time it was made; a file's time changes when
    // it is copied.
    struct stat st {};
    const int64_t named = pbNameTime(n);
    // The name's time wins, then the manifest's, then the file's own time, and 0 when none can be
    // had.
    b.at = named > 0 ? named : made > 0 ? made : ::lstat(e.path().c_str(), &st) == 0 ? int64_t(st.st_mtime) : 0;
    out.push_back(std::move(b));
  }
  // The sort is stable, so backups of the same second keep the order in which the folder gave
  // them.
  std::stable_sort(out.begin(), out.end(), [](const PbZipInfo& a, const PbZipInfo& b) { return a.at > b.at; });
  return out;
}

namespace {
// One entry into its place: a new temporary file beside the target, renamed over it.
// False when it was not put back.
bool putBack(const zip::Reader& r, const zip::Entry& e, const fs::path& phone, uint64_t& written) {
  const auto target = zip::pathInside(phone, e.name);
  if (!target) return false;
  const fs::path dir = target->parent_path();
  std::error_code ec;
  if (e.name.find('/') != std::string::npos) {
    // A single create_directory is enough, as pbAllowed lets at most one folder through. The type
    // is asked again afterwards because the creation may have failed or something else may stand
    // there.
    if (fs::symlink_status(dir, ec).type() == fs::file_type::not_found) fs::create_directory(dir, ec);
    if (fs::symlink_status(dir, ec).type() != fs::file_type::directory) return false;  // never through a link
  }
  if (!shell::b3Under(phone, *target)) return false;
  // A new name or a plain file may be written. A folder or link already at the target is left
  // alone.
  if (auto t = fs::symlink_status(*target, ec).type(); t != fs::file_type::not_found && t != fs::file_type::regular)
    return false;
  // Same folder as the target, which lets rename swap the file in as one step. The ".ovrestore"
  // ending fails pbAllowed, so a leftover would not enter a later backup.
  const fs::path tmp = dir / ("." + target->filename().string() + "." + randomPart() + ".ovrestore");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  uint64_t mine = 0;
  try {
    bool cut = false;
    r.readTo(e, e.size, [&](std::string_view part) {
      // Counts the bytes really unpacked, across files: with 390 MiB already in place, a file is
      // stopped before it passes 10 MiB. The sizes stated in the zip are checked separately in
      // pbRestore.
      if (written + mine + part.size() > kPbTotalMax) return false;  // past what one restore may write
      // write may take fewer bytes than it was given, so the loop carries on from where it
      // stopped.
      for (size_t off = 0; off < part.size();) {
        const ssize_t n = ::write(fd, part.data() + off, part.size() - off);
        if (n <= 0) return false;
        off += size_t(n);
      }
      mine += part.size();
      return true;
    }, &cut);
    if (cut) ok = false;  // unpacks to more than it states
  } catch (const std::exception&) {
    ok = false;
  }
  // Some write errors show up first at close, so a failure here also keeps the old file.
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), target->c_str()) == 0) {
    written += mine;
    return true;
  }
  ::unlink(tmp.c_str());
  return false;
}
}  // namespace

// Checks the name, the zip, its manifest and its sizes before it touches the phone folder. Then
// come the safety backup and the files one by one. A file that fails does not undo those already
// put back.
PbRestored pbRestore(const fs::path& phone, const fs::path& backups, const std::string& file,
                     std::chrono::system_clock::time_point at) {
  // Must come before the path is built below, since the name comes from the request and this check
  // rules out slashes.
  if (!pbBackupName(file)) throw BadErr("that isn't one of your backups");
  std::unique_ptr<zip::Reader> r;
  try {
    const fs::path p = backups / file;
    if (fs::symlink_status(p).type() != fs::file_type::regular) throw Error("not a file");
    r = std::make_unique<zip::Reader>(p);
  } catch (const std::exception&) {
    throw BadErr("couldn't open that backup");
  }
  // These point into the reader's own entry list, so r has to outlive them.
  std::vector<const zip::Entry*> chosen;
  bool manifest = false;
  uint64_t stated = 0;
  std::set<std::string> names;
  for (const auto& e : r->entries()) {
    // Noted before the filter below, which drops the manifest because ".json" is not an allowed
    // ending. It is therefore never written to the phone folder.
    if (e.name == kManifest && !e.backslash) manifest = true;
    // Photos are allowed here whatever the manifest says, so those the zip holds are put back.
    if (e.dir || e.link || e.encrypted || e.backslash || !e.safe || !pbAllowed(e.name, true) || e.size > kPbFileMax) continue;
    if (!names.insert(e.name).second) continue;  // a second entry of one name is not put back
    chosen.push_back(&e);
    stated += e.size;
  }
  if (!manifest) throw BadErr("that zip wasn't made by Ostrevane Vorn's Phone backup");
  // Tested on the stated sizes before anything is written; putBack limits the real bytes as well.
  if (chosen.empty() || chosen.size() > kPbFilesMax || stated > kPbTotalMax) throw BadErr("that backup is empty or too big");
  PbRestored out;
  std::vector<PbItem> now;
  try {
    now = pbCollect(phone, true);
  } catch (const std::exception&) {
  }
  if (!now.empty()) {
    try {
      // Photos are included because the restore may replace them. The result is an ordinary backup
      // that can itself be restored.
      out.before = pbMake(phone, backups, true, at, "_before_restore").file;
    } catch (const std::exception&) {
      throw BadErr("couldn't back up the files there now, so nothing was changed");
    }
  }
  std::error_code ec;
  fs::create_directories(phone, ec);
  if (!dirExists(phone)) throw BadErr("couldn't write to the mod's folder");
  uint64_t written = 0;
  // Each call adds 1 or 0, so the count is of files really in place.
  for (const zip::Entry* e : chosen) out.files += putBack(*r, *e, phone, written);
  if (out.files == 0) throw BadErr("nothing could be put back");
  return out;
}

namespace {
// A missing field or one that is not a boolean means no photos, so the text "true" does not count.
bool photosField(const json& body) {
  const json* v = hub::ciFind(body, "photos");
  return v && v->is_boolean() && v->get<bool>();
}

void pbListRoute(const http::Request&, http::Response& res) {
  const fs::path dir = pbDir();
  json list = json::array();
  if (!dir.empty())
    for (const auto& b : pbList(dir))
      list.push_back({{"file", b.file}, {"size", b.size}, {"at", b.at}, {"files", b.files}, {"photos", b.photos},
                      {"photoFiles", b.photoFiles}, {"before", b.before},
                      {"readable", b.readable}});
  json out = {{"ok", true}, {"dir", dir.string()}, {"backups", list}, {"running", saves::sgGameRunning()}};
  const fs::path game = bridge::sgGame();
  if (game.empty()) {
    out["noGame"] = true;
  } else {
    // These zeros are what the page gets when pbCollect throws, for instance before the phone
    // folder exists.
    json now = {{"files", 0}, {"size", 0}, {"photos", 0}, {"photoSize", 0}};
    try {
      int files = 0, photos = 0;
      uint64_t size = 0, photoSize = 0;
      for (const auto& it : pbCollect(shell::modDataFolder(game), true)) {
        if (it.name.rfind("photos/", 0) == 0) {
          // Adds 1 for a picture and 0 for an .xml beside it, while the size below counts both.
          photos += photoPicture(it.name);
          photoSize += it.size;
        } else {
          files++;
          size += it.size;
        }
      }
      now = {{"files", files}, {"size", size}, {"photos", photos}, {"photoSize", photoSize}};
    } catch (const std::exception&) {
    }
    out["now"] = now;
  }
  shell::b3JSON(res, out);
}

const char* const kNoGame = shell::kNoGameFolder;

// The lock is taken inside the try and covers the collecting, the writing and the success reply.
// Errors are answered as JSON too.
void pbMakeRoute(const http::Request& req, http::Response& res) {
  json body = json::object();
  shell::sgBody(req, body);
  const fs::path game = bridge::sgGame(), dir = pbDir();
  if (game.empty() || dir.empty()) return shell::b3JSON(res, shell::sgErr(BadErr(kNoGame)));
  try {
    std::scoped_lock l(pbMu());
    const PbMade m = pbMake(shell::modDataFolder(game), dir, photosField(body), std::chrono::system_clock::now(), "");
    shell::b3JSON(res, {{"ok", true}, {"file", m.file}, {"files", m.files}});
  } catch (const std::exception& e) {
    shell::b3JSON(res, shell::sgErr(e));
  }
}

void pbRestoreRoute(const http::Request& req, http::Response& res) {
  json body = json::object();
  shell::sgBody(req, body);
  // Asked before the lock and the folders, so a running game ends the request with nothing
  // touched.
  if (saves::sgGameRunning())
    return shell::b3JSON(res, shell::sgErr(BadErr("close Farming Simulator 25 first: the game writes these files while it runs")));
  const fs::path game = bridge::sgGame(), dir = pbDir();
  if (game.empty() || dir.empty()) return shell::b3JSON(res, shell::sgErr(BadErr(kNoGame)));
  const json* f = hub::ciFind(body, "file");
  const std::string file = f && f->is_string() ? f->get<std::string>() : "";
  try {
    std::scoped_lock l(pbMu());
    const PbRestored r = pbRestore(shell::modDataFolder(game), dir, file, std::chrono::system_clock::now());
    shell::logf("Phone backup: put back {} files from {}", r.files, file);
    shell::b3JSON(res, {{"ok", true}, {"files", r.files}, {"before", r.before}});
  } catch (const std::exception& e) {
    shell::b3JSON(res, shell::sgErr(e));
  }
}

void pbOpenRoute(const http::Request&, http::Response& res) {
  const fs::path dir = pbDir();
  if (dir.empty()) return shell::b3JSON(res, shell::sgErr(BadErr("couldn't find your Documents folder")));
  std::error_code ec;
  // Creates the folder first, so it can be opened before a first backup has been made. A failure
  // here is left for openFolder to meet.
  fs::create_directories(dir, ec);
  try {
    shell::openFolder(dir);
  } catch (const std::exception&) {
    return shell::b3JSON(res, shell::sgErr(static_cast<const std::exception*>(nullptr)));
  }
  shell::b3JSON(res, {{"ok", true}});
}
}  // namespace

// The list only reads and is registered without a rule. The other three write files or open a
// folder, and go through postRule with the shared body limit.
void phoneBackupRoutes(http::Mux& mux) {
  mux.handle("/api/pbackup", pbListRoute);
  mux.handle("/api/pbackup/make", pbMakeRoute, shell::postRule(shell::kBodyLimit));
  mux.handle("/api/pbackup/restore", pbRestoreRoute, shell::postRule(shell::kBodyLimit));
  mux.handle("/api/pbackup/open", pbOpenRoute, shell::postRule(shell::kBodyLimit));
}
}  // namespace ov::phone
