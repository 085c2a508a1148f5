/*
 * Runs a Unix socket server for programs of the same user, and names the program behind each
 * connection. listen() claims the path, accept() waits for a peer, checks its uid and wraps the
 * descriptor in a PipeConn, and stop() ends the wait and gives the path up. stop() may run in
 * another task: it sets an atomic flag and writes to a pipe that accept() polls beside the socket.
 * The mutex guards the listening descriptor and the recorded identity of the socket file.
 */
#include "platform/pipe_server.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include "base/error.h"
#include "base/files.h"
#include "platform/platform.h"
namespace ov::platform {
namespace {
// Reads errno, so it must run before any other call that could change it.
std::string sysErr(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool fillAddr(const fs::path& path, sockaddr_un& a) {
  std::memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  const std::string s = path.string();
  // The terminating NUL must fit too: with Linux's 108-byte sun_path, 107 bytes pass and 108 are
  // refused, not cut to a different path.
  if (s.size() >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, s.c_str(), s.size() + 1);
  return true;
}

std::optional<PeerIdentity> credOf(int fd) {
  ucred c{};
  socklen_t len = sizeof c;
  // The kernel recorded these credentials when the peer connected; they aren't taken from anything
  // the peer sends.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len) != 0) return std::nullopt;
  return PeerIdentity{c.uid, c.pid};
}

std::string lower(std::string s) {
  for (auto& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return s;
}
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}
}  // namespace

PipeConn::PipeConn(int fd) : fd_(fd) {}
PipeConn::~PipeConn() {
  // close() only shuts the socket down; the descriptor is released here, so no task may still be
  // using the object.
  close();
  if (fd_ >= 0) ::close(fd_);
}

size_t PipeConn::read(char* buf, size_t n) {
  if (n == 0) return 0;
  for (;;) {
    if (closed_) return 0;
    ssize_t r = ::recv(fd_, buf, n, 0);
    if (r >= 0) return size_t(r);
    if (errno == EINTR) continue;
    // A peer that went away or a socket we shut down is the end of the stream.
    if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN || closed_) return 0;
    throw Error(sysErr("read"));
  }
}

void PipeConn::write(std::string_view data) {
  while (!data.empty()) {
    if (closed_) throw Error("write: the connection is closed");
    // MSG_NOSIGNAL makes a vanished peer an EPIPE error here; without it SIGPIPE could end the
    // whole process. A send may take only part: of 10 bytes with 4 taken, the loop goes on with
    // the other 6.
    ssize_t w = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw Error(sysErr("write"));
    }
    if (w == 0) throw Error("write: short write");
    data.remove_prefix(size_t(w));
  }
}

size_t PipeConn::tryWrite(std::string_view data) {
  if (closed_ || data.empty()) return 0;
  for (;;) {
    ssize_t w = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w >= 0) return size_t(w);
    if (errno != EINTR) return 0;  // full, or failed: the blocking write finds out which
  }
}

void PipeConn::close() {
  // The descriptor stays open until the object goes, so a read in another task never
  // sees a number that was given out again; shutting down ends that read.
  if (closed_.exchange(true)) return;
  ::shutdown(fd_, SHUT_RDWR);
}

