// The main in-game browser's state: the wanted state per game, what the engine reports,
// the tabs, the store file (bookmarks, history, own apps, volumes, DRM facts), and the
// source interface through which an engine reads and reports.
//
// Lock order: the main browser lock (fwMain().mu) before the State lock; the TV lock is
// taken with no other lock held; an engine's own lock is never taken while the main
// browser lock or the TV lock is held (commands and wake-ups are sent after release).
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "browser/engine.h"
#include "browser/sites.h"
namespace ov::browser {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct fwRectF {
  double X = 0, Y = 0, W = 0, H = 0, R = 0;
  bool operator==(const fwRectF&) const = default;
};
struct fwRect {
  int X = 0, Y = 0, W = 0, H = 0, R = 0;
  bool operator==(const fwRect&) const = default;
};

struct fwWant {
  bool open = false, cover = false;
  fwRectF rect;
  std::string surface;
  bool ptr = false;
  fwRectF cut;
  std::string app;
  Clock::time_point at{};
  bool desktop = false;
  bool operator==(const fwWant&) const = default;
};

struct fwVol {
  int Level = 80;
  bool Mute = false, Duck = true;
  bool operator==(const fwVol&) const = default;
};

struct fwDesire {
  std::string Game;
  fwWant Want;
  fwVol Vol;
  bool Duck = false, On = false;
};

struct fwPage {
  std::string URL, Title;
  int64_t T = 0;
  bool operator==(const fwPage&) const = default;
};

struct fwStoreData {
  std::vector<fwPage> Marks, History;
  std::vector<fwSite> Custom;
  std::map<std::string, fwVol> Vol;
  fwDRM DRM;
};

// What an engine calls on the state that feeds it.
class fwSrc {
 public:
  virtual ~fwSrc() = default;
  virtual fwDesire desired() = 0;
  virtual void editing() = 0;
  virtual void esc() = 0;
  virtual void gameGone(const std::string& game) = 0;
  virtual void setPage(const std::string& url, const std::string& title, bool loading, bool back, bool fwd) = 0;
  virtual void setShown(bool shown, const std::string& why, fwRect placed, fwRect cut) = 0;
  virtual void setStatus(const std::string& status, const std::string& err) = 0;
  virtual std::string startURL() = 0;
  virtual void visited(const std::string& url, const std::string& title) = 0;
};

struct fwMainState {
  std::mutex mu;
  std::condition_variable cond;
  int64_t seq = 0;
  std::map<std::string, fwWant> wants;
  std::string game;
  bool duck = false;
  std::string status, err;
  bool shown = false;
  std::string why;
  std::string url, title;
  bool loading = false, back = false, fwd = false;
  std::string closedBy;
  int64_t closedSeq = 0, editSeq = 0;
  std::optional<std::map<std::string, int64_t>> pseqs;
  std::vector<fwPage> tabs;
  int tab = 0;
  fwStoreData store;
  bool loaded = false;
  bool storeBad = false;  // the file did not decode: set it aside before the first save
  std::shared_ptr<fwEngine> eng;
  int notes = 0;  // note lines logged this run

  // Raise seq and wake every waiting long poll (mu held).
  void change() {
    ++seq;
    cond.notify_all();
  }
};

fwMainState& fwMain();
fwSrc& fwMainSrc();

fs::path fwStorePath();
fs::path fwProfileDir();  // made 0700 when missing

// With fwMain().mu held.
void fwLoad();
void fwSave();
// The store record as the file holds it, and back (strict: false when it is not a store).
std::string fwEncodeStore(const fwStoreData& s);
bool fwDecodeStore(std::string_view text, fwStoreData& out);

fwDesire fwDesired();
bool fwVornOff();
void fwSetStatus(const std::string& status, const std::string& message);
void fwSetShown(bool shown, const std::string& why, fwRect placed, fwRect cut);
void fwSetPage(const std::string& url, const std::string& title, bool loading, bool back, bool fwd);
void fwVisited(const std::string& url, const std::string& title);
void fwEsc();
void fwEditing();
void fwGameGone(const std::string& game);
void fwSetDRM(bool checked, const std::string& runtime, bool widevine, bool playready);
fwDRM fwGetDRM();
std::vector<fwSite> fwCustomList();
std::shared_ptr<fwEngine> fwStartEngine();
void fwEngCmd(std::shared_ptr<fwEngine> eng, const fwCmd& c);
std::string fwVolCall(int level, bool mute);
struct fwProbe {
  bool widevine = false, playready = false, ok = false;
};
fwProbe fwParseProbe(std::string_view reply);
// The level an engine applies: clamped to 0..100, a quarter when ducking is allowed and asked.
int fwAppliedLevel(const fwVol& v, bool duck);

// The clock of wanted-state times (tests replace it; empty restores steady_clock).
void setClockForTests(std::function<Clock::time_point()> now);
Clock::time_point fwNow();
// Unix seconds of the wall clock (page times).
int64_t fwUnixNow();

// A fresh main state (tests): everything zero, the store not yet read.
void fwResetForTests();
}  // namespace ov::browser
