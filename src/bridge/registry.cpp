#include "bridge/game_folder.h"
#include "bridge/registry.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <cerrno>
#include <memory>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "platform/platform.h"
#include "shell/state.h"

namespace ov::bridge {
namespace {
std::mutex regMu;
fs::path regFile;

const char* rootName(RegRoot r) { return r == RegRoot::CurrentUser ? "HKCU" : "HKLM"; }

// The store as last read, good while its file keeps the same identity, size and times.
// A file changed in the last two seconds is read again on every call: a rewrite within
// the file system's time step would leave its times as they were. Changed means the
// later of its two times: a writer can set the modification time back, never the
// change time.
struct KeptStore {
  fs::path file;
  struct stat st {};
  std::shared_ptr<const json> store;
};
KeptStore kept;  // under regMu
uint64_t storeReads = 0;
bool unreadableSaid = false;  // under regMu: logged since the store last read whole
std::function<std::chrono::system_clock::time_point()> regClock;  // under regMu; none: the system's
constexpr int64_t kSettledNs = 2'000'000'000;
// A key store is a few kilobytes; anything past this is no store of ours.
constexpr size_t kStoreCap = 4u << 20;

int64_t ns(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && ns(a.st_mtim) == ns(b.st_mtim) &&
         ns(a.st_ctim) == ns(b.st_ctim);
}

int64_t nowNs() {
  {
    std::scoped_lock l(regMu);
    if (regClock)
      return std::chrono::duration_cast<std::chrono::nanoseconds>(regClock().time_since_epoch()).count();
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return ns(now);
}

const std::shared_ptr<const json>& emptyStore() {
  static const auto empty = std::make_shared<const json>(json::object());
  return empty;
}

const char* whyUnreadable(ReadOutcome o) {
  switch (o) {
    case ReadOutcome::notRegular: return "not a plain file (a link, a pipe or a device)";
    case ReadOutcome::tooLarge: return "larger than a key store can be";
    default: return "it can't be opened or read";
  }
}

std::shared_ptr<const json> loadStore() {
  const fs::path file = registryFile();
  struct stat st {};
  const bool statted = ::lstat(file.c_str(), &st) == 0;
  if (!statted && errno == ENOENT) return emptyStore();
  {
    std::scoped_lock l(regMu);
    if (statted && kept.store && kept.file == file && sameFile(kept.st, st)) return kept.store;
    ++storeReads;
  }
  // Only a plain file, never followed through a link, never waited on, never read past
  // its cap: anything else is a store that can't be read, and every key in it absent.
  RegularRead got = readRegularFile(file, kStoreCap);
  if (got.outcome != ReadOutcome::ok) {
    bool say = false;
    {
      std::scoped_lock l(regMu);
      say = !std::exchange(unreadableSaid, true);
    }
    if (say)
      shell::logf("the key store {} can't be read ({}): every key in it reads as absent", oneLine(file.string()),
                  whyUnreadable(got.outcome));
    return emptyStore();
  }
  json j = parseJSON(got.data);
  auto store = std::make_shared<const json>(j.is_object() ? std::move(j) : json::object());
  const bool settled = statted && nowNs() - std::max(ns(st.st_mtim), ns(st.st_ctim)) >= kSettledNs;
  std::scoped_lock l(regMu);
  unreadableSaid = false;
  if (settled) kept = {file, st, store};
  return store;
}

// The key object, matched ignoring letter case; nullptr when absent.
const json* findKey(const json& store, RegRoot root, std::string_view keyPath) {
  std::string want = toLowerASCII(std::string(rootName(root)) + "\\" + std::string(keyPath));
  for (auto it = store.begin(); it != store.end(); ++it)
    if (toLowerASCII(it.key()) == want && it.value().is_object()) return &it.value();
  return nullptr;
}

std::string desktopEscapeValue(std::string_view s) {
  // String-level escapes of the desktop entry format.
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}
}  // namespace

void setRegistryClockForTests(std::function<std::chrono::system_clock::time_point()> now) {
  std::scoped_lock l(regMu);
  regClock = std::move(now);
}

void setRegistryFile(const fs::path& p) {
  std::scoped_lock l(regMu);
  regFile = p;
}

uint64_t registryReads() {
  std::scoped_lock l(regMu);
  return storeReads;
}

fs::path registryFile() {
  {
    std::scoped_lock l(regMu);
    if (!regFile.empty()) return regFile;
  }
  return shell::configDir() / "registry.json";
}

EnvLookup processEnv() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

std::string expandPercent(std::string_view text, const EnvLookup& env) {
  std::string cur(text);
  for (int round = 0; round < 64; ++round) {
    auto a = cur.find('%');
    if (a == std::string::npos) break;
    auto b = cur.find('%', a + 1);
    if (b == std::string::npos) break;
    auto v = env ? env(cur.substr(a + 1, b - a - 1)) : std::nullopt;
    if (!v) break;
    cur = cur.substr(0, a) + *v + cur.substr(b + 1);
  }
  return cur;
}

RegText regString(RegRoot root, std::string_view keyPath, std::string_view name) {
  auto store = loadStore();
  const json* key = findKey(*store, root, keyPath);
  if (!key) return {};
  auto it = key->find(std::string(name));
  if (it == key->end()) return {};
  if (it->is_string()) return {it->get<std::string>(), true};
  if (it->is_object() && it->contains("expand") && (*it)["expand"].is_string())
    return {expandPercent((*it)["expand"].get<std::string>()), true};
  throw Error("not a text value");
}

std::optional<uint32_t> regDWord(RegRoot root, std::string_view keyPath, std::string_view name) {
  try {
    auto store = loadStore();
    const json* key = findKey(*store, root, keyPath);
    if (!key) return std::nullopt;
    auto it = key->find(std::string(name));
    if (it == key->end() || !it->is_number_integer()) return std::nullopt;
    int64_t v = it->get<int64_t>();
    if (v < 0 || v > int64_t(UINT32_MAX)) return std::nullopt;
    return uint32_t(v);
  } catch (const std::exception&) {
    return std::nullopt;  // an unreadable store holds no value
  }
}

std::string regRead(RegRoot root, std::string_view keyPath, std::string_view name) {
  try {
    return regString(root, keyPath, name).text;
  } catch (const std::exception&) {
    return {};  // a read failure only means the value is absent
  }
}

std::vector<std::string> regSubkeys(RegRoot root, std::string_view keyPath) {
  auto held = loadStore();
  const json& store = *held;
  std::string prefix = toLowerASCII(std::string(rootName(root)) + "\\" + std::string(keyPath) + "\\");
  std::vector<std::string> out;
  for (auto it = store.begin(); it != store.end() && out.size() < 5000; ++it) {
    const std::string& k = it.key();
    if (k.size() <= prefix.size() || toLowerASCII(k.substr(0, prefix.size())) != prefix) continue;
    std::string rest = k.substr(prefix.size());
    if (rest.find('\\') != std::string::npos || rest.size() > 256) continue;
    out.push_back(rest);
  }
  return out;
}

std::string desktopQuote(std::string_view arg) {
  bool plain = !arg.empty();
  for (char c : arg)
    if (!(std::isalnum((unsigned char)c) || std::string_view("/._-+=,:@").find(c) != std::string_view::npos)) plain = false;
  if (plain) return std::string(arg);
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string desktopUnescape(std::string_view v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char n = v[++i];
      s += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == 's' ? ' ' : n;
    } else {
      s += v[i];
    }
  }
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
    out += s[i];
  }
  return out;
}

