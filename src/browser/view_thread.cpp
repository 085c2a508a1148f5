/*
 * Turns a view's input commands into DevTools calls on its current page and learns from the page
 * what the input led to. runInput() picks the handler, and the calls go out through cdpWith(),
 * which addresses either the set session or the pipe's default page. Pointer positions are scaled
 * by the page size, which is measured in the background and replaced by an estimate until the
 * answer is in. After a pointer release the page is asked whether a text field has focus, and a
 * yes goes to the source as editing(). Replies come in on another thread, so the measured size is
 * kept under mu_.
 */
#include "browser/view_thread.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "browser/input.h"
#include "browser/options.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
using njson = nlohmann::json;

// Gives a quoted JSON string. Broken UTF-8 is replaced instead of making dump() throw, since page
// and user text may hold anything.
std::string jsonText(std::string_view s) {
  return njson(std::string(s)).dump(-1, ' ', false, njson::error_handler_t::replace);
}

// Follows the focus down through frames as long as their document can be read; at a cross-origin
// frame it stops on the frame element, which is not editable. An input without a type counts as
// text. The field found is kept in window.__ovEdit for the refocus script.
constexpr std::string_view kEditScript =
    "(()=>{let e=document.activeElement;"
    "while(e&&e.tagName==='IFRAME'){let d=null;try{d=e.contentDocument}catch(x){d=null}if(!d)break;e=d.activeElement}"
    "if(!e)return false;let ok=false;"
    "if(e.isContentEditable)ok=true;"
    "else if(e.tagName==='TEXTAREA')ok=!e.readOnly&&!e.disabled;"
    "else if(e.tagName==='INPUT'){const t=(e.getAttribute('type')===null?'text':e.getAttribute('type')).toLowerCase();"
    "ok=!e.readOnly&&!e.disabled&&['text','search','email','url','tel','password','number',''].includes(t)}"
    "if(ok)window.__ovEdit=e;return ok})()";

// Puts the focus back on the field last found, unless it has left the document or still has the
// focus.
constexpr std::string_view kRefocusScript =
    "(()=>{try{const e=window.__ovEdit;if(e&&e.isConnected&&document.activeElement!==e)e.focus()}catch(x){}"
    "return true})()";

// Counts animation frames for two seconds and halves the count: 120 frames are reported as 60 fps.
// The promise resolves only then, so the caller must await it.
constexpr std::string_view kPerfScript =
    "new Promise(res=>{let r='?';try{const c=document.createElement('canvas');"
    "const g=c.getContext('webgl')||c.getContext('experimental-webgl');"
    "if(!g)r='no webgl';else{const x=g.getExtension('WEBGL_debug_renderer_info');"
    "r=x?g.getParameter(x.UNMASKED_RENDERER_WEBGL):'webgl'}}catch(e){r='err'}"
    "let n=0;const t0=performance.now();const f=()=>{n++;if(performance.now()-t0<2000)requestAnimationFrame(f);"
    "else res(r+' | '+Math.round(n/2)+' fps | '+innerWidth+'x'+innerHeight+' @'+devicePixelRatio)};"
    "requestAnimationFrame(f)})";

std::string evalParams(std::string_view script, bool byValue, bool await) {
  std::string p = "{\"expression\":" + jsonText(script);
  if (byValue) p += ",\"returnByValue\":true";
  if (await) p += ",\"awaitPromise\":true";
  return p + "}";
}
}  // namespace

platform::DevToolsPipe::Options fwPipeOptions() {
  platform::DevToolsPipe::Options o;
  o.profile = fwProfileDir();
  o.extraArgs = fwBrowserArgList();
  // Every new window a page asks for reaches the engine, which applies its own rule to it;
  // the browser's pop-up blocker would drop the ones a script opens without making a page.
  o.extraArgs.push_back("--disable-popup-blocking");
  return o;
}

