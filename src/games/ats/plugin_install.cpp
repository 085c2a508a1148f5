#include "games/ats/plugin_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "base/files.h"
#include "base/text.h"
#include "shell/state.h"
#include "updates/download.h"
namespace ov::ats {
namespace {
constexpr const char* kCloseGame =
    "close American Truck Simulator first - the game keeps its plugins locked while it runs";
const std::string kNewSuffix = ".ovnew";

fs::path pluginsDir(const std::string& gameDir) { return fs::path(gameDir) / "bin" / "win_x64" / "plugins"; }

bool permissionError(int err) { return err == EACCES || err == EPERM; }

void dropQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);  // a leftover that cannot go does no harm
}

std::vector<std::string> gameFolders(const atsSettings& s) {
  atsDiscovery env = atsEnv ? atsEnv() : atsSystemEnv();
  return atsInstallDirs(env, s.GameDir, atsGames().front());
}

// Copies at most max bytes of from into the new file at to (created 0644, never through
// a link). Throws ov::Error with the plugins-folder text when the copy cannot be made.
void copyInto(const fs::path& from, const fs::path& to, int64_t max) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) throw Error("open " + from.string() + ": " + std::strerror(errno));
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    int err = errno;
    ::close(in);
    throw Error(std::string("can't write in the plugins folder (") + std::strerror(err) +
                ") - is the game folder read-only?");
  }
  std::string failure;
  char buf[65536];
  for (int64_t left = max; left > 0 && failure.empty();) {
    ssize_t n = ::read(in, buf, size_t(std::min<int64_t>(left, sizeof buf)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = "read " + from.string() + ": " + std::strerror(errno);
    if (n <= 0) break;
    left -= n;
    for (ssize_t done = 0; done < n && failure.empty();) {
      ssize_t w = ::write(out, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) failure = "write " + to.string() + ": " + std::strerror(errno);
      else done += w;
    }
  }
  ::close(in);
  if (::close(out) != 0 && failure.empty()) failure = "close " + to.string() + ": " + std::strerror(errno);
  if (!failure.empty()) throw Error(failure);
}
}  // namespace

std::string atsTarget(const atsSettings& s) {
  auto dirs = gameFolders(s);
  if (dirs.empty())
    throw Error("American Truck Simulator wasn't found - set its folder on the American Truck Simulator page");
  return dirs.front();
}

void atsRefuseWhileRunning() {
  for (const auto& g : atsGames()) {
    auto [read, running] = atsRunning(g);
    if (read && running) throw Error(kCloseGame);  // an unreadable list counts as not running
  }
}

void atsInstallFile(const std::string& gameDir, const fs::path& downloaded, const atsRelease& r) {
  atsRefuseWhileRunning();
  atsVerifyFile(downloaded, r);
  if (!atsLooksInstalled(gameDir)) throw Error("that isn't an American Truck Simulator folder");
  const fs::path plugins = pluginsDir(gameDir);
  std::error_code ec;
  const bool made = !fs::exists(plugins, ec);  // a link to the user's own folder counts as there
  if (made) {
    fs::create_directories(plugins, ec);
    if (ec) throw Error("can't make the plugins folder: " + ec.message());
  }
  const fs::path dll = plugins / kAtsPluginName;
  const fs::path copy = plugins / (std::string(kAtsPluginName) + kNewSuffix);
  try {
    copyInto(downloaded, copy, kAtsPluginMax + 1);
    atsVerifyFile(copy, r);
  } catch (const Error&) {
    dropQuietly(copy);
    throw;
  }
  if (::rename(copy.c_str(), dll.c_str()) != 0) {
    int err = errno;
    dropQuietly(copy);
    if (permissionError(err)) throw Error(kCloseGame);
    throw Error("rename " + copy.string() + ": " + std::strerror(err));
  }
  const std::string sha = toLowerASCII(r.sha256);
  atsSave([&](atsSettings& s) {
    s.Installed = r.version;
    s.InstalledSHA = sha;
    s.InstalledDir = gameDir;
    if (made) s.MadePluginsDir = true;
  });
}