XdgRunKey::XdgRunKey(fs::path dir) : dir_(std::move(dir)) {}

fs::path XdgRunKey::fileFor(const std::string& name) const {
  fs::path d = dir_.empty() ? platform::knownFolder(platform::Folder::Autostart) : dir_;
  if (d.empty()) throw Error("the autostart folder is unknown");
  return d / (name + ".desktop");
}

RegText XdgRunKey::Get(const std::string& name) {
  auto text = readFile(fileFor(name));
  if (!text) return {};
  size_t pos = 0;
  while (pos < text->size()) {
    size_t end = text->find('\n', pos);
    if (end == std::string::npos) end = text->size();
    std::string_view line(text->data() + pos, end - pos);
    if (line.starts_with("Exec=")) return {desktopUnescape(line.substr(5)), true};
    pos = end + 1;
  }
  return {"", true};  // an entry without a command differs from any wanted one
}

void XdgRunKey::Set(const std::string& name, const std::string& text) {
  if (text.find('\0') != std::string::npos) throw Error("the command holds a zero character");
  fs::path f = fileFor(name);
  std::error_code ec;
  fs::create_directories(f.parent_path(), ec);
  std::string exec;
  for (char c : text) {
    if (c == '%') exec += "%%";
    else exec += c;
  }
  std::string body =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Ostrevane Vorn\n"
      "Comment=Starts Ostrevane Vorn in the background\n"
      "Exec=" + desktopEscapeValue(exec) + "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  writeFileAtomic(f, body, fs::perms(0644));
}

