// The local channel of the truck-game plugin: a Unix stream socket that only this user
// may open (mode 0600 in a 0700 folder, every peer's uid checked).
#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
namespace ov::platform {
namespace fs = std::filesystem;

// A read-write-close byte stream, shared by one reader and one writer task.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Bytes read into buf; 0 at the end of the stream (also once closed). Throws ov::Error
  // with the reason on another failure.
  virtual size_t read(char* buf, size_t n) = 0;
  // Writes every byte or throws ov::Error.
  virtual void write(std::string_view data) = 0;
  // Writes what fits without waiting; the number of bytes written (0 when nothing fits,
  // on a failure, or for a stream that cannot tell; write then does the rest).
  virtual size_t tryWrite(std::string_view) { return 0; }
  // Ends the stream once; a read waiting in another task returns 0. Never throws.
  virtual void close() = 0;
};

// One connected socket. The descriptor is owned and released with the object.
class PipeConn : public ByteStream {
 public:
  explicit PipeConn(int fd);
  ~PipeConn() override;
  PipeConn(const PipeConn&) = delete;
  PipeConn& operator=(const PipeConn&) = delete;
  size_t read(char* buf, size_t n) override;
  void write(std::string_view data) override;
  size_t tryWrite(std::string_view data) override;
  void close() override;

 private:
  int fd_;
  std::atomic<bool> closed_{false};
};

struct PeerIdentity {
  uid_t uid = 0;
  pid_t pid = 0;
};

enum class ListenOutcome {
  ok,
  taken,      // a live listener answers at the path
  notSocket,  // something else is at the path; it was left alone
  failed,     // another failure (see the error text)
};

class PipeServer {
 public:
  explicit PipeServer(fs::path path);
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;
  // Listens at the path: a stale socket left there is replaced; a live one or anything
  // that is not a socket is never removed. *err gets the reason of a failure.
  ListenOutcome listen(std::string* err = nullptr);
  // Waits for the next peer of this user and returns it with its process name; a peer
  // of another user is closed at once. nullptr once stop() was called. Throws ov::Error
  // when accepting fails.
  std::unique_ptr<PipeConn> accept(std::string* client = nullptr);
  // Ends a waiting accept and closes the socket; the path is removed when it is ours.
  void stop();
  const fs::path& path() const { return path_; }

  // How a peer is identified (tests replace it); default SO_PEERCRED.
  std::function<std::optional<PeerIdentity>(int fd)> peerOf;
  uid_t ownUid;  // the user a peer must run as

 private:
  fs::path path_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  ino_t ino_ = 0;  // the socket file we made, so stop removes only that one
  dev_t dev_ = 0;
  std::atomic<bool> stopped_{false};
  std::mutex mu_;
};

// The folder for the socket: $XDG_RUNTIME_DIR when set, else a 0700 "run" folder in
// configDir (made when missing, its mode put right when it is ours).
fs::path pipeFolder(const fs::path& configDir);
// The base name of /proc/PID/exe, lower case; for a Wine process, of its argv[0]
// (which names the Windows program). "" when it cannot be read.
std::string processName(pid_t pid);
}  // namespace ov::platform
