// The browser engine stand-in: Debian's headless chromium driven over
// --remote-debugging-pipe. Commands go in on the child's fd 3 and replies and events
// come out on its fd 4, each one JSON text ended by NUL. No debugging port is opened.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
namespace ov::platform {
namespace fs = std::filesystem;

// Reads what the browser writes on its side of the pipe: JSON texts each ended by NUL,
// in pieces of any size. A message longer than maxOne is skipped up to its NUL, so no
// more than that is ever held; one that is not a JSON object, or is neither a reply (an
// integer "id") nor an event (a "method" text), is dropped. Both are counted.
class DevToolsReader {
 public:
  struct Message {
    bool reply = false;  // else an event
    int64_t id = 0;
    bool ok = false;  // a reply without "error"
    std::string result, error;  // result: JSON text of "result" ("{}" when missing)
    std::string session, method, params;  // params: JSON text ("{}" when missing)
  };
  explicit DevToolsReader(size_t maxOne = size_t(16) << 20) : maxOne_(maxOne) {}
  // Takes the next bytes and hands out every message they complete, in order.
  void feed(std::string_view bytes, const std::function<void(Message&)>& out);
  int64_t dropped() const { return dropped_; }

 private:
  void one(std::string_view text, const std::function<void(Message&)>& out);
  std::string buf_;
  size_t maxOne_;
  bool skipping_ = false;  // inside a message that was too long
  int64_t dropped_ = 0;
};

class DevToolsPipe {
 public:
  struct Options {
    std::string binary = "chromium";
    fs::path profile;                    // --user-data-dir (made 0700)
    std::vector<std::string> extraArgs;  // after the fixed switches
    int width = 800, height = 600;       // the headless window
    bool attachPage = true;              // attach to the first page as the default session
    // How long a starting browser may take to answer and make its page: a cold start on a
    // busy PC takes many seconds, each call of it too.
    std::chrono::milliseconds startLimit = std::chrono::seconds(90);
  };
  // The outcome of one call: ok with the "result" object's text, or the error's message.
  struct Reply {
    bool ok = false;
    std::string result;  // JSON text of "result"
    std::string error;
  };
  using Done = std::function<void(const Reply&)>;
  // Every event once a sink is set: the session it came on ("" for the browser's own),
  // its method and its "params" text; after the last message, ("", kExited, "{}").
  // Runs on the reader thread.
  using EventSink = std::function<void(const std::string& session, const std::string& method, const std::string& params)>;
  static constexpr std::string_view kExited = "ov.exited";

  // Starts the browser (argument vector, no shell) and attaches to its page with a
  // flattened session. Throws ov::Error when it cannot start or attach.
  explicit DevToolsPipe(const Options& opt);
  ~DevToolsPipe();  // stops the process by its own pid and reaps it
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // One call on the page session (browser-level when page is false); done runs on the
  // reader thread. A call that cannot be sent, or whose process exits, completes with an
  // error instead of hanging.
  void callAsync(std::string_view method, std::string_view params, Done done, bool page = true);
  // The same, waiting at most timeout for the reply.
  Reply call(std::string_view method, std::string_view params, std::chrono::milliseconds timeout = std::chrono::seconds(10),
             bool page = true);
  // A browser-level call sent again while it is answered with an error (a starting
  // browser refuses some calls until its first window is up), until the time is up or the
  // browser is gone; the last outcome.
  Reply callRetrying(std::string_view method, std::string_view params, std::chrono::steady_clock::time_point until);
  // Waits for an event of that method on the page session; its "params" text.
  bool waitEvent(std::string_view method, std::chrono::milliseconds timeout, std::string* params = nullptr);
  // The same on a given session ("" for the browser's own).
  void callOn(const std::string& session, std::string_view method, std::string_view params, Done done);
  void setEventSink(EventSink sink);
  bool alive();
  // Ends the browser process at once (tests: the browser crashing under a view).
  void killForTests();
  // Messages that were not JSON objects, or too large, and were dropped.
  int64_t dropped() const { return dropped_; }
  int pid() const { return pid_; }
  const std::string& session() const { return session_; }
  // The argument vector the browser is started with (tests check it).
  static std::vector<std::string> argv(const Options& opt);

 private:
  void readLoop();
  void shutdown();
  void failAll(const std::string& why);
  void send(const std::string& text);

  int pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t nextID_ = 1;
  std::map<int64_t, Done> pending_;
  std::vector<std::pair<std::string, std::string>> events_;  // page-session events: method, params
  bool dead_ = false;
  std::atomic<bool> stop_{false};
  std::string session_;
  std::mutex sendMu_;
  EventSink sink_;
  std::atomic<int64_t> dropped_{0};
};
}  // namespace ov::platform
