// The backend switch and the small helpers every backend shares.
#include "platform/platform.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "base/error.h"
#include "platform/desktop_linux.h"
#include "platform/linux_backend.h"
namespace ov::platform {
namespace {
// Never destroyed: threads still running at exit may reach it. A test aid: the process
// list comes from the folder OV_TEST_PROCESSES names (laid out like /proc), so programs
// of tests running side by side never see each other's stand-in games.
LinuxBackend& realBackend() {
  static LinuxBackend* real = [] {
    const char* own = std::getenv("OV_TEST_PROCESSES");
    return new LinuxBackend(own && *own ? fs::path(own) : fs::path("/proc"));
  }();
  return *real;
}
std::atomic<Backend*> current{nullptr};

// A double-quoted, printable form of a target for an error text; long ones cut
// at a character boundary so the message stays readable.
std::string shownTarget(const std::string& t) {
  constexpr size_t kMax = 80;
  std::string out = "\"";
  size_t shown = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if ((c & 0xC0) != 0x80 && shown++ == kMax) {
      out += "…";
      break;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}
}  // namespace

// The sealed text is "<context length>:" + context + plain, so neither part can be
// shifted into the other.
// This machine's forms; a test double may keep them (they only touch the folders
// the double names) or record instead.
uint64_t Backend::diskFree(const fs::path& path) { return freeBytes(path); }
void Backend::recycle(const std::vector<fs::path>& paths) { trashPaths(paths, knownFolder(Folder::Data)); }
bool Backend::trayNote(const std::string& title, const std::string& text) { return notifySend(title, text); }

std::string Backend::protectFor(std::string_view context, std::string_view plain) {
  std::string inner = std::to_string(context.size()) + ":";
  inner.append(context);
  inner.append(plain);
  std::string out = protect(inner);
  std::fill(inner.begin(), inner.end(), '\0');
  return out;
}

std::string loginName() {
  if (const char* u = std::getenv("USER"); u && *u) return u;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "";
}

bool Backend::askYesNo(const std::string&, const std::string&) { return false; }
void Backend::inform(const std::string&, const std::string&) {}

std::string Backend::unprotectFor(std::string_view context, std::string_view sealed) {
  std::string inner = unprotect(sealed);
  std::string head = std::to_string(context.size()) + ":";
  bool ok = inner.size() >= head.size() + context.size() && inner.compare(0, head.size(), head) == 0 &&
            inner.compare(head.size(), context.size(), context) == 0;
  if (!ok) {
    std::fill(inner.begin(), inner.end(), '\0');
    throw Error("can't unseal the secret");
  }
  std::string plain = inner.substr(head.size() + context.size());
  std::fill(inner.begin(), inner.end(), '\0');
  return plain;
}

Backend& backend() {
  Backend* b = current.load(std::memory_order_acquire);
  return b ? *b : realBackend();
}

void setBackend(Backend* b) { current.store(b, std::memory_order_release); }

void setSecretFolder(const fs::path& dir) { realBackend().setSecretFolder(dir); }

std::string imageBaseName(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

void checkOpenTarget(const std::string& target) {
  // A leading '-' would reach the opener as an option; NUL would cut the argument
  // short, and line breaks have no place in an address or a file name we open.
  if (target.empty() || target.front() == '-' ||
      target.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos)
    throw Error("refusing to open " + shownTarget(target));
}
}  // namespace ov::platform