void XdgRunKey::Delete(const std::string& name) {
  std::error_code ec;
  fs::remove(fileFor(name), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) throw Error("delete autostart entry: " + ec.message());
}

namespace {
std::mutex storeMu;
RunKeyStore* storeOverride = nullptr;
}  // namespace

RunKeyStore& runKeyStore() {
  static XdgRunKey sys;
  std::scoped_lock l(storeMu);
  return storeOverride ? *storeOverride : sys;
}

void setRunKeyStore(RunKeyStore* s) {
  std::scoped_lock l(storeMu);
  storeOverride = s;
}

std::string runEntryProgram(std::string_view command) {
  constexpr std::string_view tail = " --background";
  if (!command.ends_with(tail)) return {};
  command.remove_suffix(tail.size());
  if (command.size() < 2 || command.front() != '"' || command.back() != '"') {
    // Unquoted: only a plain path with none of the characters that need quoting.
    return desktopQuote(command) == command ? std::string(command) : std::string();
  }
  std::string out;
  for (size_t i = 1; i + 1 < command.size(); ++i) {
    char c = command[i];
    if (c == '\\' && i + 2 < command.size()) c = command[++i];
    else if (c == '"') return {};  // a second argument, not one quoted path
    out += c;
  }
  return out;
}

bool applyRunKey(RunKeyStore& store, const std::string& programPath, bool on) {
  const std::string name = "DaderururAriz";
  RegText cur = store.Get(name);
  if (on) {
    std::string want = desktopQuote(programPath) + " --background";
    // An entry naming this program by another path (a link, "..") is kept as it is.
    if (!cur.found || (cur.text != want && !samePath(runEntryProgram(cur.text), programPath))) {
      store.Set(name, want);
      return true;
    }
    return false;
  }
  if (cur.found) {
    store.Delete(name);
    return true;
  }
  return false;
}

fs::path selfExe() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) throw Error("can't find the program's own path");
  return p;
}

void setAutoStart(bool on) {
  fs::path dir = platform::knownFolder(platform::Folder::Autostart);
  if (!dir.empty()) {
    // Start-up scripts of earlier versions; already gone is fine.
    std::error_code ec;
    fs::remove(dir / "DaderururAriz.cmd", ec);
    fs::remove(dir / "QuorlVorn.cmd", ec);
  }
  applyRunKey(runKeyStore(), selfExe().string(), on);
}

void syncAutoStart(shell::Config c) {
  try {
    setAutoStart(c.AutoStart || c.OpenWithGame);
  } catch (const std::exception& e) {
    shell::logf("start with Windows: {}", e.what());
  }
}
}  // namespace ov::bridge
