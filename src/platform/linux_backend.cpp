#include "platform/linux_backend.h"

#include "platform/cache_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <chrono>
#include <thread>

#include "base/base64.h"
#include "base/error.h"
#include "platform/process.h"
#include "platform/tied_children.h"


namespace ov::platform {
namespace {

std::string envVar(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

fs::path homeDir() {
  std::string h = envVar("HOME");
  if (!h.empty()) return h;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0])
    return found->pw_dir;
  return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative ones
// are to be ignored), else the usual place under home.
fs::path xdgBase(const char* var, const char* underHome) {
  std::string v = envVar(var);
  if (!v.empty() && v.front() == '/') return v;
  fs::path home = homeDir();
  return home.empty() ? fs::path() : home / underHome;
}

std::string sysReason(int err) { return std::strerror(err); }

// Reads a small /proc file, relative to the folder `dir` is open on (AT_FDCWD for
// none). stopAtNul: only argv[0] is wanted from cmdline.
bool readProcFileAt(int dir, const char* p, std::string& out, bool stopAtNul) {
  int fd = ::openat(dir, p, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[4096];
  bool ok = true;
  while (out.size() < 65536) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;  // ESRCH and friends: the process went away
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (stopAtNul && out.find('\0') != std::string::npos) break;
  }
  ::close(fd);
  return ok;
}

bool readProcFile(const fs::path& p, std::string& out, bool stopAtNul) {
  return readProcFileAt(AT_FDCWD, p.c_str(), out, stopAtNul);
}

// The target of a /proc link in `out` ("" and false when it cannot be read), in one
// call: the file system's read_symlink would look the link up twice.
bool readLinkAt(int dir, const char* p, std::string& out) {
  out.assign(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(dir, p, out.data(), out.size());
    if (n < 0) break;
    if (static_cast<size_t>(n) < out.size()) {
      out.resize(static_cast<size_t>(n));
      return true;
    }
    if (out.size() >= 65536) break;
    out.resize(out.size() * 2);
  }
  out.clear();
  return false;
}

// Scans of the process list between two full reads of every process: a 4 s watch
// reads them all again about once a minute.
constexpr unsigned kRereadEvery = 16;

// Processes read in full between two yields of the core. A scan that reads them all
// (the first, and every kRereadEvery-th) runs for milliseconds; yielding now and then
// lets a thread that is waiting on this core meanwhile (a request of the program's own
// server, at start-up among its new loops) run instead of waiting out the scan's slice.
constexpr unsigned kReadsPerYield = 16;

// A program name that does not say which program runs: Wine's loader runs every
// Windows program, and rewrites its command line after the program as it starts.
bool hidesProgram(std::string_view name) {
  return name.starts_with("wine") || name.find("preloader") != std::string_view::npos;
}

// "<pid>/<file>" into out, for a read relative to the process folder (a format per
// process would cost more than the rest of the scan's own work).
void procEntry(char* out, const char* pid, std::string_view file) {
  const size_t n = std::strlen(pid);
  std::memcpy(out, pid, n);
  out[n] = '/';
  std::memcpy(out + n + 1, file.data(), file.size());
  out[n + 1 + file.size()] = '\0';
}

bool parsePid(const char* name, int& pid) {
  size_t len = std::strlen(name);
  if (len == 0) return false;
  for (size_t i = 0; i < len; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  auto [end, ec] = std::from_chars(name, name + len, pid);
  return ec == std::errc() && end == name + len && pid > 0;
}


constexpr std::string_view kSealPrefix = "ovs1:";
constexpr std::string_view kSealAAD = "ovs1";  // binds the bytes to this format
constexpr size_t kNonce = 12, kTag = 16;
constexpr const char* kKeyFile = "secret.key";

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

[[noreturn]] void damagedKey() { throw Error("the key for sealed settings is damaged"); }
[[noreturn]] void badSeal() { throw Error("can't unseal the secret"); }

bool writeAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The key folder, created 0700; an existing one of ours is tightened, since the
// key inside is only as safe as the folder that holds it.
void ensureKeyFolder(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw Error("can't make the folder for sealed settings: " + sysReason(errno));
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw Error("can't make the folder for sealed settings: not a folder");
  if (st.st_uid == geteuid() && (st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    throw Error("can't protect the folder for sealed settings: " + sysReason(errno));
}
}  // namespace

std::optional<fs::path> userDirFromText(std::string_view text, std::string_view name,
                                        const fs::path& home) {
  std::optional<fs::path> found;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;

    size_t b = line.find_first_not_of(" \t");
    if (b == std::string_view::npos || line[b] == '#') continue;
    line.remove_prefix(b);
    if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
        line[name.size()] != '=')
      continue;
    std::string_view raw = line.substr(name.size() + 1);

    // The file is written in shell syntax; take the quoted (or bare) word and its
    // backslash escapes without ever handing it to a shell.
    std::string value;
    bool quoted = !raw.empty() && raw.front() == '"';
    bool closed = !quoted;
    for (size_t i = quoted ? 1 : 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c == '\\' && i + 1 < raw.size()) {
        value += raw[++i];
      } else if (quoted && c == '"') {
        closed = true;
        break;
      } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '#')) {
        break;
      } else {
        value += c;
      }
    }
    if (!closed) continue;

