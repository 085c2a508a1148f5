// The PC players of the internet radio: mpv driven over its JSON IPC socket, and VLC's
// console form (cvlc -I rc) driven over its standard input. Each opens only our own
// relay address. Started by argument vector, never through a shell.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/error.h"
#include "base/text.h"
#include "media/netradio.h"
#include "platform/process.h"
#include "platform/tied_children.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::media {
namespace {

constexpr auto kReadyWithin = std::chrono::seconds(10);
constexpr size_t kErrKeep = 2000;

// A started player process: its error output (first 2000 bytes) and whether it ended.
struct Proc {
  pid_t pid = -1;
  int in = -1;  // its standard input (VLC) or -1
  std::mutex mu;
  std::string err;
  // Set after the error output has ended and the process is reaped, so whoever sees true can read
  // the complete err.
  std::atomic<bool> dead{false};
};

// Starts argv with its error output on a pipe and, if withInput, its standard input on another.
// The returned Proc is shared with a reader thread, so it outlives the player object if need be.
// Closing in is left to the caller; the thread closes only the error pipe.
std::shared_ptr<Proc> spawnPlayer(const std::vector<std::string>& argv, bool withInput) {
  int errPipe[2], inPipe[2] = {-1, -1};
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw Error(std::string("can't start the player: ") + std::strerror(errno));
  if (withInput && pipe2(inPipe, O_CLOEXEC) != 0) {
    close(errPipe[0]);
    close(errPipe[1]);
    throw Error(std::string("can't start the player: ") + std::strerror(errno));
  }
  // Players idle until told otherwise: they end with the program, however it ends.
  platform::Child child;
  child.argv = argv;
  child.in = withInput ? inPipe[0] : -1;
  child.err = errPipe[1];
  pid_t pid = -1;
  std::string failed;
  try {
    pid = platform::startTied(child);
  } catch (const std::exception& e) {
    // Kept rather than thrown on at once, so that the pipe ends are closed first.
    failed = e.what();
  }
  // The child has its own copies of these ends. While this one stayed open, the reader would never
  // see the end of the error output.
  close(errPipe[1]);
  if (withInput) close(inPipe[0]);
  if (pid < 0) {
    close(errPipe[0]);
    if (withInput) close(inPipe[1]);
    throw Error(failed);
  }
  auto p = std::make_shared<Proc>();
  p->pid = pid;
  p->in = withInput ? inPipe[1] : -1;
  // Reads its error output to the end, then reaps it.
  std::thread([p, fd = errPipe[0]] {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::scoped_lock l(p->mu);
      // With 1900 bytes kept and 500 read, 100 are added; at 2000 nothing more is. Reading goes on
      // regardless, or a talkative player would block on a full pipe.
      p->err.append(buf, std::min(size_t(n), kErrKeep - std::min(kErrKeep, p->err.size())));
    }
    close(fd);
    platform::reapTied(p->pid);
    p->dead = true;
  }).detach();
  return p;
}

std::string quitText(Proc& p) {
  std::scoped_lock l(p.mu);
  std::string t = oneLine(p.err);
  return clip(t.empty() ? "the player quit" : t, 200);
}

// MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE. A partial send
// continues with the rest.
bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

// A pipe has no such flag, so this relies on VlcPlayer::start having set SIGPIPE to ignored for
// the whole program.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

// The folder of the players' sockets: only we may reach it.
std::filesystem::path socketDir() {
  const auto dir = shell::configDir() / "radio";
  std::error_code ec;
  // An existing folder is no error here, and the chmod that follows narrows its rights as well.
  std::filesystem::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  return dir;
}

// One mpv process serves successive plays and is started by the first Play, or again by a later
// one if it has ended. The public methods take mu_; start and send expect it held.
class MpvPlayer : public nrPlayer {
 public:
  ~MpvPlayer() override { Close(); }
  void Play(const std::string& address, int volume) override {
    std::scoped_lock l(mu_);
    start();
    send(nlohmann::json{{"command", {"loadfile", address}}});
    send(nlohmann::json{{"command", {"set_property", "volume", volume}}});
  }
  void SetVolume(int volume) override {
    std::scoped_lock l(mu_);
    send(nlohmann::json{{"command", {"set_property", "volume", volume}}});
  }
  void Stop() override {
    std::scoped_lock l(mu_);
    try {
      send(nlohmann::json{{"command", {"stop"}}});
    } catch (const std::exception&) {
    }
  }
  void Close() override {
    std::scoped_lock l(mu_);
    // Uses sendAll because send can throw and the destructor comes through here. The shutdown is
    // needed besides the close: drain holds a duplicate of the socket, and only shutdown ends its
    // read. Resetting sock_ makes a second Close harmless.
    if (sock_ >= 0) {
      sendAll(sock_, "{\"command\":[\"quit\"]}\n");
      ::shutdown(sock_, SHUT_RDWR);
      ::close(sock_);
      sock_ = -1;
    }
    if (!path_.empty()) ::unlink(path_.c_str());
  }

