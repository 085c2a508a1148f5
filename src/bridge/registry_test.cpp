#include "bridge/registry.h"
#include "platform/shortcut.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
// one written within the last seconds, is read again.
TEST(KeyStore, ReadsTheFileAgainOnlyOnceItChanged) {
  testing::BridgeEnv env;
  const auto old = std::chrono::system_clock::now() - std::chrono::hours(1);
  auto read = [] { return regRead(RegRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"); };
  uint64_t before = registryReads();
  EXPECT_EQ(read(), "");  // no file: nothing to read
  EXPECT_EQ(registryReads(), before);
  env.write(registryFile(), R"({"HKCU\\Software\\Valve\\Steam": {"SteamPath": "/a"}})");
  testing::setMTime(registryFile(), old);
  before = registryReads();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read(), "/a");
  EXPECT_EQ(registryReads(), before + 1);
  // Another text (another file, as an atomic write makes it) with an old time.
  env.write(registryFile(), R"({"HKCU\\Software\\Valve\\Steam": {"SteamPath": "/bb"}})");
  testing::setMTime(registryFile(), old);
  EXPECT_EQ(read(), "/bb");
  EXPECT_EQ(read(), "/bb");
  EXPECT_EQ(registryReads(), before + 2);
  // Only the time moved, to just now: read on every lookup while it is that fresh.
  testing::setMTime(registryFile(), std::chrono::system_clock::now());
  EXPECT_EQ(read(), "/bb");
  EXPECT_EQ(read(), "/bb");
  EXPECT_EQ(registryReads(), before + 4);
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