    fs::path p;
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      if (home.empty()) continue;
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      p = rest.empty() ? home : home / rest;
    } else if (!value.empty() && value.front() == '/') {
      p = value;
    } else {
      continue;  // relative paths are not allowed in this file
    }
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    found = fs::path(s);  // the last usable line wins, as when the shell reads it
  }
  return found;
}

LinuxBackend::LinuxBackend(fs::path procRoot, fs::path secretFolder)
    : procRoot_(std::move(procRoot)), secretDir_(std::move(secretFolder)) {}

LinuxBackend::~LinuxBackend() {
  if (key_) OPENSSL_cleanse(key_->data(), key_->size());
}

namespace {
// How long an open waits for the desktop opener's verdict.
constexpr auto kOpenWait = std::chrono::seconds(10);

// Starts a desktop tool by argument vector: it gets no terminal, none of our descriptors
// (the listening socket above all) and plain signal handling; with newSession also a
// session of its own, for a tool that may outlive us. 0 or the errno of the failed start.
int spawnQuiet(const std::vector<std::string>& argv, bool newSession, pid_t& pid) {
  Child child;
  child.argv = argv;
  child.group = newSession ? Child::Group::Session : Child::Group::Ours;
  int err = 0;
  pid = startFree(child, err);
  return pid < 0 ? err : 0;
}
}  // namespace

void LinuxBackend::openURL(const std::string& target) {
  checkOpenTarget(target);

  pid_t pid = 0;
  int rc = spawnQuiet({"xdg-open", target}, true, pid);
  if (rc == ENOENT || rc == ENOTDIR) throw Error("no desktop opener (xdg-open) found");
  if (rc != 0) throw Error("can't start the desktop opener: " + sysReason(rc));

  // The opener's exit status says whether a handler took the address; one that is
  // still running after the bound (it became the handler itself) counts as opened.
  const auto deadline = std::chrono::steady_clock::now() + kOpenWait;
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r == pid) {
      if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return;
      if (WIFEXITED(st)) throw Error("code " + std::to_string(WEXITSTATUS(st)));
      throw Error("ended by signal " + std::to_string(WIFSIGNALED(st) ? WTERMSIG(st) : 0));
    }
    if (r < 0) return;  // already reaped elsewhere: nothing more to learn
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
  // Reap it whenever it ends so it never lingers as a zombie.
  auto reap = [pid] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  };
  try {
    std::thread(reap).detach();
  } catch (const std::system_error&) {
    reap();  // no thread to spare: wait here rather than leave a zombie
  }
}

