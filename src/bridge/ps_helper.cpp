#include "bridge/ps_helper.h"
#include <map>
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/ps_encode.h"
#include "base/text.h"
#include "bridge/registry.h"
#include "platform/process.h"
#include "shell/config.h"
namespace ov::bridge {
namespace {
constexpr std::string_view kPolicyKey = "SOFTWARE\\Policies\\Microsoft\\Windows\\PowerShell";
constexpr auto kShortcutWait = std::chrono::seconds(60);

// One lock per helper name, made on first use and kept.
std::mutex& nameMutex(std::string_view name) {
  static std::mutex tableMu;
  static std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> table;
  std::scoped_lock l(tableMu);
  auto it = table.find(name);
  if (it == table.end()) it = table.emplace(std::string(name), std::make_unique<std::mutex>()).first;
  return *it->second;
}

// Helper files that runs of this process still use (from writing until the run ended),
// with their number of runs. Older versions are removed only when no run uses them.
std::mutex inUseMu;
std::map<fs::path, int> inUse;

bool fileInUse(const fs::path& p) {
  std::scoped_lock l(inUseMu);
  auto it = inUse.find(p);
  return it != inUse.end() && it->second > 0;
}

std::shared_ptr<void> useFile(const fs::path& p) {
  {
    std::scoped_lock l(inUseMu);
    inUse[p]++;
  }
  return std::shared_ptr<void>(nullptr, [p](void*) {
    std::scoped_lock l(inUseMu);
    if (--inUse[p] <= 0) inUse.erase(p);
  });
}

bool holdsExactly(const fs::path& p, std::string_view want) {
  auto have = readRegularPrefix(p, want.size() + 1);
  return have && *have == want;
}
}  // namespace

std::string psHelperName(std::string_view name, std::string_view script) {
  return std::string(name) + "-" + hexLower(sha256(script)).substr(0, 12) + ".ps1";
}

std::string psHelperContent(std::string_view name, std::string_view script) {
  return "\xEF\xBB\xBF# Ostrevane Vorn helper (" + std::string(name) +
         "). Vorn writes this file and runs it with PowerShell -File; it is rewritten when Vorn updates.\r\n" +
         std::string(script);
}

fs::path psHelperFile(std::string_view name, std::string_view script, const fs::path& dirIn) {
  fs::path dir = dirIn.empty() ? shell::configDir() / "helpers" : dirIn;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error(ec.message());
  fs::path target = dir / psHelperName(name, script);
  std::string content = psHelperContent(name, script);
  if (!holdsExactly(target, content)) {
    try {
      writeFileAtomic(target, content);
    } catch (const std::exception&) {
      if (!holdsExactly(target, content)) throw;
    }
  }
  // Older versions of this helper; a failed removal is ignored (they are only clutter).
  std::string prefix = std::string(name) + "-";
  std::vector<fs::path> matches;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string f = it->path().filename().string();
    if (f.size() > prefix.size() + 4 && f.starts_with(prefix) && f.ends_with(".ps1")) matches.push_back(it->path());
  }
  if (matches.size() > 1)
    for (const auto& m : matches)
      if (m.filename() != target.filename() && !fileInUse(fs::absolute(m, ec))) fs::remove(m, ec);
  return target;
}

bool psPolicyBlocksFiles() {
  for (RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
    auto on = regDWord(root, kPolicyKey, "EnableScripts");
    if (!on) continue;
    if (*on == 0) return true;
    if (*on == 1 && toLowerASCII(trimSpace(regRead(root, kPolicyKey, "ExecutionPolicy"))) == "allsigned") return true;
  }
  return false;
}

fs::path psExe() { return platform::findProgram("pwsh").value_or(fs::path()); }

HelperCmd psHelperCmd(std::string_view name, std::string_view script, const std::vector<std::string>& extra) {
  HelperCmd cmd;
  cmd.program = psExe();
  cmd.nameLock = std::make_shared<std::unique_lock<std::mutex>>(nameMutex(name));
  cmd.args = {"-NoProfile", "-NonInteractive"};
  cmd.args.insert(cmd.args.end(), extra.begin(), extra.end());
  cmd.args.insert(cmd.args.end(), {"-ExecutionPolicy", "Bypass"});
  std::optional<fs::path> file;
  try {
    file = psHelperFile(name, script);
  } catch (const std::exception&) {
    // Silent: the script still runs, inline.
  }
  if (file && !psPolicyBlocksFiles()) {
    fs::path abs = fs::absolute(*file);
    cmd.fileInUse = useFile(abs);  // taken before the name lock is let go
    cmd.args.insert(cmd.args.end(), {"-File", abs.string()});
  } else {
    cmd.args.insert(cmd.args.end(), {"-EncodedCommand", psEncode(script)});
  }
  return cmd;
}

platform::RunResult HelperCmd::run(std::chrono::milliseconds limit, platform::RunOptions opt) {
  auto lock = nameLock;
  auto release = [lock] {
    if (lock && lock->owns_lock()) lock->unlock();
  };
  if (program.empty()) {
    release();
    throw Error(kNoPowerShell);
  }
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto before = opt.onStarted;
  opt.onStarted = [release, before] {
    release();
    if (before) before();
  };
  try {
    auto r = platform::runProgram(argv, limit, opt);
    release();
    return r;
  } catch (...) {
    release();
    throw;
  }
}

std::string createShortcutPlatform(std::string_view script) {
  auto fail = [](std::string_view text) { throw Error(clip(oneLine(text), 200)); };
  platform::RunResult r;
  try {
    platform::RunOptions opt;
    opt.mergeErrors = true;
    r = psHelperCmd("shortcut", script).run(kShortcutWait, opt);
  } catch (const std::exception& e) {
    fail(e.what());
  }
  std::string out = trimSpace(r.out);
  if (r.code != 0) {
    if (!out.empty()) fail(out);
    fail(r.timedOut ? "PowerShell didn't finish in time" : "PowerShell failed (exit status " + std::to_string(r.code) + ")");
  }
  return out;
}
}  // namespace ov::bridge
