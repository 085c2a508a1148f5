/*
 * Fetches a mod's zip from the link its creator gave the Hub and puts it in the player's mods
 * folder. handleWorldModGet checks the request, looks up the link, records a job and hands wmgRun
 * to a spawned task; wmgRun calls wmgDownload and writes the outcome into the job, which status
 * requests read. The bytes go to a temporary file that takes the final name only after the
 * address, served name, size and zip content have passed. gWmgMu guards the job table, while
 * gWmgDownloadMu is held for a whole download, so progress stays readable meanwhile.
 */
#include "world/online/mod_download.h"
#include <fcntl.h>
#include <unistd.h>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <map>
#include <mutex>
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/log_file.h"
#include "base/text.h"
#include "base/zip.h"
#include "shell/state.h"
#include "world/online/creators.h"
#include "world/online/hub_call.h"
#include "world/online/mod_page.h"
#include "world/online/online_hooks.h"
namespace ov::world {
namespace {
constexpr size_t kWmgChunk = 256 * 1024;
// Counts the first request too, so wmgDownload allows 8 - 1 = 7 redirects.
constexpr int kWmgMaxRequests = 8;

// state goes from "downloading" to "done", "same" or "failed", and err is filled only for
// "failed". total is -1 when the server gave no usable length.
struct WmgJob {
  std::string state, err, file;
  int64_t got = 0, total = 0;
};
std::mutex gWmgMu;
std::condition_variable gWmgDone;
std::map<std::string, WmgJob> gWmgJobs;  // lower-cased mod name -> job
std::mutex gWmgDownloadMu;               // one download at a time

// Runs change on the mod's job under gWmgMu, creating the job if there is none. The mutex isn't
// recursive, so change must not lock it again.
template <class F>
void wmgSet(const std::string& mod, F&& change) {
  std::lock_guard lk(gWmgMu);
  change(gWmgJobs[lowerText(mod)]);
}
// The caller must hold gWmgMu, since j may refer into the map. A mod without a job answers "none"
// with zero counts.
void wmgFieldsLocked(const std::string& mod, bridge::Response& reply) {
  auto it = gWmgJobs.find(lowerText(mod));
  WmgJob none;
  const WmgJob& j = it == gWmgJobs.end() ? none : it->second;
  reply.add("state", j.state.empty() ? std::string("none") : j.state);
  reply.add("got", std::to_string(j.got));
  reply.add("total", std::to_string(j.total));
  reply.add("file", j.file);
  if (!j.err.empty()) reply.add("error", j.err);
}

// Decodes %XX and copies anything else as it is, so a broken escape is kept: "%5F" gives 5 * 16 +
// 15 = 95, an underscore, while "50%" stays "50%".
std::string wmgUnescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1; };
    if (s[i] == '%' && i + 2 < s.size() + 0 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}
// The filename parameter of a Content-Disposition value; false when it does not parse.
bool wmgDispositionName(std::string_view v, std::string& name) {
  size_t semi = v.find(';');
  if (trimSpace(v.substr(0, semi)).empty()) return false;
  std::string plain, extended;
  while (semi != std::string_view::npos) {
    v.remove_prefix(semi + 1);
    size_t eq = v.find('=');
    if (eq == std::string_view::npos) return false;
    std::string key = toLowerASCII(trimSpace(v.substr(0, eq)));
    v.remove_prefix(eq + 1);
    while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.remove_prefix(1);
    std::string value;
    if (!v.empty() && v[0] == '"') {
      // A semicolon inside quotes belongs to the value, so the quoted text is consumed before the
      // next separator is looked for. A backslash makes the character after it literal.
      size_t i = 1;
      for (; i < v.size() && v[i] != '"'; i++) {
        if (v[i] == '\\' && i + 1 < v.size()) i++;
        value += v[i];
      }
      if (i >= v.size()) return false;  // no closing quote
      v.remove_prefix(i + 1);
      semi = v.find(';');
      if (!trimSpace(v.substr(0, semi)).empty()) return false;
    } else {
      semi = v.find(';');
      value = trimSpace(v.substr(0, semi));
      if (value.empty()) return false;
    }
    if (key == "filename") plain = value;
    if (key == "filename*") {
      // The language between the two single quotes must be empty, as in UTF-8''Creator%5FMod.zip.
      // A language tag or another charset makes the whole header fail, and wmgServedName then uses
      // the address.
      size_t q = value.find("''");
      if (q == std::string::npos || toLowerASCII(value.substr(0, value.find('\''))) != "utf-8") return false;
      extended = wmgUnescape(value.substr(q + 2));
    }
  }
  // The extended form wins over the plain one, whatever their order in the header.
  name = !extended.empty() ? extended : plain;
  return !name.empty();
}

std::string wmgFileHash(const fs::path& p) {
  LogFile f(p);
  if (!f.ok()) throw Error("can't read " + p.filename().string());
  Sha256 h;
  std::string buf(kWmgChunk, '\0');
  for (int64_t off = 0;;) {
    size_t n = f.readInto(off, buf.data(), buf.size());
    if (n == 0) break;
    h.update(buf.data(), n);
    off += int64_t(n);
  }
  return h.final();
}

// The temporary file: made anew, never through a link; removed unless kept.
struct WmgTemp {
  fs::path path;
  int fd = -1;
  bool keep = false;
  explicit WmgTemp(fs::path p) : path(std::move(p)) {
    ::unlink(path.c_str());
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw Error("can't write in the mods folder (" + std::string(std::strerror(errno)) + ")");
  }
  ~WmgTemp() {
    if (fd >= 0) ::close(fd);
    if (!keep) ::unlink(path.c_str());
  }
  void write(std::string_view d) {
    // One write may take fewer bytes than asked, or be interrupted by a signal, so the loop goes
    // on with the rest.
    while (!d.empty()) {
      ssize_t n = ::write(fd, d.data(), d.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw Error("can't write the download (" + std::string(std::strerror(errno)) + ")");
      d.remove_prefix(size_t(n));
    }
  }
  void close() {
    int r = ::close(fd);
    // Cleared before the check, so the destructor doesn't close the same number again when this
    // throws.
    fd = -1;
    if (r != 0) throw Error("can't write the download (" + std::string(std::strerror(errno)) + ")");
  }
};

void wmgRun(const std::string& mod, const std::string& link, const fs::path& mods, bool replace,
            const std::string& creator) {
  // A job waiting here already reads "downloading", with nothing got yet.
  std::lock_guard dl(gWmgDownloadMu);
  try {
    std::string result = wmgDownload(mod, link, mods, replace);
    wmgSet(mod, [&](WmgJob& j) { j.state = result; });
    shell::logf("Ostrevane World: downloaded {}.zip from its creator's link ({})", mod, clip(creator, 60));
  } catch (const std::exception& e) {
    // The error goes into the job for a status request to show. A state left at "downloading"
    // would turn away later downloads of this mod and keep waitWorldModGet waiting.
    wmgSet(mod, [&](WmgJob& j) {
      j.state = "failed";
      j.err = e.what();
    });
  }
  gWmgDone.notify_all();
}

// A missing or non-string field comes back empty. An empty link is no error here; the handler has
// its own message for it.
std::pair<std::string, std::string> wmgCreatorLink(const std::string& mod, const shell::Config& settings) {
  HubAnswer a = worldHubCall("GET", "/api/world/modpage?name=" + http::queryEscape(mod), std::nullopt, settings);
  if (a.status != 200) throw Error("server said " + std::to_string(a.status));
  auto text = [&](const char* k) {
    auto it = a.obj.find(k);
    return it != a.obj.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string link = text("download"), creator = text("creator");
  if (!link.empty() && !worldModURLOk(link)) throw Error("the creator's link isn't a safe https address");
  return {link, creator};
}
}  // namespace

std::string wmgServedName(const http::Headers& headers, const std::string& finalURL) {
  std::string name;
  auto cd = headers.find("Content-Disposition");
  if (cd != headers.end() && wmgDispositionName(cd->second, name)) {
    // Backslashes count as separators too, so "..\dir\Creator_Mod.zip" gives "Creator_Mod.zip".
    for (char& ch : name)
      if (ch == '\\') ch = '/';
    return name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  }
  std::string path = finalURL;
  if (size_t s = path.find("://"); s != std::string::npos) {
    size_t p = path.find('/', s + 3);
    path = p == std::string::npos ? "" : path.substr(p);
  }
  // Cut and split before unescaping, so an encoded slash or question mark can't act as a
  // separator. "/files/Creator%5FMod.zip?x=1" gives "Creator_Mod.zip".
  path = path.substr(0, path.find_first_of("?#"));
  return wmgUnescape(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
}

// The served name is only compared, while the target path is built from mod. Leaving by a throw or
// with "same" destroys tmp, which removes the temporary file.
std::string wmgDownload(const std::string& mod, const std::string& link, const fs::path& mods, bool replace) {
  if (link.rfind("https://", 0) != 0) throw Error("only https downloads");
  const std::string zipName = mod + ".zip";
  http::FetchOptions opt;
  opt.timeout = std::chrono::minutes(30);
  opt.maxRedirects = kWmgMaxRequests - 1;
  opt.maxBody = size_t(kWmgMaxBytes) + 1;  // our own cap below says so first
  std::string refusal, finalURL = link;
  opt.allowRedirect = [&](std::string_view, std::string_view to) {
    if (to.substr(0, 8) != "https://") {
      refusal = "the download left https";
      return false;
    }
    // wmgServedName falls back on this address, so it has to follow the redirects to the last one.
    finalURL = std::string(to);
    return true;
  };
  std::optional<WmgTemp> tmp;
  std::string headErr;
  int64_t count = 0;
  Sha256 digest;
  opt.onHead = [&](long status, const http::Headers& h) {
    if (status != 200) {
      headErr = "the creator's link said " + std::to_string(status);
      return false;
    }
    std::string served = wmgServedName(h, finalURL);
    if (toLowerASCII(served) != toLowerASCII(zipName)) {
      headErr = "the link gives " + goQuote(clip(served, 80)) + ", not " + zipName;
      return false;
    }
    // -1 stands for a length that is absent, malformed or negative. It passes the size test below,
    // which is why onData counts the real bytes as well.
    int64_t total = -1;
    if (auto cl = h.find("Content-Length"); cl != h.end()) {
      int64_t v;
      if (parseInt(trimSpace(cl->second), v) && v >= 0) total = v;
    }
    if (total > kWmgMaxBytes) {
      headErr = "the file is too big";
      return false;
    }
    wmgSet(mod, [&](WmgJob& j) { j.total = total; });
    try {
      // Made only once the head is accepted, and in the mods folder itself, so the final rename
      // doesn't have to cross file systems.
      tmp.emplace(mods / ("." + mod + ".ovdownload"));
    } catch (const std::exception& e) {
      headErr = e.what();
      return false;
    }
    return true;
  };
  opt.onData = [&](std::string_view d) {
    count += int64_t(d.size());
    if (count > kWmgMaxBytes) {
      headErr = "the file is too big";
      return false;
    }
    try {
      tmp->write(d);
    } catch (const std::exception& e) {
      headErr = e.what();
      return false;
    }
    // Hashed as it arrives, which spares reading the new file again for the comparison below.
    digest.update(d);
    wmgSet(mod, [&](WmgJob& j) { j.got = count; });
    return true;
  };
  try {
    http::fetch(link, opt);
  } catch (const std::exception& e) {
    // When a callback stopped the transfer, headErr holds the exact reason, so it goes before the
    // fetch's own message.
    if (!headErr.empty()) throw Error(headErr);
    if (!refusal.empty()) throw Error(std::string(e.what()) + " (" + refusal + ")");
    throw;
  }
  if (!headErr.empty()) throw Error(headErr);
  if (!tmp) throw Error("the creator's link sent nothing");
  // Closed before the zip is opened, so a write error that only shows at close still fails the
  // download.
  tmp->close();
  try {
    zip::Reader z(tmp->path);
    if (!z.find("modDesc.xml")) throw Error("the zip has no modDesc.xml: not a mod");
  } catch (const Error& e) {
    if (std::string_view(e.what()).find("modDesc.xml") != std::string_view::npos) throw;
    throw Error("the file isn't a .zip");
  }
  const fs::path target = mods / zipName;
  std::string mine = digest.final();
  // Looked at again here, because the folder may have changed since the handler checked it.
  if (fileExists(target)) {
    std::optional<std::string> theirs;
    try {
      zip::Reader old(target);
      theirs = wmgFileHash(target);
    } catch (const std::exception&) {
      // an unreadable zip there is replaced
    }
    if (theirs && *theirs == mine) return "same";
    if (theirs && !replace) throw Error("a different " + zipName + " is already in your mods folder");
  }
  std::error_code ec;
  fs::rename(tmp->path, target, ec);
  if (ec) throw Error("can't move the download into the mods folder (" + ec.message() + ")");
  tmp->keep = true;
  return "done";
}

void handleWorldModGet(const fs::path& game, bridge::Response& reply, const shell::Config& settings,
                       const bridge::Request& req) {
  const std::string mod = trimSpace(req.get("name"));
  if (!wcModName(mod)) throw Error("which mod?");
  // Progress needs neither the player's yes nor a Hub call, so it is answered first.
  if (req.get("op") == "status") {
    std::lock_guard lk(gWmgMu);
    return wmgFieldsLocked(mod, reply);
  }
  if (req.get("confirm") != "1") throw Error("the player has to say yes first");
  const std::string modsDir = onlineHooks().modsFolder(game.string());
  if (modsDir.empty())
    throw Error("Ostrevane Vorn doesn't know your mods folder yet: start the game once with OV Ostrevane");
  const fs::path mods(modsDir);
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(mods / mod, ec))) throw Error("you already have this mod as a folder");
  const std::string zipName = mod + ".zip";
  const bool replace = req.get("replace") == "1";
  // symlink_status doesn't follow links, so a dangling link with this name counts as present too.
  if (fs::exists(fs::symlink_status(mods / zipName, ec)) && !replace) {
    reply.add("state", "exists");
    reply.add("file", zipName);
    return;
  }
  auto [link, creator] = wmgCreatorLink(mod, settings);
  if (link.empty())
    throw Error("this mod's creator hasn't allowed downloads here: use Get this mod to open their page");
  {
    // Looking for a running job and claiming the slot share one lock, so two requests at once
    // can't both start. The new job wipes the error and counts of an earlier try.
    std::lock_guard lk(gWmgMu);
    WmgJob& j = gWmgJobs[lowerText(mod)];
    if (j.state == "downloading") return wmgFieldsLocked(mod, reply);
    j = WmgJob{"downloading", "", zipName, 0, 0};
  }
  // Spawned after gWmgMu is released: wmgRun locks it again, so a hook that ran the task at once
  // would otherwise deadlock.
  onlineHooks().spawn([mod, link = link, mods, replace, creator = creator] { wmgRun(mod, link, mods, replace, creator); });
  reply.add("state", "downloading");
  reply.add("file", zipName);
  reply.add("creator", creator);
}

void resetWorldModGets() {
  std::lock_guard lk(gWmgMu);
  gWmgJobs.clear();
}

void waitWorldModGet(const std::string& mod) {
  std::unique_lock lk(gWmgMu);
  gWmgDone.wait(lk, [&] {
    auto it = gWmgJobs.find(lowerText(mod));
    return it == gWmgJobs.end() || it->second.state != "downloading";
  });
}
}  // namespace ov::world
