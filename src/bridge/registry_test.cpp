#include "bridge/registry.h"
#include "platform/shortcut.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "base/error.h"
#include "base/files.h"
#include "bridge/bridge_test_env.h"
#include "services/game_routes.h"

namespace ov::bridge {
namespace {

int validateDesktopFile(const fs::path& p) {
  std::string cmd = "desktop-file-validate '" + p.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

TEST(ExpandPercent, Table) {
  auto env = [](const std::string& n) -> std::optional<std::string> {
    if (n == "USERPROFILE") return "/home/anna";
    if (n == "EMPTY") return "";
    if (n == "SELF") return "%SELF%";
    return std::nullopt;
  };
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%USERPROFILE%\\Documents", "/home/anna\\Documents"},
      {"a%EMPTY%b", "ab"},
      {"%NOPE%\\x %USERPROFILE%", "%NOPE%\\x %USERPROFILE%"},  // stops at the first unknown name
      {"100%", "100%"},
      {"%SELF%", "%SELF%"},  // bounded: a value naming itself does not loop
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(expandPercent(c.in, env), c.out) << c.in;
}

TEST(KeyStore, ReadsValues) {
  testing::BridgeEnv env;
  env.env.set("OVTEST_HOME", "/home/t");
  env.write(registryFile(), R"({
    "HKCU\\Software\\Valve\\Steam": {"SteamPath": "/s", "Num": 5, "Exp": {"expand": "%OVTEST_HOME%/x"}},
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\A": {"DisplayName": "Farming Simulator 25"},
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\B": {},
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\B\\Deeper": {}
  })");
  EXPECT_EQ(regRead(RegRoot::CurrentUser, "software\\valve\\STEAM", "SteamPath"), "/s");
  EXPECT_EQ(regRead(RegRoot::CurrentUser, "Software\\Valve\\Steam", "Exp"), "/home/t/x");
  EXPECT_EQ(regRead(RegRoot::CurrentUser, "Software\\Valve\\Steam", "Num"), "");
  EXPECT_THROW(regString(RegRoot::CurrentUser, "Software\\Valve\\Steam", "Num"), Error);
  EXPECT_EQ(regRead(RegRoot::LocalMachine, "Software\\Valve\\Steam", "SteamPath"), "");
  EXPECT_EQ(regSubkeys(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
            (std::vector<std::string>{"A", "B"}));
  env.write(registryFile(), "not json");
  EXPECT_EQ(regRead(RegRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"), "");
}

// Lookups keep the store they read while its file stays as it was; a changed file, and
// one changed within the last two seconds, is read again. Changed is the later of the
// file's two times: one whose modification time was set back is still fresh by its
// change time.
TEST(KeyStore, ReadsTheFileAgainOnlyOnceItChanged) {
  testing::BridgeEnv env;
  using namespace std::chrono_literals;
  std::chrono::system_clock::time_point clock = std::chrono::system_clock::now();
  setRegistryClockForTests([&] { return clock; });
  const auto old = clock - 1h;
  auto read = [] { return regRead(RegRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"); };
  // How many reads `lookups` lookups take, with the clock `after` past the file's last change.
  auto reads = [&](std::chrono::system_clock::duration after, int lookups, const char* want) {
    struct stat st {};
    clock = std::chrono::system_clock::now();
    auto at = [](const timespec& t) {
      return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
    };
    if (::stat(registryFile().c_str(), &st) == 0) clock = std::max(at(st.st_mtim), at(st.st_ctim));
    clock += after;
    const uint64_t before = registryReads();
    for (int i = 0; i < lookups; ++i) EXPECT_EQ(read(), want);
    return registryReads() - before;
  };
  EXPECT_EQ(reads(0s, 2, ""), 0u);  // no file: nothing to read
  env.write(registryFile(), R"({"HKCU\\Software\\Valve\\Steam": {"SteamPath": "/a"}})");
  testing::setMTime(registryFile(), old);
  EXPECT_EQ(reads(1s, 3, "/a"), 3u);  // changed a second ago, whatever its modification time says
  EXPECT_EQ(reads(3s, 3, "/a"), 1u);  // settled: read once, then kept
  EXPECT_EQ(reads(1h, 3, "/a"), 0u);
  // Another text (another file, as an atomic write makes it) with an old time.
  env.write(registryFile(), R"({"HKCU\\Software\\Valve\\Steam": {"SteamPath": "/bb"}})");
  testing::setMTime(registryFile(), old);
  EXPECT_EQ(reads(3s, 2, "/bb"), 1u);
  // Only the time moved: read on every lookup while the change is that fresh.
  testing::setMTime(registryFile(), old + 1s);
  EXPECT_EQ(reads(1s, 2, "/bb"), 2u);
  EXPECT_EQ(reads(3s, 2, "/bb"), 1u);
  setRegistryClockForTests({});
}

// Only a plain file of at most a few MiB is a key store: at once, a pipe, a link (to a
// store, to a device), a folder or a file too large reads as a store whose every key is
// absent, said once in the log however often it is asked.
TEST(KeyStore, WhatIsNoPlainFileReadsAsAbsentAtOnce) {
  testing::BridgeEnv env;
  const std::string good = R"({"HKCU\\Software\\Valve\\Steam": {"SteamPath": "/a"}})";
  const fs::path elsewhere = env.dir.path() / "elsewhere.json";
  env.write(elsewhere, good);
  const fs::path store = registryFile();
  struct Case {
    const char* what;
    std::function<void()> place;
  } cases[] = {
      {"a link to a store", [&] { fs::create_symlink(elsewhere, store); }},
      {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", store); }},
      {"a folder", [&] { fs::create_directory(store); }},
      {"a file of 5 MiB", [&] { env.write(store, good + std::string(5 << 20, ' ')); }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); }},
  };
  auto said = [] {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    return std::count_if(st.log.begin(), st.log.end(),
                         [](const std::string& line) { return line.find("the key store") != std::string::npos; });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.write(store, good);  // a store that reads whole comes first: the next one is said anew
    EXPECT_EQ(regRead(RegRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"), "/a");
    fs::remove_all(store);
    c.place();
    const auto before = said();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(regRead(RegRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"), "");
      EXPECT_TRUE(regSubkeys(RegRoot::CurrentUser, "Software\\Valve").empty());
    }
    EXPECT_EQ(said(), before + 1);
    fs::remove_all(store);
  }
}

struct MemStore : RunKeyStore {
  std::optional<std::string> value;
  bool failGet = false;
  int sets = 0, deletes = 0;
  RegText Get(const std::string&) override {
    if (failGet) throw Error("not a text value");
    return value ? RegText{*value, true} : RegText{};
  }
  void Set(const std::string&, const std::string& t) override { value = t, ++sets; }
  void Delete(const std::string&) override { value.reset(), ++deletes; }
};

TEST(RunKey, FollowsTheSetting) {
  MemStore s;
  EXPECT_FALSE(applyRunKey(s, "/opt/ov/daderururariz", false));  // off and absent: nothing
  EXPECT_EQ(s.sets + s.deletes, 0);
  EXPECT_TRUE(applyRunKey(s, "/opt/ov/daderururariz", true));
  EXPECT_EQ(*s.value, "/opt/ov/daderururariz --background");
  EXPECT_FALSE(applyRunKey(s, "/opt/ov/daderururariz", true));
  EXPECT_TRUE(applyRunKey(s, "/opt/new place/daderururariz", true));  // moved: rewritten
  EXPECT_EQ(*s.value, "\"/opt/new place/daderururariz\" --background");
  EXPECT_TRUE(applyRunKey(s, "/opt/new place/daderururariz", false));
  EXPECT_FALSE(s.value);
  s.value = "5";
  s.failGet = true;
  EXPECT_THROW(applyRunKey(s, "/x", true), Error);
  EXPECT_EQ(*s.value, "5");  // left alone
}

TEST(RunKey, SameProgramByAnotherPathIsKept) {
  testing::BridgeEnv env;
  fs::path real = env.dir.path() / "opt" / "Ostrevane Vorn" / "daderururariz";
  env.write(real, "x");
  fs::create_directory_symlink(real.parent_path(), env.dir.path() / "vorn-link");
  fs::path viaLink = env.dir.path() / "vorn-link" / "daderururariz";
  fs::path viaDots = real.parent_path() / ".." / "Ostrevane Vorn" / "daderururariz";
  struct Case {
    std::string entry;
    bool rewritten;
  } cases[] = {
      {desktopQuote(viaLink.string()) + " --background", false},
      {desktopQuote(viaDots.string()) + " --background", false},
      {desktopQuote(real.string()) + " --background", false},
      {desktopQuote(real.string()) + " --other", true},
      {desktopQuote((env.dir.path() / "elsewhere" / "daderururariz").string()) + " --background", true},
      {"\"" + real.string() + "\" \"x\" --background", true},
      {"", true},
  };
  for (const auto& c : cases) {
    MemStore s;
    s.value = c.entry;
    EXPECT_EQ(applyRunKey(s, real.string(), true), c.rewritten) << c.entry;
  }
  EXPECT_EQ(runEntryProgram("\"/a \\\"b\\\" c/p\" --background"), "/a \"b\" c/p");
  EXPECT_EQ(runEntryProgram("/plain/p --background"), "/plain/p");
  EXPECT_EQ(runEntryProgram("/two words --background"), "");
}

TEST(RunKey, XdgAutostartEntry) {
  testing::BridgeEnv env;
  XdgRunKey store(env.dir.path() / "autostart");
  EXPECT_FALSE(store.Get("DaderururAriz").found);
  for (std::string exe : {"/opt/ov/daderururariz", "/opt/my \"odd\" $place 100%/daderururariz"}) {
    EXPECT_TRUE(applyRunKey(store, exe, true));
    EXPECT_FALSE(applyRunKey(store, exe, true)) << "reads back what it wrote: " << exe;
    EXPECT_EQ(validateDesktopFile(store.fileFor("DaderururAriz")), 0) << *readFile(store.fileFor("DaderururAriz"));
  }
  EXPECT_TRUE(applyRunKey(store, "/x", false));
  EXPECT_FALSE(fileExists(store.fileFor("DaderururAriz")));
  store.Delete("DaderururAriz");  // already gone is success
}

TEST(GameShortcut, LauncherIsValid) {
  testing::BridgeEnv env;
  for (std::string exe : {"/opt/ov/daderururariz", "/home/o'neil/Ostrevane Vorn/daderururariz"}) {
    fs::path p = env.dir.path() / "Farming Simulator 25 + Ostrevane Vorn.desktop";
    env.write(p, platform::desktopEntryText("Farming Simulator 25 + Ostrevane Vorn", exe, "--launch-game",
                                            fs::path(exe).parent_path().string(), "",
                                            "Starts Ostrevane Vorn and Farming Simulator 25"));
    EXPECT_EQ(validateDesktopFile(p), 0) << *readFile(p);
    auto t = *readFile(p);
    EXPECT_NE(t.find(" --launch-game\n"), std::string::npos);
    EXPECT_NE(t.find("Comment=Starts Ostrevane Vorn and Farming Simulator 25\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace ov::bridge
