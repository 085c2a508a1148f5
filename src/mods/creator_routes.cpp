#include "mods/creator_routes.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/http.h"
#include "base/text.h"
#include "mods/creator_check.h"
#include "mods/log_helpers.h"
#include "mods/mod_list.h"
#include "mods/services.h"
#include "shell/desktop_helpers.h"
#include "shell/guards.h"
#include "updates/mods_folder.h"
namespace ov::mods {
namespace fs = std::filesystem;
namespace {
constexpr size_t kPathBody = 8192;
constexpr uint64_t kMaxUpload = uint64_t(4) << 30;  // 4 GiB
constexpr size_t kMaxUploadName = 120;

// Checks run one at a time: each route holds this from before the mod is opened until
// its reply is written (the upload takes it before receiving the body).
std::mutex& checkerLock() {
  static std::mutex m;
  return m;
}

void writeReport(http::Response& res, const ccReport& r) {
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
  // Names come from the mod's bytes: text that is not UTF-8 is shown as U+FFFD.
  res.body = r.toJSON().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The one key of a small JSON body; a body that is too long or does not decode gives "".
// Nothing when the body did not come (busy, or cut off): res is answered then.
std::optional<std::string> bodyKey(const http::Request& req, const char* key, http::Response& res) {
  std::string body;
  const http::BodyRead got = http::readBody(req, kPathBody, [&](std::string_view d) {
    body.append(d);
    return true;
  });
  if (http::bodyFailed(got, res)) return std::nullopt;
  if (got != http::BodyRead::Done) return "";
  const auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return "";
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string lastElement(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const size_t s = p.rfind('/');
  return std::string(s == std::string_view::npos ? p : p.substr(s + 1));
}

bool endsWithZip(std::string_view p) {
  const size_t sep = p.find_last_of("/\\");
  const size_t dot = p.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return false;
  return ccLower(p.substr(dot)) == ".zip";
}

// An upload's folder: "ovvorn-modcheck-<pid>-" and mkdtemp's six characters in the
// temporary folder, held locked while the upload lives. An upload may hold gigabytes,
// and a run killed while it spooled leaves its folder: a later start tells it by the id
// and the lock (see ccRemoveDeadSpools). Removed with everything in it when the request
// ends, whichever way, and only then unlocked.
constexpr std::string_view kSpoolPrefix = "ovvorn-modcheck-";
struct TempFolder {
  std::string path;
  int fd = -1;  // the folder itself, locked
  bool make(const fs::path& tmp) {
    std::string tmpl = (tmp / (std::string(kSpoolPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return false;
    path = tmpl;
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Without a lock (a file system that has none) the id alone tells a live upload.
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    return true;
  }
  ~TempFolder() {
    if (!path.empty()) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
    if (fd >= 0) ::close(fd);
  }
};

// The uploads being written to their folders now: at most two, each with the bytes it
// announced and those it wrote so far, so that the free space one needs is judged with
// what the others are still to write.
constexpr size_t kSpoolsAtOnce = 2;
struct Spooling {
  bool used = false;
  uint64_t announced = 0, written = 0;
};
struct Spools {
  std::mutex mu;
  std::array<Spooling, kSpoolsAtOnce> held;
};
Spools& spools() {
  static Spools s;
  return s;
}
class SpoolSlot {
 public:
  // Takes a slot for a body of `announced` bytes (-1: not told); false when none is free.
  bool take(int64_t announced) {
    Spools& s = spools();
    std::scoped_lock l(s.mu);
    for (auto& h : s.held)
      if (!h.used) {
        h = Spooling{true, uint64_t(std::max<int64_t>(announced, 0)), 0};
        mine_ = &h;
        return true;
      }
    return false;
  }
  // What the other uploads announced and have not written yet.
  uint64_t othersToCome() const {
    Spools& s = spools();
    std::scoped_lock l(s.mu);
    uint64_t sum = 0;
    for (const auto& h : s.held)
      if (h.used && &h != mine_ && h.announced > h.written) sum += h.announced - h.written;
    return sum;
  }
  void wrote(size_t n) {
    std::scoped_lock l(spools().mu);
    mine_->written += n;
  }
  ~SpoolSlot() {
    if (!mine_) return;
    std::scoped_lock l(spools().mu);
    mine_->used = false;
  }

 private:
  Spooling* mine_ = nullptr;
};

constexpr const char* kNoRoom = "There isn't room for the zip in the temp folder.";

void modsRoute(const http::Request&, http::Response& res) {
  const std::string game = modDoctorGame();
  nlohmann::ordered_json j{{"ok", !game.empty()}, {"mods", nlohmann::ordered_json::array()}};
  if (!game.empty())
    for (const MpMod& m : mpListMods(updates::modsFolder(game), false)) j["mods"].push_back(m.toJSON());
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
  res.body = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void pathRoute(const http::Request& req, http::Response& res) {
  const std::optional<std::string> path = bodyKey(req, "path", res);
  if (!path) return;
  std::scoped_lock l(checkerLock());
  writeReport(res, ccRunPath(*path));
}

void modRoute(const http::Request& req, http::Response& res) {
  const std::optional<std::string> key = bodyKey(req, "file", res);
  if (!key) return;
  const std::string& file = *key;
  const std::string game = modDoctorGame();
  if (game.empty() || file.empty() || file == ".." || file.find_first_of("/\\:") != std::string::npos)
    return writeReport(res, ccErrorReport("Pick a mod from the list."));
  std::scoped_lock l(checkerLock());
  writeReport(res, ccRunPath((fs::path(updates::modsFolder(game)) / file).string()));
}

void uploadRoute(const http::Request& req, http::Response& res) {
  const std::string name = ccUploadName(req.header("X-File-Name"));
  if (name.empty()) return writeReport(res, ccErrorReport("Pick a .zip file."));
  // The zip is on disk before the checker is asked for: a slow upload holds no lock that
  // the other checks (or the next upload) wait for. Two spool at once; the page tries
  // the others again.
  SpoolSlot slot;
  if (!slot.take(req.contentLength)) return res.text(503, http::kBodyBusy);
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  if (ec) return writeReport(res, ccErrorReport("Couldn't make a temp folder."));
  // Judged from the head: a zip that cannot fit is not taken in at all.
  if (req.contentLength >= 0) {
    try {
      const uint64_t free = shell::diskFree(tmp), others = slot.othersToCome();
      if (uint64_t(req.contentLength) > (free > others ? free - others : 0))
        return writeReport(res, ccErrorReport(kNoRoom));
    } catch (const std::exception&) {
      // Free space unknown: the writes tell.
    }
  }
  TempFolder dir;
  if (!dir.make(tmp)) return writeReport(res, ccErrorReport("Couldn't make a temp folder."));
  const std::string file = dir.path + "/" + name;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return writeReport(res, ccErrorReport("Couldn't save the zip for the check."));
  uint64_t got = 0;
  int writeErr = 0;
  const http::BodyRead r = http::readBody(req, size_t(kMaxUpload + 1), [&](std::string_view d) {
    got += d.size();
    if (got > kMaxUpload) return false;
    slot.wrote(d.size());
    while (!d.empty()) {
      const ssize_t n = ::write(fd, d.data(), d.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        writeErr = n < 0 ? errno : ENOSPC;
        return false;
      }
      d.remove_prefix(size_t(n));
    }
    return true;
  });
  const bool closed = ::close(fd) == 0;
  if (http::bodyFailed(r, res)) return;
  if (writeErr == ENOSPC || writeErr == EDQUOT) return writeReport(res, ccErrorReport(kNoRoom));
  if (r != http::BodyRead::Done || writeErr || !closed || got > kMaxUpload)
    return writeReport(res, ccErrorReport("Couldn't read the zip (4 GB at most)."));
  std::scoped_lock l(checkerLock());
  writeReport(res, ccRunPath(file));
}

// The id in a folder name of an upload ("ovvorn-modcheck-<pid>-" and six characters).
std::optional<int64_t> spoolPid(std::string_view name) {
  if (!name.starts_with(kSpoolPrefix)) return std::nullopt;
  name.remove_prefix(kSpoolPrefix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || name.size() - dash - 1 != 6) return std::nullopt;
  int64_t pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  for (char c : name.substr(dash + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  if (pid <= 0) return std::nullopt;
  return pid;
}
}  // namespace

std::string ccUploadName(std::string_view header) {
  std::string_view h = header;
  const std::string trimmed = trimSpace(h);
  h = trimmed;
  if (const size_t s = h.find_last_of("/\\"); s != std::string_view::npos) h = h.substr(s + 1);
  std::string out;
  for (size_t i = 0; i < h.size();) {
    const unsigned char c = static_cast<unsigned char>(h[i]);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == ' ' || c == '.' || c == '(' || c == ')' || c == '-';
    if (keep) {
      out.push_back(char(c));
      ++i;
      continue;
    }
    // One "_" per character: a whole UTF-8 sequence, or one stray byte.
    size_t len = 1;
    if (c >= 0xC2 && c <= 0xF4) {
      const size_t want = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      size_t k = 1;
      while (k < want && i + k < h.size() && (static_cast<unsigned char>(h[i + k]) & 0xC0) == 0x80) ++k;
      if (k == want) len = want;
    }
    out.push_back('_');
    i += len;
  }
  if (out.size() > kMaxUploadName || !endsWithZip(out)) return "";
  return out;
}

ccReport ccRunPath(std::string_view in) {
  std::string p = trimSpace(in);
  while (!p.empty() && p.front() == '"') p.erase(0, 1);
  while (!p.empty() && p.back() == '"') p.pop_back();
  if (p.empty() || p[0] != '/') return ccErrorReport("Type the full path of the mod's zip or folder.");
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return ccErrorReport("Nothing is there. Check the path.");
  const std::string name = lastElement(p);
  try {
    if (S_ISDIR(st.st_mode)) return ccCheck(name, "folder", ccFromDir(p));
    if (endsWithZip(p)) {
      ccZip z = ccFromZip(p);
      ccReport r = ccCheck(name, "zip", z.files);
      z.close();
      return r;
    }
  } catch (const std::exception& e) {
    return ccErrorReport(e.what());
  }
  return ccErrorReport("Pick a .zip file or a mod folder.");
}

int ccRemoveDeadSpools() {
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  if (ec) return 0;
  int removed = 0;
  for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::optional<int64_t> pid = spoolPid(it->path().filename().string());
    if (!pid) continue;
    // Only a real folder of this user's (another user's could not be removed anyway).
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    std::error_code e1;
    const auto written = it->last_write_time(e1);
    if (e1 || !writerGone(*pid, fileTimeToSystem(written))) continue;
    // A writer that holds the lock still runs, with an id of another process namespace.
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    std::error_code e2;
    if (!held && fs::remove_all(it->path(), e2) > 0 && !e2) ++removed;
    ::close(fd);
  }
  return removed;
}

void creatorCheckRoutes(http::Mux& mux) {
  mux.handle("/api/creatorcheck/mods", modsRoute);
  http::RouteRule small = shell::postRule(kPathBody);
  small.streamBody = true;  // a longer body is not refused: it reads as an empty path
  mux.handle("/api/creatorcheck/path", pathRoute, small);
  mux.handle("/api/creatorcheck/mod", modRoute, small);
  http::RouteRule up = shell::postRule();
  up.streamBody = true;  // written to disk while it arrives; checked once it is whole
  mux.handle("/api/creatorcheck/upload", uploadRoute, up);
}
}  // namespace ov::mods