// Without a page the call is dropped and done is never run.
void fwThread::cdpWith(std::string_view method, std::string_view params, platform::DevToolsPipe::Done done) {
  if (!wv_) return;
  if (!session_.empty()) wv_->callOn(session_, method, params, std::move(done));
  else wv_->callAsync(method, params, std::move(done));
}

void fwThread::cdp(std::string_view method, std::string_view params) {
  // The outcome is ignored: a failed input event is not retried.
  cdpWith(method, params, nullptr);
}

// With cssAtSet_ cleared, the next cssSize() measures again even if the placement is unchanged.
void fwThread::forgetCSSSize() {
  std::scoped_lock l(mu_);
  cssAtSet_ = false;
  cssAt_ = {};
  cssW_ = cssH_ = 0;
}

void fwThread::askCSSSize() {
  if (!wv_) return;
  cdpWith("Runtime.evaluate", R"({"expression":"[innerWidth,innerHeight]","returnByValue":true})",
          [this](const platform::DevToolsPipe::Reply& r) {
            if (!r.ok) return;
            fwSize s = fwParseSize(r.result);
            if (!s.ok) return;
            std::scoped_lock l(mu_);
            cssW_ = s.w;
            cssH_ = s.h;
          });
}

// Never waits for the page. Until a size measured for this placement is known it returns the
// window's client size in CSS pixels: 1200 wide at 144 dpi is 1200 / 1.5 = 800.
std::pair<double, double> fwThread::cssSize() {
  bool ask = false;
  {
    std::scoped_lock l(mu_);
    if (cssW_ > 0 && cssH_ > 0 && cssAtSet_ && cssAt_ == place.R) return {cssW_, cssH_};
    // Noting the placement before the answer is in keeps it to one question per placement, however
    // many pointer events follow.
    if (!cssAtSet_ || !(cssAt_ == place.R)) {
      cssAt_ = place.R;
      cssAtSet_ = true;
      cssW_ = cssH_ = 0;
      ask = true;
    }
  }
  // Sent after mu_ is released, because the reply handler takes the same mutex.
  if (ask) askCSSSize();
  const double scale = double(win_ ? win_->dpi() : 96) / 96.0;
  auto c = win_ ? win_->clientSize() : platform::ScreenRect{};
  return {c.W / scale, c.H / scale};
}

void fwThread::mouse(const fwCmd& c) {
  if (!placed || !place.Show) return;
  auto [w, h] = cssSize();
  if (w < 1 || h < 1) return;
  for (const auto& p : fwMouseParams(c, w, h)) cdp("Input.dispatchMouseEvent", p);
  // A release may have put the focus in a text field. The check is sent after the mouse event, so
  // the page gets them in that order.
  if (c.Kind == "up") checkEditing();
}

void fwThread::checkEditing() {
  if (!wv_) return;
  cdpWith("Runtime.evaluate", evalParams(kEditScript, true, false), [this](const platform::DevToolsPipe::Reply& r) {
    if (r.ok && r.result.find("\"value\":true") != std::string::npos && src_) src_->editing();
  });
}

// The refocus has to go first, or the text would land wherever the focus has moved to since the
// field was found.
void fwThread::typeText(const std::string& text, bool enter) {
  cdp("Runtime.evaluate", evalParams(kRefocusScript, false, false));
  if (!text.empty()) cdp("Input.insertText", "{\"text\":" + jsonText(text) + "}");
  if (enter) {
    static const std::string down =
        R"({"type":"rawKeyDown","key":"Enter","code":"Enter","windowsVirtualKeyCode":13,"nativeVirtualKeyCode":13})";
    static const std::string chr =
        R"({"type":"char","key":"Enter","code":"Enter","text":"\r","unmodifiedText":"\r","windowsVirtualKeyCode":13})";
    static const std::string up =
        R"({"type":"keyUp","key":"Enter","code":"Enter","windowsVirtualKeyCode":13,"nativeVirtualKeyCode":13})";
    // Enter takes three events: the char event between down and up carries the "\r" that the raw
    // key down lacks.
    cdp("Input.dispatchKeyEvent", down);
    cdp("Input.dispatchKeyEvent", chr);
    cdp("Input.dispatchKeyEvent", up);
  }
}

