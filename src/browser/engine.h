// A browser engine as the state and the input code see it: a queue of commands and a
// wake-up. The window engine proper comes later; until then the queue-only stand-in
// below keeps what it is told so that the engine (and tests) can take it.
#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
namespace ov::bridge { struct Request; }
namespace ov::browser {
struct fwSite;
class fwView;

// One command of an engine's queue.
struct fwCmd {
  std::string Op, URL;
  int Vol = 0;
  bool Mute = false;
  std::string Kind;
  double X = 0, Y = 0, DY = 0;
  bool Held = false, Page = false;
  bool operator==(const fwCmd&) const = default;
};

class fwSrc;

class fwEngine {
 public:
  virtual ~fwEngine() = default;
  virtual bool alive() = 0;
  // Queues one command (dropped while 32 wait) and wakes the window thread; never blocks on it.
  virtual void cmd(const fwCmd& c) = 0;
  // Starts the window thread when it is not running and makes it re-read its source.
  virtual void wake() = 0;
};

inline constexpr size_t kEngineQueueCap = 32;

// One browser view's engine: a queue of commands and a thread of its own that runs the
// view (one page target of the shared browser process) with a 100 ms tick, a 16 ms
// pointer timer and posted messages. The thread starts on wake (or a "go"/"reload") and
// ends when the view is freed; the next wake starts a new one.
class fwWinEngine : public fwEngine, public std::enable_shared_from_this<fwWinEngine> {
 public:
  fwWinEngine(fwSrc* src, bool tv) : src_(src), tv_(tv) {}
  bool alive() override;
  void cmd(const fwCmd& c) override;
  void wake() override;
  // Starts the thread when none runs.
  void ensure();
  // Posts the wake message (release first with 1); nothing while no thread runs.
  void post(int wparam = 0);
  // Asks the thread to free the view and end.
  void postFree();
  // Runs fn on the engine thread (dropped when no thread runs).
  void postCall(std::function<void()> fn);
  // Runs fn on the engine thread with its view (benchmarks; dropped when no thread runs).
  void postView(std::function<void(fwView&)> fn);
  // The waiting commands, oldest first, taken out of the queue.
  std::vector<fwCmd> takeCmds();
  bool running();
  // The thread's window id while it runs with a shown view (0 otherwise).
  uint64_t shownWindow();
  // Waits until no thread runs (tests); false at the time limit.
  bool waitStopped(std::chrono::milliseconds limit);
  fwSrc* src() const { return src_; }
  bool tv() const { return tv_; }

  struct Msg {
    int kind = 0;  // 1 wake, 2 free, 3 call, 4 call with the view
    int wparam = 0;
    std::function<void()> fn;
    std::function<void(fwView&)> viewFn;
  };

 private:
  friend class fwView;
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<fwCmd> queue_;
  std::deque<Msg> msgs_;
  bool running_ = false;
  bool hasWindow_ = false;
  uint64_t shown_ = 0;
  int64_t gen_ = 0;  // the engine thread's view generation (engine thread only)
  fwSrc* src_;
  bool tv_;
};

// The main browser's window while its view is shown (a TV lies directly behind it), or 0.
uint64_t fwMainShownWindow();

// Makes a view's engine (the main browser's: tv false). Tests replace it with a recorder;
// an empty function restores the stand-in.
using EngineMaker = std::function<std::shared_ptr<fwEngine>(fwSrc* src, bool tv)>;
void setEngineMaker(EngineMaker m);
std::shared_ptr<fwEngine> makeEngine(fwSrc* src, bool tv);

// The TV home page's event addresses: https://<kTVEventHost>/ev?k=<kind>&v=<value>.
inline constexpr std::string_view kTVEventHost = "home.ovtv.invalid";
struct fwTVEv {
  std::string kind, value;
  bool ok = false;
};
fwTVEv fwTVEvent(std::string_view address);

struct fwTVHomeOpts {
  std::string Accent = "#2D8CFF", Name, Player;
  std::vector<std::string> Recent, SC;
  std::string Page = "home";
  int Sleep = 0;
  bool Big = false, Parental = false, Muted = false;
  int Vol = -1;  // -1: not given
  std::string Focus;
  bool operator==(const fwTVHomeOpts&) const = default;
};
fwTVHomeOpts fwTVHomeOptsFrom(const bridge::Request& req);
// The TV home page: one document with its style and script inline. Only apps without a
// hiding reason and with an address appear; every choice is an event address.
std::string fwTVHomeHTML(const std::vector<fwSite>& sites, const fwTVHomeOpts& opts);
// The outline icon of an app or card (inline SVG), chosen by a keyword in the name.
std::string fwTVGlyph(std::string_view name);
// HTML escaping of & ' < > " as the TV home page and its Live TV rows use it.
std::string fwHTMLEscape(std::string_view s);

// The 16-byte Windows GUID of a GUID text (braces and dashes optional); zero when malformed.
std::array<uint8_t, 16> fwGUID(std::string_view text);
}  // namespace ov::browser