namespace {
// Runs the desktop's dialog tool with these arguments and waits until the box is
// closed: its exit status, or -1 when no box can be shown. Texts travel as single
// "--name=value" arguments, so none of them can read as an option of its own.
int runDialog(const std::vector<std::string>& args) {
  if (envVar("DISPLAY").empty() && envVar("WAYLAND_DISPLAY").empty()) return -1;
  std::vector<std::string> own = args;
  for (auto& a : own) a.erase(std::remove(a.begin(), a.end(), '\0'), a.end());

  pid_t pid = 0;
  int rc = spawnQuiet(own, false, pid);
  if (rc != 0) return -1;
  int st = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &st, 0);
    if (r == pid) break;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
}  // namespace

bool LinuxBackend::askYesNo(const std::string& title, const std::string& text) {
  return runDialog({"zenity", "--question", "--no-markup", "--default-cancel", "--title=" + title,
                    "--text=" + text}) == 0;
}

void LinuxBackend::inform(const std::string& title, const std::string& text) {
  runDialog({"zenity", "--info", "--no-markup", "--title=" + title, "--text=" + text});
}

fs::path cacheFolder() { return xdgBase("XDG_CACHE_HOME", ".cache"); }

fs::path LinuxBackend::knownFolder(Folder f) {
  const char* userDirKey = nullptr;
  const char* fallback = nullptr;
  switch (f) {
    case Folder::Config: return xdgBase("XDG_CONFIG_HOME", ".config");
    case Folder::Data: return xdgBase("XDG_DATA_HOME", ".local/share");
    case Folder::Home: return homeDir();
    case Folder::Autostart: {
      fs::path c = xdgBase("XDG_CONFIG_HOME", ".config");
      return c.empty() ? c : c / "autostart";
    }
    case Folder::Documents: userDirKey = "XDG_DOCUMENTS_DIR", fallback = "Documents"; break;
    case Folder::Desktop: userDirKey = "XDG_DESKTOP_DIR", fallback = "Desktop"; break;
    case Folder::Pictures: userDirKey = "XDG_PICTURES_DIR", fallback = "Pictures"; break;
    case Folder::Videos: userDirKey = "XDG_VIDEOS_DIR", fallback = "Videos"; break;
    case Folder::Music: userDirKey = "XDG_MUSIC_DIR", fallback = "Music"; break;
    case Folder::Downloads: userDirKey = "XDG_DOWNLOAD_DIR", fallback = "Downloads"; break;
  }
  if (!userDirKey) return {};
  fs::path home = homeDir();
  fs::path config = xdgBase("XDG_CONFIG_HOME", ".config");
  std::string text;
  if (!config.empty() && readProcFile(config / "user-dirs.dirs", text, false))
    if (auto p = userDirFromText(text, userDirKey, home)) return *p;
  return home.empty() ? fs::path() : home / fallback;
}

std::vector<Process> LinuxBackend::processList() { return scanProcesses(true); }

std::vector<Process> LinuxBackend::processImages() { return scanProcesses(false); }