// Finds a release by comparing the polled button with the last tick. The check waits 150 ms to let
// the page move its focus: a release seen at 16 ms is checked on the first tick from 166 ms on. A
// zero time means no check is due, and hiding the view cancels a pending one.
void fwThread::pointerTick(Clock::time_point now) {
  if (!placed || !place.Show || !wv_) {
    ptrDown_ = false;
    editCheckAt_ = {};
    return;
  }
  const bool pressed = win_ && win_->leftButtonDown();
  if (pressed) {
    ptrDown_ = true;
  } else if (ptrDown_) {
    ptrDown_ = false;
    editCheckAt_ = now + std::chrono::milliseconds(150);
  }
  if (editCheckAt_ != Clock::time_point{} && now >= editCheckAt_) {
    editCheckAt_ = {};
    checkEditing();
  }
}

void fwThread::applySurface(const std::string& surface) {
  if (surface.empty() || surface == surface_ || !wv_) return;
  const bool before = !surface_.empty();
  surface_ = surface;
  // Asked once and kept, because going back from "phone" needs the browser's own user agent. If
  // the call fails, the text stays empty, no override is sent and the next change of surface asks
  // again.
  if (defaultUA_.empty()) {
    auto v = wv_->call("Browser.getVersion", "{}", std::chrono::seconds(2), false);
    njson j = njson::parse(v.ok ? v.result : "", nullptr, false);
    if (j.is_object()) defaultUA_ = j.value("userAgent", "");
  }
  const std::string ua = surface == "phone" ? std::string(kPhoneUA) : defaultUA_;
  if (!ua.empty()) cdp("Emulation.setUserAgentOverride", "{\"userAgent\":" + jsonText(ua) + "}");
  // The new user agent reaches the server only with a new request, so a page loaded under an
  // earlier surface is reloaded. The first surface needs no reload.
  if (before) cdp("Page.reload", "{}");
}

void fwThread::perfCheck() {
  if (perfChecked_ || !wv_) return;
  // Set before the answer is in, so the measurement runs once per record even if it fails.
  perfChecked_ = true;
  cdpWith("Runtime.evaluate", evalParams(kPerfScript, true, true), [](const platform::DevToolsPipe::Reply& r) {
    if (!r.ok) return;
    njson j = njson::parse(r.result, nullptr, false);
    std::string text;
    if (j.is_object() && j.contains("result") && j["result"].is_object() && j["result"].contains("value")) {
      const auto& v = j["result"]["value"];
      text = v.is_string() ? v.get<std::string>() : v.dump();
    } else {
      text = r.result;
    }
    text = clip(text, 300);
    shell::logf("browser: page drawing: {}", oneLine(text));
  });
}

void fwThread::runInput(const fwCmd& c) {
  if (c.Op == "mouse") mouse(c);
  else if (c.Op == "type") typeText(c.URL, c.Mute);
  else if (c.Op == "key")
    for (const auto& e : fwKeyEvents(c.URL)) cdp("Input.dispatchKeyEvent", e);
}

fwFacts fwThread::facts(const fwDesire& d, const platform::ViewWindow& win, bool ready, bool failed) {
  fwFacts f;
  f.on = d.On;
  f.open = d.Want.open;
  f.cover = d.Want.cover;
  f.rect = d.Want.rect;
  f.cut = d.Want.cut;
  f.ready = ready;
  f.failed = failed;
  // The game window is looked up only while the view is wanted; otherwise found stays false and
  // the client area empty.
  if (f.on && f.open) {
    auto g = win.game();
    f.found = g.found;
    f.minimized = g.minimized;
    f.focus = g.focus;
    // Fullscreen counts only while the game itself has the focus (1). With the focus on the view's
    // own window (2) it does not.
    f.fullscreen = g.focus == 1 && g.fullscreen;
    f.client = {g.client.X, g.client.Y, g.client.W, g.client.H, 0};
  }
  return f;
}
}  // namespace ov::browser
