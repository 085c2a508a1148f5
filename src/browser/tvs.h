// The in-game TVs: up to four TV slots, each with its own wanted state, volume, page and
// view. One TV lock guards the table, every slot and the TV change counter; it is taken
// with no other lock held.
#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include "browser/state.h"
namespace ov::browser {
inline constexpr size_t kMaxTVs = 4;

struct fwTVSlot : fwSrc {
  std::string key, game;
  fwWant want;
  fwVol vol;
  bool duck = false;
  std::string status, err;
  bool shown = false;
  std::string why, url, title;
  bool loading = false, back = false, fwd = false;
  std::string closedBy;
  int64_t closedSeq = 0, editSeq = 0, placeSeq = 0;
  std::shared_ptr<fwEngine> eng;
  Clock::time_point used{};
  std::string ev;
  int64_t evSeq = 0;
  std::string home;

  fwDesire desired() override;
  void editing() override;
  void esc() override;
  void gameGone(const std::string& game) override;
  void setPage(const std::string& url, const std::string& title, bool loading, bool back, bool fwd) override;
  void setShown(bool shown, const std::string& why, fwRect placed, fwRect cut) override;
  void setStatus(const std::string& status, const std::string& err) override;
  std::string startURL() override;
  void visited(const std::string& url, const std::string& title) override;
  // The engine cancelled a navigation to the home page's event address u.
  void homeEvent(const std::string& u);
};

struct fwTVTable {
  std::mutex mu;
  std::condition_variable cond;
  std::map<std::string, std::shared_ptr<fwTVSlot>> slots;
  int64_t seq = 0;
  void signal() {
    ++seq;
    cond.notify_all();
  }
};
fwTVTable& fwTVs();

// Makes a TV's view; by default a window engine marked as a TV view.
using TVEngineMaker = std::function<std::shared_ptr<fwEngine>(fwTVSlot& slot)>;
void setTVEngineMakerForTests(TVEngineMaker m);
std::shared_ptr<fwEngine> fwNewTVEngine(fwTVSlot& slot);

// Throws ov::Error "bad tv", "no such tv" or "4 TVs at most at once".
std::shared_ptr<fwTVSlot> fwTVSlotFor(const std::string& key, const std::string& game, bool create);
std::shared_ptr<fwEngine> fwTVEngine(fwTVSlot& s);
// The state fields of a TV reply (takes the TV lock).
void fwTVFields(const fwTVSlot* s, const std::string& key, const std::function<void(std::string, std::string)>& add);
bool fwTVBusy();
void fwTVNewGame();
void fwTVResetForTests();
}  // namespace ov::browser