std::vector<Process> LinuxBackend::scanProcesses(bool withExe) {
  DIR* d = ::opendir(procRoot_.c_str());
  if (!d) throw Error("can't read the process list");
  const int dir = ::dirfd(d);
  std::scoped_lock lock(scanMu_);
  const unsigned scan = ++scans_;
  if (scan % kRereadEvery == 0) kept_.clear();
  std::vector<Process> out;
  std::string cmd, comm;
  unsigned reads = 0;
  char rel[sizeof(dirent::d_name) + 16];  // "<pid>/cmdline" and friends
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      int err = errno;
      ::closedir(d);
      if (err != 0) {
        kept_.clear();
        throw Error("can't read the process list");
      }
      // Only pids still listed stay kept.
      std::erase_if(kept_, [&](const auto& k) { return k.second.scan != scan; });
      break;
    }
    int pid = 0;
    if (!parsePid(e->d_name, pid)) continue;
    Process p;
    p.pid = pid;
    const auto kept = kept_.find(pid);
    if (kept != kept_.end() && kept->second.sure) {
      kept->second.scan = scan;
      p.image = kept->second.image;
      out.push_back(std::move(p));
      continue;
    }
    // The executable changes with every new program under the pid (an exec, a new
    // process, an ending); while it stays, so does the command line read with it.
    // Unreadable (not our process, no executable) it shows nothing: read again.
    procEntry(rel, e->d_name, "exe");
    std::string exe;
    const bool exeRead = readLinkAt(dir, rel, exe);
    if (kept != kept_.end() && exeRead && !kept->second.noCommandLine && kept->second.exe == exe &&
        !hidesProgram(kept->second.image) &&
        !hidesProgram(std::string_view(exe).substr(exe.find_last_of('/') + 1))) {
      kept->second.scan = scan;
      p.image = kept->second.image;
    } else {
      if (++reads % kReadsPerYield == 0) std::this_thread::yield();
      procEntry(rel, e->d_name, "cmdline");
      if (!readProcFileAt(dir, rel, cmd, true)) continue;  // gone meanwhile
      std::string_view argv0(cmd.data(), std::min(cmd.size(), cmd.find('\0')));
      if (argv0.empty()) {
        // Kernel threads (and zombies) have no command line; their name is in comm.
        procEntry(rel, e->d_name, "comm");
        if (!readProcFileAt(dir, rel, comm, false)) continue;
        while (!comm.empty() && comm.back() == '\n') comm.pop_back();
        p.image = comm;
        // Without any command line there is no executable to look up either.
        if (cmd.empty()) {
          const bool sure = kept != kept_.end() && kept->second.noCommandLine;
          kept_.insert_or_assign(pid, KeptName{comm, {}, scan, true, sure});
          out.push_back(std::move(p));
          continue;
        }
      } else {
        p.image = imageBaseName(argv0);
        if (exeRead) kept_.insert_or_assign(pid, KeptName{p.image, exe, scan, false, false});
      }
    }
    if (withExe) p.exe = std::move(exe);
    out.push_back(std::move(p));
  }
  return out;
}

void LinuxBackend::setSecretFolder(const fs::path& dir) {
  std::scoped_lock lock(mu_);
  secretDir_ = dir;
}

fs::path LinuxBackend::secretFolder() {
  std::scoped_lock lock(mu_);
  if (!secretDir_.empty()) return secretDir_;
  fs::path c = xdgBase("XDG_CONFIG_HOME", ".config");
  return c.empty() ? c : c / "DaderururAriz";
}