PipeServer::PipeServer(fs::path path) : peerOf(credOf), ownUid(::getuid()), path_(std::move(path)) {
  // Non-blocking, so stop() can't hang on a full pipe. Without a pipe both ends are -1 and
  // accept() falls back to a timed poll.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

PipeServer::~PipeServer() {
  stop();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

ListenOutcome PipeServer::listen(std::string* err) {
  auto fail = [&](ListenOutcome o, std::string why) {
    if (err) *err = std::move(why);
    return o;
  };
  sockaddr_un addr;
  if (!fillAddr(path_, addr)) return fail(ListenOutcome::failed, "the socket path is too long");
  struct stat st {};
  // lstat doesn't follow links, so a symbolic link at the path counts as "not a socket" even when
  // it points to one.
  if (::lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail(ListenOutcome::notSocket, "not a socket");
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return fail(ListenOutcome::failed, sysErr("socket"));
    int rc = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int e = errno;
    ::close(probe);
    if (rc == 0) return fail(ListenOutcome::taken, "a program listens there");
    // Only a refused connection shows that the file is stale. Any other error, such as missing
    // permission, leaves the owner unknown, so the path is kept and reported as taken.
    if (e != ECONNREFUSED) return fail(ListenOutcome::taken, std::string("connect: ") + std::strerror(e));
    // Nobody listens: the socket of a copy that ended without tidying up.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return fail(ListenOutcome::failed, sysErr("remove"));
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(ListenOutcome::failed, sysErr("socket"));
  // The socket is born with the umask's mode; it goes to 0600 before anyone may connect,
  // and the folder it is in admits nobody else in the meantime.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int e = errno;
    ::close(fd);
    if (e == EADDRINUSE) return fail(ListenOutcome::taken, "a program listens there");
    // ::close may have overwritten errno, and sysErr needs the one from bind.
    errno = e;
    return fail(ListenOutcome::failed, sysErr("bind"));
  }
  if (::chmod(path_.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    // The text is built before the clean-up calls, which could change errno.
    std::string why = sysErr("listen");
    ::close(fd);
    ::unlink(path_.c_str());
    return fail(ListenOutcome::failed, why);
  }
  struct stat mine {};
  ::lstat(path_.c_str(), &mine);
  std::scoped_lock l(mu_);
  // Inode and device together identify this socket file; stop() compares them before it unlinks.
  ino_ = mine.st_ino;
  dev_ = mine.st_dev;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  stopped_ = false;
  return ListenOutcome::ok;
}

std::unique_ptr<PipeConn> PipeServer::accept(std::string* client) {
  for (;;) {
    int lfd;
    {
      // The lock covers only the copy. Held during the poll, it would keep stop() from ever
      // closing the socket.
      std::scoped_lock l(mu_);
      lfd = fd_;
    }
    if (stopped_ || lfd < 0) return nullptr;
    pollfd p[2] = {{lfd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // With the wake pipe the wait has no limit; without it, poll returns every 200 ms so that a
    // stop is still noticed.
    int n = ::poll(p, wake_[0] >= 0 ? 2 : 1, wake_[0] >= 0 ? -1 : 200);
    if (stopped_) return nullptr;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(sysErr("accept"));
    }
    if (n == 0 || !(p[0].revents & POLLIN)) continue;
    int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These errors concern one attempt, such as a peer that left before it was accepted, so
      // waiting goes on.
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      throw Error(sysErr("accept"));
    }
    auto id = peerOf ? peerOf(fd) : std::nullopt;
    // A peer that can't be identified is turned away just like one with a different uid.
    if (!id || id->uid != ownUid) {
      ::close(fd);  // another user's program: never served
      continue;
    }
    if (client) *client = processName(id->pid);
    return std::make_unique<PipeConn>(fd);
  }
}

void PipeServer::stop() {
  // Set before the wake byte is written, so an accept() woken by it already sees the flag.
  stopped_ = true;
  if (wake_[1] >= 0) {
    char b = 1;
    // The result can be ignored: if the pipe is full, it is readable already and wakes the poll
    // anyway.
    [[maybe_unused]] ssize_t w = ::write(wake_[1], &b, 1);
  }
  std::scoped_lock l(mu_);
  if (fd_ < 0) return;
  struct stat atPath {};
  // Only our own socket is removed: a later copy may already listen at the same path.
  if (::lstat(path_.c_str(), &atPath) == 0 && S_ISSOCK(atPath.st_mode) && atPath.st_ino == ino_ &&
      atPath.st_dev == dev_)
    ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

fs::path pipeFolder(const fs::path& configDir) {
  const char* x = std::getenv("XDG_RUNTIME_DIR");
  // Only an absolute path is used; an unset, empty or relative value leads to the folder below
  // configDir.
  if (x && *x == '/') return x;
  fs::path run = configDir / "run";
  std::error_code ec;
  fs::create_directories(configDir, ec);
  // The mode is given at creation, so the folder is never open to others, even briefly. Failures
  // aren't reported here; the path is returned all the same.
  if (::mkdir(run.c_str(), 0700) != 0 && errno != EEXIST) return run;
  struct stat st {};
  // Narrows only a real directory of this user: 0755 & 0077 is 0055, so it becomes 0700, while
  // 0700 gives 0 and stays. A symbolic link is left alone.
  if (::lstat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077))
    ::chmod(run.c_str(), 0700);
  return run;
}

std::string processName(pid_t pid) {
  if (pid <= 0) return {};
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  std::error_code ec;
  fs::path exe = fs::read_symlink(proc / "exe", ec);
  std::string base = ec ? "" : lower(trimmed(imageBaseName(exe.string())));
  // Wine runs every Windows program under its own loader; argv[0] names the program.
  if (base.empty() || base.rfind("wine", 0) == 0) {
    // Arguments in cmdline are separated by NUL, so the text before the first one is argv[0]:
    // "C:\Games\Truck.EXE" gives "truck.exe". If nothing usable comes out, the loader's name, or
    // "", is returned.
    auto cmd = readRegularPrefix(proc / "cmdline", 4096);
    if (cmd && !cmd->empty()) {
      std::string argv0 = cmd->substr(0, cmd->find('\0'));
      std::string b = lower(trimmed(imageBaseName(argv0)));
      if (!b.empty()) return b;
    }
  }
  return base;
}
}  // namespace ov::platform
