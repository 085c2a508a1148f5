/*
 * Presents processes as windows, using the pid as the window id, so window() and imageOf() work on
 * the same number. A successful window() call stores the id that foreground() later returns.
 * desktopWindows() hands out the test double while one is set, otherwise a single shared
 * ProcessDesktop.
 */
#include "platform/desktop_windows.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/platform.h"
namespace ov::platform {
namespace {
// Changes ASCII letters only, whatever the locale.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

class ProcessDesktop : public DesktopWindows {
 public:
  std::vector<DesktopWindow> windows() override {
    std::vector<DesktopWindow> out;
    try {
      for (const auto& p : processList()) out.push_back(of(p.pid));
    } catch (...) {
    }
    return out;
  }
  std::optional<DesktopWindow> window(uint64_t id) override {
    // A process that has gone, or whose command line is empty, gives no window and leaves front_
    // unchanged.
    if (id == 0 || imageOf(int(id)).empty()) return std::nullopt;
    front_ = id;
    return of(int(id));
  }
  std::string imageOf(int pid) override {
    std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    if (!f) return "";
    std::string cmd((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Arguments in cmdline are separated by NUL, so this takes the first one.
    return imageNameOf(cmd.substr(0, cmd.find('\0')));
  }
  uint64_t foreground() override { return front_; }
  void setForeground(uint64_t) override {}
  bool exclusiveFullscreen() override { return false; }

 private:
  static DesktopWindow of(int pid) {
    DesktopWindow w;
    w.id = uint64_t(pid);
    w.pid = pid;
    w.client = {0, 0, 1920, 1080};
    return w;
  }
  std::atomic<uint64_t> front_{0};
};

std::atomic<DesktopWindows*> testDesktop{nullptr};
}  // namespace

std::string imageNameOf(std::string_view argv0) {
  size_t cut = argv0.find_last_of("/\\");
  // "C:\Games\Foo.EXE" gives "foo.exe"; a name without a separator is only lower-cased.
  return lower(std::string(cut == std::string_view::npos ? argv0 : argv0.substr(cut + 1)));
}

DesktopWindows& desktopWindows() {
  if (auto* t = testDesktop.load()) return *t;
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static auto* d = new ProcessDesktop;
  return *d;
}

void setDesktopWindowsForTests(DesktopWindows* d) { testDesktop = d; }
}  // namespace ov::platform