 private:
  void start() {
    if (proc_ && !proc_->dead && sock_ >= 0) return;
    if (sock_ >= 0) {
      ::close(sock_);
      sock_ = -1;
    }
    static std::atomic<int> serial{0};
    path_ = (socketDir() / ("mpv-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".sock")).string();
    sockaddr_un addr{};
    // sun_path holds 108 bytes on Linux, so 107 characters is the longest path that leaves room
    // for the closing zero.
    if (path_.size() >= sizeof addr.sun_path) throw Error("the player's socket path is too long");
    ::unlink(path_.c_str());
    proc_ = spawnPlayer({"mpv", "--no-config", "--no-video", "--idle=yes", "--no-ytdl", "--load-scripts=no",
                         "--input-ipc-server=" + path_},
                        false);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size());
    const auto until = std::chrono::steady_clock::now() + kReadyWithin;
    // mpv creates its socket some time after it starts, so connecting is retried every 50 ms. When
    // time runs out, the negative pid sends SIGTERM to the player's whole process group.
    while (std::chrono::steady_clock::now() < until) {
      // Checked on each round so that a player that fails early reports its own error text without
      // the full wait.
      if (proc_->dead) throw Error(quitText(*proc_));
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) throw Error(std::string("can't reach the player: ") + std::strerror(errno));
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        sock_ = fd;
        drain(fd);
        return;
      }
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-proc_->pid, SIGTERM);
    throw Error("the player didn't start");
  }
  // The player's answers and events are read and dropped, so its socket never fills;
  // a refused command is logged.
  static void drain(int fd) {
    // The thread owns this duplicate, so Close can close sock_ without the thread reading from a
    // reused descriptor number.
    const int mine = ::dup(fd);
    if (mine < 0) return;
    std::thread([mine] {
      std::string line;
      char buf[4096];
      for (;;) {
        const ssize_t n = ::read(mine, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A read may end in the middle of a line, so the remainder waits here for the next one;
        // the limit below bounds a line that never ends.
        line.append(buf, size_t(n));
        for (size_t nl; (nl = line.find('\n')) != std::string::npos; line.erase(0, nl + 1)) {
          const std::string one = line.substr(0, nl);
          if (one.find("\"error\":") != std::string::npos && one.find("\"error\":\"success\"") == std::string::npos)
            shell::logf("internet radio player: {}", clip(one, 160));
        }
        if (line.size() > 65536) line.clear();
      }
      ::close(mine);
    }).detach();
  }
  void send(const nlohmann::json& cmd) {
    if (!proc_ || proc_->dead || sock_ < 0) throw Error("the player isn't running");
    if (!sendAll(sock_, cmd.dump() + "\n")) throw Error(std::string("the player isn't running: ") + std::strerror(errno));
  }

  std::mutex mu_;
  std::shared_ptr<Proc> proc_;
  int sock_ = -1;
  std::string path_;
};

class VlcPlayer : public nrPlayer {
 public:
  ~VlcPlayer() override { Close(); }
  void Play(const std::string& address, int volume) override {
    std::scoped_lock l(mu_);
    start();
    send("add " + address);
    send(volumeLine(volume));
  }
  void SetVolume(int volume) override {
    std::scoped_lock l(mu_);
    send(volumeLine(volume));
  }
  void Stop() override {
    std::scoped_lock l(mu_);
    try {
      send("stop");
    } catch (const std::exception&) {
    }
  }
  void Close() override {
    std::scoped_lock l(mu_);
    if (proc_ && proc_->in >= 0) {
      writeAll(proc_->in, "quit\n");
      ::close(proc_->in);
      proc_->in = -1;
    }
  }

 private:
  // VLC's console volume runs 0..512 with 256 at full
  static std::string volumeLine(int v) { return "volume " + std::to_string(std::clamp(v, 0, 100) * 256 / 100); }
  void start() {
    if (proc_ && !proc_->dead && proc_->in >= 0) return;
    if (proc_ && proc_->in >= 0) ::close(proc_->in);
    ::signal(SIGPIPE, SIG_IGN);
    proc_ = spawnPlayer({"cvlc", "-I", "rc", "--no-video", "--rc-fake-tty"}, true);
    // no answer to wait for: it is ready when it is still there a moment later
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A player that quits within those 200 ms is reported with its error text; one that ends later
    // shows up as a failed send.
    if (proc_->dead) throw Error(quitText(*proc_));
  }
  void send(const std::string& line) {
    if (!proc_ || proc_->dead || proc_->in < 0) throw Error("the player isn't running");
    if (!writeAll(proc_->in, line + "\n")) throw Error(std::string("the player isn't running: ") + std::strerror(errno));
  }

  std::mutex mu_;
  std::shared_ptr<Proc> proc_;
};

bool has(const char* name) { return platform::findProgram(name).has_value(); }
}  // namespace

bool platformHasPlayer() { return has("mpv") || has("cvlc"); }

std::shared_ptr<nrPlayer> platformNRPlayer(bool alternate) {
  const bool mpv = has("mpv"), vlc = has("cvlc");
  // The conditional splits this into two rules. The alternate is VLC if it is installed or mpv is
  // missing; the default is VLC only if it is the sole one installed. So with mpv alone both
  // choices give mpv, and with both installed the alternate gives VLC.
  if (alternate ? vlc || !mpv : !mpv && vlc) return std::make_shared<VlcPlayer>();
  return std::make_shared<MpvPlayer>();
}
}  // namespace ov::media
