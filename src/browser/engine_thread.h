// The record of one engine thread: its window, its view (a page target of the shared
// browser process) and pop-up, the placement of the last tick and the state of the page
// checks. Touched only on the engine's own thread; browser replies and events reach it
// as calls posted to that thread.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <nlohmann/json_fwd.hpp>
#include "browser/engine.h"
#include "browser/host.h"
#include "browser/placement.h"
#include "browser/view_thread.h"
#include "platform/devtools_pipe.h"
#include "platform/view_window.h"
namespace ov::platform { class DesktopWindows; }
namespace ov::browser {
class fwView;

struct fwGameWin {
  uint64_t window = 0;
  int pid = 0;
};
// The game's main window: visible, unowned, not a tool window, of one of the game's image
// names, the largest client area (a minimised window counts 1); the first on a tie.
fwGameWin fwFindGame(const std::string& game);

// Test hooks of the engine threads (empty: none).
struct fwEngineHooks {};
void setEngineHooksForTests(fwEngineHooks h);
fwEngineHooks engineHooks();

class fwView {
 public:
  explicit fwView(fwWinEngine* e);
  ~fwView();
  void loop();
  void releaseBrowser();
  void tick();
  static double zoomFor(bool tv, const std::string& surface, int widthPx, int dpi);

 private:
  struct Open {
    std::string session, url;
    bool sized = false, gesture = false;
  };
  struct Kid {
    std::string session, target, parent;
  };

  void handle(fwWinEngine::Msg& m);
  bool pointerOn() const;
  platform::DevToolsPipe* pipe() const;
  std::string curSession() const;
  void call(const std::string& session, std::string_view method, const std::string& params,
            std::function<void(const platform::DevToolsPipe::Reply&)> done);
  void callUntil(const std::string& session, const std::string& method, const std::string& params,
                 std::function<void(const platform::DevToolsPipe::Reply&)> done, Clock::time_point until);
  void runTimers(Clock::time_point now);
  fwSink sinkOf(bool popup);
  void startBrowser();
  void setup(const std::string& session, bool popup, std::function<void(bool)> done);
  void onReady();
  void closeMain();
  void onEvent(bool popup, const std::string& session, const std::string& method, const std::string& params);
  void requestPaused(const std::string& session, bool popup, const nlohmann::json& p);
  void updateNav(bool loading);
  void completed(bool popup, const std::string& session);
  void pairOpens();
  void openPopup(const Kid& k);
  void closePopup();
  void navigate(const std::string& session, const std::string& url);
  void runCmds();
  // url "\x01" ends any wait.
  void navDone(const std::string& session, const std::string& url);
  void waitNav(const std::string& session, const std::string& url);
  void confirmNav(const std::string& session, int gen, int tries);
  void pump();
  void runOne(const fwCmd& c);
  static std::string volKey(int level, bool mute);
  void addVolScript(const std::string& session, bool popup, int level, bool mute,
                    std::function<void(const platform::DevToolsPipe::Reply&)> after);
  void setVolume(int level, bool mute);
  void script(const std::string& text);
  void askPlaying(Clock::time_point now);
  void maybeProbe(const std::string& url);
  platform::DesktopWindows& desk();
  uint64_t gameWindow(const std::string& game);
  void metrics(const std::string& session);
  void applyZoom();
  void setRegion(const fwPlace& p);
  bool gameInFront();
  void logZ();
  void apply(const fwPlace& p, Clock::time_point now);

  fwWinEngine* e_;
  fwSrc* src_;
  platform::ViewWindow win_;
  fwThread in_;  // input, the text-field check, the surface and the drawing check
  bool quit_ = false;
  fwPageRef main_;
  std::multimap<Clock::time_point, std::function<void()>> timers_;  // calls sent again later
  std::string popup_, popupTarget_;
  bool popupClosing_ = false;
  std::deque<Open> opens_;
  std::deque<Kid> kids_;
  bool creating_ = false, failed_ = false;
  std::string pending_, homeHTML_, version_, surface_, mainFrame_;
  // Sessions whose page is one of its own, not the blank page a view starts on; sessions
  // showing the browser's error page of a failed navigation.
  std::set<std::string> ownPage_, failedPage_;
  std::deque<fwCmd> ops_;
  bool waiting_ = false;
  int waitGen_ = 0;
  std::string waitSession_, waitURL_;
  Clock::time_point waitUntil_{};
  fwPlace place_;
  bool placed_ = false, focusShown_ = false, loggedShow_ = false;
  double zoom_ = 0;
  Clock::time_point lastWant_{}, noGameSince_{}, zCheckAt_{}, raisedAt_{}, playAsked_{};
  int zChecks_ = 0;
  bool playing_ = false, playAsking_ = false, probing_ = false;
  std::string scriptID_, volSent_;
  uint64_t gameWin_ = 0;
  int gamePID_ = 0;
  std::string gameFor_;
};
}  // namespace ov::browser