std::string atsInstallFromHub(const shell::Config& settings) {
  if (!atsUpdTakeBusy()) throw Error("already installing");
  struct Busy {
    ~Busy() { atsUpdDropBusy(); }
  } busy;
  atsRefuseWhileRunning();
  const std::string dir = atsTarget(atsLoad());
  atsRelease r = atsFetchRelease(settings);  // records its own failures
  try {
    fs::path file = atsDownload(r, settings);
    atsUpdSet("installing", "");
    atsInstallFile(dir, file, r);
  } catch (const std::exception& e) {
    atsUpdSet("error", e.what());
    throw;
  }
  atsUpdSet("done", "");
  return r.version;
}

std::string atsInstallFromHub() { return atsInstallFromHub(shell::c0()); }

void atsRemovePlugin() {
  atsRefuseWhileRunning();
  const atsSettings s = atsLoad();
  std::vector<std::string> dirs = gameFolders(s);
  if (!s.InstalledDir.empty() && atsLooksInstalled(s.InstalledDir)) {
    std::erase(dirs, s.InstalledDir);
    dirs.insert(dirs.begin(), s.InstalledDir);
  }
  int removed = 0;
  for (const auto& d : dirs) {
    const fs::path plugins = pluginsDir(d), dll = plugins / kAtsPluginName;
    std::error_code ec;
    auto st = fs::symlink_status(dll, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st)) continue;
    if (::unlink(dll.c_str()) != 0) {
      int err = errno;
      if (permissionError(err)) throw Error(kCloseGame);
      throw Error("remove " + dll.string() + ": " + std::strerror(err));
    }
    dropQuietly(plugins / (std::string(kAtsPluginName) + kNewSuffix));
    if (s.MadePluginsDir) {
      fs::directory_iterator it(plugins, ec);
      if (!ec && it == fs::directory_iterator()) fs::remove(plugins, ec);  // only an empty folder we made
    }
    removed++;
  }
  atsSave([](atsSettings& s) {
    s.Installed = s.InstalledSHA = s.InstalledDir = "";
    s.MadePluginsDir = false;
  });
  if (removed == 0) throw Error("the plugin isn't installed");
}

std::string atsDLLVersionIn(std::string_view bytes) {
  static const RE2 re("OVATSVERSION=([0-9]{1,4}(?:\\.[0-9]{1,4}){1,3});", RE2::Latin1);
  std::string v;
  if (!RE2::PartialMatch(re2::StringPiece(bytes.data(), bytes.size()), re, &v)) return "";
  return v;
}

std::string atsDLLVersion(const fs::path& path) {
  auto bytes = readRegularPrefix(path, size_t(kAtsPluginMax));
  return bytes ? atsDLLVersionIn(*bytes) : "";
}

nlohmann::json atsInstalledInfo(const std::vector<std::string>& dirs, const atsSettings& s) {
  nlohmann::json out = {{"installed", false}};
  if (dirs.empty()) return out;
  const fs::path plugins = pluginsDir(dirs.front());
  out["folder"] = plugins.string();
  int others = 0;
  std::error_code ec;
  const std::string own = toLowerASCII(kAtsPluginName);
  for (fs::directory_iterator it(plugins, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (fs::is_directory(it->symlink_status(sec))) continue;
    std::string name = toLowerASCII(it->path().filename().string());
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.substr(dot) == ".dll" && name != own) others++;
  }
  out["others"] = others;
  const fs::path dll = plugins / kAtsPluginName;
  if (!fs::exists(dll, ec)) return out;
  out["installed"] = true;
  std::string version;
  if (!s.InstalledSHA.empty()) {
    try {
      if (updates::fileSHA256(dll).sha256 == toLowerASCII(s.InstalledSHA)) version = s.Installed;
    } catch (const Error&) {
      // unreadable: the DLL's own text below decides
    }
  }
  if (version.empty()) version = atsDLLVersion(dll);
  out["version"] = version;
  std::string latest = atsUpdLatest();
  if (!latest.empty() && !version.empty() && updates::compareVersions(latest, version) > 0) out["update"] = latest;
  return out;
}
}  // namespace ov::ats