std::optional<LinuxBackend::Key> LinuxBackend::key(bool create) {
  fs::path dir = secretFolder();
  std::scoped_lock lock(mu_);
  if (dir.empty()) throw Error("no folder for the key of sealed settings");
  if (key_ && keyDir_ == dir) return key_;
  if (key_) OPENSSL_cleanse(key_->data(), key_->size());
  key_.reset();

  fs::path file = dir / kKeyFile;
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT)
    throw Error("can't read the key for sealed settings: " + sysReason(errno));
  if (fd < 0) {
    if (!create) return std::nullopt;
    ensureKeyFolder(dir);
    Key k;
    unsigned char tag[8];
    if (RAND_bytes(k.data(), k.size()) != 1 || RAND_bytes(tag, sizeof tag) != 1)
      throw Error("can't make a key for sealed settings");
    // Written whole under a private name, then linked in: the key file appears
    // complete or not at all, and a key made meanwhile by another run wins.
    std::string tmpName = (dir / "secret.key.").string();
    for (unsigned char b : tag) {
      tmpName += "0123456789abcdef"[b >> 4];
      tmpName += "0123456789abcdef"[b & 15];
    }
    tmpName += ".tmp";
    int w = ::open(tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (w < 0) throw Error("can't write the key for sealed settings: " + sysReason(errno));
    bool ok = ::fchmod(w, 0600) == 0 && writeAll(w, k.data(), k.size()) && ::fsync(w) == 0;
    int werr = errno;
    ok = ::close(w) == 0 && ok;
    if (ok && ::link(tmpName.c_str(), file.c_str()) == 0) {
      ::unlink(tmpName.c_str());
      key_ = k;
      keyDir_ = dir;
      OPENSSL_cleanse(k.data(), k.size());
      return key_;
    }
    int lerr = ok ? errno : werr;
    ::unlink(tmpName.c_str());
    OPENSSL_cleanse(k.data(), k.size());
    if (!ok || lerr != EEXIST)
      throw Error("can't write the key for sealed settings: " + sysReason(lerr));
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw Error("can't read the key for sealed settings: " + sysReason(errno));
  }

  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    damagedKey();
  }
  if (st.st_uid != geteuid()) {
    ::close(fd);
    throw Error("the key for sealed settings belongs to another user");
  }
  if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
    int err = errno;
    ::close(fd);
    throw Error("can't protect the key for sealed settings: " + sysReason(err));
  }
  Key k;
  size_t got = 0;
  bool ok = st.st_size == static_cast<off_t>(k.size());
  while (ok && got < k.size()) {
    ssize_t n = ::read(fd, k.data() + got, k.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!ok || got != k.size()) {
    OPENSSL_cleanse(k.data(), k.size());
    damagedKey();
  }
  key_ = k;
  keyDir_ = dir;
  OPENSSL_cleanse(k.data(), k.size());
  return key_;
}

std::string LinuxBackend::protect(std::string_view plain) {
  if (plain.size() > (1u << 30)) throw Error("that secret is too big to seal");
  std::optional<Key> k = key(true);
  std::vector<unsigned char> blob(kNonce + plain.size() + kTag);
  if (RAND_bytes(blob.data(), kNonce) != 1) throw Error("can't seal the secret");
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok = ctx &&
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k->data(), blob.data()) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                              reinterpret_cast<const unsigned char*>(kSealAAD.data()),
                              static_cast<int>(kSealAAD.size())) == 1;
  OPENSSL_cleanse(k->data(), k->size());
  if (ok && !plain.empty())
    ok = EVP_EncryptUpdate(ctx.get(), blob.data() + kNonce, &len,
                           reinterpret_cast<const unsigned char*>(plain.data()),
                           static_cast<int>(plain.size())) == 1 &&
         static_cast<size_t>(len) == plain.size();
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), blob.data() + kNonce + plain.size(), &len) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag,
                           blob.data() + kNonce + plain.size()) == 1;
  if (!ok) throw Error("can't seal the secret");
  return std::string(kSealPrefix) + base64Encode(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
}

std::string LinuxBackend::unprotect(std::string_view sealed) {
  if (!sealed.starts_with(kSealPrefix)) badSeal();
  std::string blobText;
  if (!base64Decode(sealed.substr(kSealPrefix.size()), blobText) || blobText.size() < kNonce + kTag)
    badSeal();
  std::vector<unsigned char> blob(blobText.begin(), blobText.end());
  std::optional<Key> k = key(false);
  if (!k) badSeal();  // no key here: sealed on another account or machine
  size_t n = blob.size() - kNonce - kTag;
  std::string plain(n, '\0');
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok = ctx &&
            EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k->data(), blob.data()) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                              reinterpret_cast<const unsigned char*>(kSealAAD.data()),
                              static_cast<int>(kSealAAD.size())) == 1;
  OPENSSL_cleanse(k->data(), k->size());
  if (ok && n > 0)
    ok = EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                           blob.data() + kNonce, static_cast<int>(n)) == 1;
  ok = ok &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, blob.data() + kNonce + n) == 1;
  unsigned char fin[16];
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), fin, &len) == 1;
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    badSeal();
  }
  return plain;
}
}  // namespace ov::platform
