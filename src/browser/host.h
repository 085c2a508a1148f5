// The one browser process that every in-game browser view runs in: a profile folder can be
// opened by one process only, so all engines share it. Each engine owns page targets
// attached in flat mode; the pipe's reader thread hands each event to the engine whose
// session (or target) it concerns. The process starts with the first page and stops when
// the last page is closed.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include "platform/devtools_pipe.h"
namespace ov::browser {

// An event for one engine: the session it concerns, method and "params" text; the
// method is platform::DevToolsPipe::kExited when the browser process ended.
using fwSink = std::function<void(const std::string& session, const std::string& method, const std::string& params)>;

struct fwPageRef {
  std::shared_ptr<platform::DevToolsPipe> pipe;
  std::string target, session;
  bool ok() const { return pipe && !session.empty(); }
};

class fwBrowserHost {
 public:
  static fwBrowserHost& get();
  // The chromium to start: a name looked up on PATH or a path; tests point it elsewhere.
  void setBinaryForTests(std::string binary);
  // True when the browser binary can be found.
  bool haveRuntime();
  // A new blank page target attached for the sink. Starts the browser when none runs.
  // Throws ov::Error; "no runtime" when there is no browser binary.
  fwPageRef open(fwSink sink);
  // Events of another session (a pop-up attached under a page) go to the sink too.
  void bind(const std::string& session, const std::string& target, fwSink sink);
  void unbind(const std::string& session, const std::string& target);
  // Closes the page target; the browser stops with its last page.
  void close(const fwPageRef& page);
  std::string version();
  // Kills the running browser process (tests).
  void killForTests();
  int pages();
  std::shared_ptr<platform::DevToolsPipe> pipeForTests();

 private:
  void dispatch(const std::string& session, const std::string& method, const std::string& params);
  std::shared_ptr<platform::DevToolsPipe> running();

  std::mutex mu_;
  std::mutex startMu_;  // taken before mu_
  std::string binary_ = "chromium";
  std::shared_ptr<platform::DevToolsPipe> pipe_;
  std::string version_;
  std::string bySessionOf(const std::string& target);
  std::map<std::string, fwSink> bySession_, byTarget_;
  std::map<std::string, std::string> sessionOf_;  // target -> our session on it
  int pages_ = 0;
};

// The address lies under one of the fourteen filters that keep pages off this PC's own
// services ("http://localhost*", "https://127.*", ...).
bool fwLocalFilter(std::string_view address);
// Whether a frame may load the address.
bool fwFrameAllowed(std::string_view address);
}  // namespace ov::browser
