// What a view's window thread runs for input and page facts: pointer, key and text input
// as DevTools calls, the focused-text-field check, the per-surface user agent, the page
// size used for pointer positions and a one-time drawing note. The engine owns one record
// per view and calls these on its own thread; DevTools replies arrive on the pipe's reader
// thread and touch only the fields guarded by mu.
#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include "browser/engine.h"
#include "browser/placement.h"
#include "browser/state.h"
#include "platform/devtools_pipe.h"
#include "platform/view_window.h"
namespace ov::browser {

// How the engine stand-in starts its browser: the profile folder and the environment
// options' argument text after the fixed switches.
platform::DevToolsPipe::Options fwPipeOptions();

class fwThread {
 public:
  fwThread(fwSrc* src, platform::DevToolsPipe* page, platform::ViewWindow* win) : src_(src), wv_(page), win_(win) {}

  // The view's placement as the engine last applied it.
  bool placed = false;
  fwPlace place;
  bool ptrOn = false;

  // The page that input and checks go to (the pop-up while one is open); empty session:
  // the pipe's default page.
  void setView(platform::DevToolsPipe* page, std::string session) {
    wv_ = page;
    session_ = std::move(session);
  }
  void cdpWith(std::string_view method, std::string_view params, platform::DevToolsPipe::Done done);
  void cdp(std::string_view method, std::string_view params);
  void mouse(const fwCmd& c);
  void typeText(const std::string& text, bool enter);
  void checkEditing();
  void pointerTick(Clock::time_point now);
  void applySurface(const std::string& surface);
  void perfCheck();
  void askCSSSize();
  std::pair<double, double> cssSize();
  // The command runner's input commands ("mouse", "type", "key").
  void runInput(const fwCmd& c);
  // The engine forgets the measured page size after a zoom change or a navigation.
  void forgetCSSSize();

  // Placement input of one tick from the source's wish and the window facts.
  static fwFacts facts(const fwDesire& d, const platform::ViewWindow& win, bool ready, bool failed);

 private:
  fwSrc* src_;
  platform::DevToolsPipe* wv_;  // the current page's browser
  std::string session_;
  platform::ViewWindow* win_;
  std::mutex mu_;               // guards cssW_, cssH_ (written by the size handler)
  double cssW_ = 0, cssH_ = 0;
  fwRect cssAt_;
  bool cssAtSet_ = false;
  bool ptrDown_ = false;
  Clock::time_point editCheckAt_{};
  std::string surface_, defaultUA_;
  bool perfChecked_ = false;
};
}  // namespace ov::browser
