/*
 * Trashing goes path by path: trashPaths settles the device of the home trash once, then trashOne
 * makes a path absolute, asks trashFor for a folder, writes the info record and renames the entry
 * into place. A rename cannot cross file systems, so device numbers decide which trash folder
 * serves a path. Failures travel up as exceptions, which notifySend turns into false. Nothing is
 * remembered between calls.
 */
#include "platform/desktop_linux.h"
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include "base/error.h"
#include "platform/process.h"
namespace ov::platform {
namespace {


// Escapes byte by byte, so a UTF-8 letter becomes several escapes, while '/' stays as the
// separator. A space (0x20) gives "%20" and '%' (0x25) gives "%25".
std::string percentPath(const std::string& p) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte above 0x7F held in a signed char would be negative and index
  // outside hex.
  for (unsigned char c : p) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                c == '_' || c == '.' || c == '~';
    if (keep) out += char(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Local time without a zone; the 19 characters and the closing NUL fit the 32-byte buffer.
std::string deletionDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

struct TrashDir {
  fs::path dir;      // holds files/ and info/
  fs::path relTo;    // info paths are relative to this top folder ("" = absolute)
};

// An existing entry is accepted only if it is a real folder: lstat does not follow a link. The
// mode of an existing folder is left as it is.
bool makeDir0700(const fs::path& p) {
  if (::mkdir(p.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool prepare(const fs::path& dir) {
  return makeDir0700(dir) && makeDir0700(dir / "files") && makeDir0700(dir / "info");
}

// The mount's top folder: the highest ancestor still on the same device.
fs::path topOf(const fs::path& abs, dev_t dev) {
  // For /mnt/usb/a/b.txt on a mount at /mnt/usb, cur goes from /mnt/usb/a to /mnt/usb and stops
  // there, because /mnt has another device number.
  fs::path cur = abs.parent_path();
  for (;;) {
    fs::path up = cur.parent_path();
    // The root is its own parent, which ends the climb.
    if (up == cur) return cur;
    struct stat st;
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) return cur;
    cur = up;
  }
}

// Picks a trash folder on the entry's own device and creates it where needed. nullopt means that
// none could be prepared.
std::optional<TrashDir> trashFor(const fs::path& abs, dev_t dev, const fs::path& home, dev_t homeDev) {
  if (dev == homeDev) {
    if (!prepare(home)) return std::nullopt;
    return TrashDir{home, {}};
  }
  fs::path top = topOf(abs, dev);
  std::string uid = std::to_string(::getuid());
  // An admin-made .Trash counts only as a real sticky folder, never through a link.
  struct stat st;
  fs::path shared = top / ".Trash";
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    if (prepare(shared / uid)) return TrashDir{shared / uid, top};
  }
  fs::path own = top / (".Trash-" + uid);
  if (prepare(own)) {
    // A folder of this name can already exist and belong to another user; it is used only when the
    // current user owns it.
    if (::lstat(own.c_str(), &st) == 0 && st.st_uid == ::getuid()) return TrashDir{own, top};
  }
  return std::nullopt;
}

void trashOne(const fs::path& given, const fs::path& home, dev_t homeDev) {
  std::string gs = given.string();
  if (gs.empty() || hasNul(gs)) throw Error(std::strerror(EINVAL));
  std::error_code ec;
  // Normalising is purely textual, so links are not resolved and a link given as the path is
  // trashed itself, not its target.
  fs::path abs = fs::absolute(given, ec).lexically_normal();
  if (ec) throw Error(ec.message());
  // A trailing slash leaves an empty file name: "/a/b/" becomes "/a/b" here.
  if (!abs.has_filename()) abs = abs.parent_path();
  std::string name = abs.filename().string();
  if (name.empty() || name == "." || name == "..") throw Error(std::strerror(EINVAL));
  struct stat st;
  if (::lstat(abs.c_str(), &st) != 0) throw Error(given.string() + ": " + std::strerror(errno));
  auto td = trashFor(abs, st.st_dev, home, homeDev);
  if (!td) throw Error("no trash folder for " + abs.string());
  std::string recorded = td->relTo.empty() ? abs.string() : abs.lexically_relative(td->relTo).string();
  std::string info = "[Trash Info]\nPath=" + percentPath(recorded) + "\nDeletionDate=" + deletionDate() + "\n";
  // The names tried for n.txt are n.txt, n.txt.2, n.txt.3 and so on up to n.txt.9999.
  for (int n = 1; n < 10000; n++) {
    std::string cand = n == 1 ? name : name + "." + std::to_string(n);
    fs::path infoPath = td->dir / "info" / (cand + ".trashinfo");
    fs::path target = td->dir / "files" / cand;
    // Creating the record claims the name in one step, so two programs trashing at once cannot
    // both take it.
    int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw Error("can't write the trash record: " + std::string(std::strerror(errno)));
    }
    bool wrote = ::write(fd, info.data(), info.size()) == ssize_t(info.size());
    ::close(fd);
    if (!wrote) {
      ::unlink(infoPath.c_str());
      throw Error("can't write the trash record");
    }
    if (::renameat2(AT_FDCWD, abs.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
    // Kept before unlink, which may overwrite errno.
    int err = errno;
    ::unlink(infoPath.c_str());
    if (err == EEXIST) continue;  // a leftover file without a record: take the next name
    throw Error(abs.string() + ": " + std::strerror(err));
  }
  throw Error("no free name in the trash for " + name);
}
}  // namespace

uint64_t freeBytes(const fs::path& path) {
  std::string s = path.string();
  // c_str() would end at an embedded NUL and the answer would be for a different path.
  if (hasNul(s)) throw Error(std::strerror(EINVAL));
  struct statvfs v;
  if (::statvfs(s.c_str(), &v) != 0) throw Error(std::strerror(errno));
  // Both factors are widened first, so the product is computed in 64 bits.
  return uint64_t(v.f_bavail) * uint64_t(v.f_frsize);
}

void trashPaths(const std::vector<fs::path>& paths, const fs::path& dataHome) {
  if (paths.empty()) return;
  fs::path home = dataHome / "Trash";
  std::error_code ec;
  // The folder has to exist for stat to give its device; a failure here shows up in the stat
  // below.
  fs::create_directories(dataHome, ec);
  struct stat hs;
  // If stat fails, the placeholder device is meant to match no path, so the paths look for a trash
  // on their own mount.
  dev_t homeDev = ::stat(dataHome.c_str(), &hs) == 0 ? hs.st_dev : dev_t(-1);
  std::optional<std::string> first;
  for (const auto& p : paths) {
    try {
      trashOne(p, home, homeDev);
    } catch (const std::exception& e) {
      if (!first) first = e.what();
    }
  }
  if (first) throw Error(*first);
}

// Each input character is handled once, so inserted ampersands are not escaped again: '<' becomes
// four characters, not eight.
std::string noteMarkup(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

bool notifySend(const std::string& title, const std::string& text) {
  try {
    // notify-send refuses an empty summary; a blank one shows as an empty title.
    RunResult r = runProgram({"notify-send", "--app-name=Ostrevane Vorn", "--expire-time=12000", "--",
                              title.empty() ? std::string(" ") : title,
                              noteMarkup(text)},
                             std::chrono::seconds(10));
    // Only the body is escaped above; the title goes out as given.
    return r.code == 0;
  } catch (const std::exception&) {
    return false;  // no notify-send here: a note is only ever a courtesy
  }
}
}  // namespace ov::platform
