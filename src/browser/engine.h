// A browser engine as the state and the input code see it: a queue of commands and a
// wake-up. The window engine proper comes later; until then the queue-only stand-in
// below keeps what it is told so that the engine (and tests) can take it.
#pragma once
#include <array>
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

// The queue-only stand-in of the window engine: commands wait in its queue; "go",
// "reload" and a wake-up mark it running (the window thread would start then).
class fwWinEngine : public fwEngine {
 public:
  fwWinEngine(fwSrc* src, bool tv) : src_(src), tv_(tv) {}
  bool alive() override;
  void cmd(const fwCmd& c) override;
  void wake() override;
  // The waiting commands, oldest first, taken out of the queue.
  std::vector<fwCmd> takeCmds();
  bool running();
  int wakes();
  fwSrc* src() const { return src_; }
  bool tv() const { return tv_; }

 private:
  std::mutex mu_;
  std::deque<fwCmd> queue_;
  bool running_ = false;
  int wakes_ = 0;
  fwSrc* src_;
  bool tv_;
};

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
// The TV home page (a plain page of the tiles until the full home page lands).
std::string fwTVHomeHTML(const std::vector<fwSite>& sites, const fwTVHomeOpts& opts);

// The 16-byte Windows GUID of a GUID text (braces and dashes optional); zero when malformed.
std::array<uint8_t, 16> fwGUID(std::string_view text);
}  // namespace ov::browser
