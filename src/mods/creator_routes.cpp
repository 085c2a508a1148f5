#include "mods/creator_routes.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/text.h"
#include "mods/creator_check.h"
#include "mods/log_helpers.h"
#include "mods/mod_list.h"
#include "mods/services.h"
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

// Removes the upload folder with everything in it when the request ends, whichever way.
struct TempFolder {
  std::string path;
  ~TempFolder() {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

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
  // the other checks (or the next upload) wait for.
  TempFolder dir;
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  std::string tmpl = (tmp / "ovvorn-modcheck-XXXXXX").string();
  if (ec || !::mkdtemp(tmpl.data())) return writeReport(res, ccErrorReport("Couldn't make a temp folder."));
  dir.path = tmpl;
  const std::string file = tmpl + "/" + name;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return writeReport(res, ccErrorReport("Couldn't save the zip for the check."));
  uint64_t got = 0;
  bool writeOK = true;
  const http::BodyRead r = http::readBody(req, size_t(kMaxUpload + 1), [&](std::string_view d) {
    got += d.size();
    if (got > kMaxUpload) return false;
    while (!d.empty()) {
      const ssize_t n = ::write(fd, d.data(), d.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return writeOK = false;
      d.remove_prefix(size_t(n));
    }
    return true;
  });
  const bool closed = ::close(fd) == 0;
  if (http::bodyFailed(r, res)) return;
  if (r != http::BodyRead::Done || !writeOK || !closed || got > kMaxUpload)
    return writeReport(res, ccErrorReport("Couldn't read the zip (4 GB at most)."));
  std::scoped_lock l(checkerLock());
  writeReport(res, ccRunPath(file));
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
