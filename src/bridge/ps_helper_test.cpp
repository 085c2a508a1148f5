#include "bridge/ps_helper.h"
#include <sys/stat.h>
#include <atomic>
#include <fstream>
#include <thread>
#include <gtest/gtest.h>
#include "base/error.h"
#include "bridge/bridge_test_env.h"
#include "bridge/fake_pwsh_test_env.h"
#include "base/ps_encode.h"
#include "shell/config.h"
namespace ov::bridge {
namespace {
using testing::BridgeEnv;
using testing::FakePwsh;
using Strings = std::vector<std::string>;

const std::string kScript = "Write-Output 'it''s me'\r\n";
const std::string kKey = "SOFTWARE\\Policies\\Microsoft\\Windows\\PowerShell";

void policy(const BridgeEnv& env, const nlohmann::json& store) {
  std::ofstream(env.dir.path() / "registry.json") << store.dump();
}

TEST(PsHelper, NameAndContent) {
  EXPECT_EQ(psHelperName("radio", "abc"), "radio-ba7816bf8f01.ps1");
  EXPECT_EQ(psHelperContent("radio", "x"),
            "\xEF\xBB\xBF# Ostrevane Vorn helper (radio). Vorn writes this file and runs it with PowerShell -File; "
            "it is rewritten when Vorn updates.\r\nx");
}

TEST(PsHelper, NoPolicyRunsTheFile) {
  BridgeEnv env;
  FakePwsh pwsh;
  pwsh.answer("done\n");
  auto r = psHelperCmd("radio", kScript, {"-STA"}).run(std::chrono::seconds(20));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "done\n");
  fs::path file = shell::configDir() / "helpers" / psHelperName("radio", kScript);
  EXPECT_EQ(pwsh.args(), (Strings{"-NoProfile", "-NonInteractive", "-STA", "-ExecutionPolicy", "Bypass", "-File", file.string()}));
  EXPECT_EQ(pwsh.file(), psHelperContent("radio", kScript));
}

TEST(PsHelper, PolicyTable) {
  struct Case {
    const char* name;
    nlohmann::json store;
    bool inline_;
  } cases[] = {
      {"none", nlohmann::json::object(), false},
      {"machine off", {{"HKLM\\" + kKey, {{"EnableScripts", 0}}}}, true},
      {"user allsigned", {{"HKCU\\" + kKey, {{"EnableScripts", 1}, {"ExecutionPolicy", " allsigned "}}}}, true},
      {"user remotesigned", {{"HKCU\\" + kKey, {{"EnableScripts", 1}, {"ExecutionPolicy", "RemoteSigned"}}}}, false},
      {"machine on, user off", {{"HKLM\\" + kKey, {{"EnableScripts", 1}}}, {"HKCU\\" + kKey, {{"EnableScripts", 0}}}}, true},
      {"text instead of a number", {{"HKLM\\" + kKey, {{"EnableScripts", "0"}}}}, false},
  };
  for (const auto& c : cases) {
    BridgeEnv env;
    FakePwsh pwsh;
    policy(env, c.store);
    psHelperCmd("pcmedia", kScript).run(std::chrono::seconds(20));
    Strings args = pwsh.args();
    ASSERT_EQ(args.size(), 6u) << c.name;
    EXPECT_EQ(args[4], c.inline_ ? "-EncodedCommand" : "-File") << c.name;
    if (c.inline_) EXPECT_EQ(args[5], psEncode(kScript)) << c.name;
    // The file is written either way.
    EXPECT_TRUE(fs::exists(shell::configDir() / "helpers" / psHelperName("pcmedia", kScript))) << c.name;
  }
}

TEST(PsHelper, WrittenOnceAndOlderVersionsGo) {
  BridgeEnv env;
  fs::path dir = env.dir.path() / "helpers";
  fs::path a = psHelperFile("shortcut", "one", dir);
  struct stat s1, s2;
  ASSERT_EQ(::stat(a.c_str(), &s1), 0);
  EXPECT_EQ(psHelperFile("shortcut", "one", dir), a);
  ASSERT_EQ(::stat(a.c_str(), &s2), 0);
  EXPECT_EQ(s1.st_ino, s2.st_ino);  // not rewritten
  std::ofstream(dir / "radio-000000000000.ps1") << "another helper";
  fs::path b = psHelperFile("shortcut", "two", dir);
  EXPECT_NE(a, b);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_TRUE(fs::exists(dir / "radio-000000000000.ps1"));
  // A file of the right name with other bytes is put right.
  std::ofstream(b, std::ios::trunc) << "tampered";
  psHelperFile("shortcut", "two", dir);
  std::ifstream in(b, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, psHelperContent("shortcut", "two"));
}

TEST(PsHelper, RunsOfOneNameKeepTheirOwnFile) {
  BridgeEnv env;
  FakePwsh pwsh;
  // Two versions of one helper run side by side: each run's removal of older versions
  // must not take the other's file before its PowerShell opened it.
  std::atomic<int> failed{0};
  auto runs = [&](const std::string& script) {
    for (int i = 0; i < 8; i++) {
      auto r = psHelperCmd("radio", script).run(std::chrono::seconds(20));
      if (r.code != 0) failed++;
    }
  };
  std::thread a(runs, "Write-Output 'a'"), b(runs, "Write-Output 'b'");
  a.join();
  b.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(pwsh.runs(), 16);
}

TEST(PsHelper, UnwritableConfigFolderRunsInline) {
  BridgeEnv env;
  FakePwsh pwsh;
  // The configuration folder's parent is a file, so nothing can be made below it.
  std::ofstream(env.dir.path() / "blocked") << "x";
  env.env.set("APPDATA", (env.dir.path() / "blocked").string());
  psHelperCmd("radio", kScript).run(std::chrono::seconds(20));
  Strings args = pwsh.args();
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[4], "-EncodedCommand");
}

TEST(PsHelper, NoPowerShell) {
  BridgeEnv env;
  FakePwsh pwsh(false);
  try {
    psHelperCmd("radio", kScript).run(std::chrono::seconds(5));
    FAIL() << "ran";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "PowerShell isn't installed on this PC");
  }
  // The lock was let go: a second run of the name does not wait.
  EXPECT_THROW(psHelperCmd("radio", kScript).run(std::chrono::seconds(5)), Error);
}

TEST(CreateShortcutPlatform, OutputAndErrors) {
  BridgeEnv env;
  FakePwsh pwsh;
  pwsh.answer("  /home/u/Desktop/x.desktop \n");
  EXPECT_EQ(createShortcutPlatform("s"), "/home/u/Desktop/x.desktop");
  pwsh.answer("Exception:\n  no shell\n", 1);
  try {
    createShortcutPlatform("s");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Exception: no shell");
  }
  pwsh.answer(std::string(300, 'e'), 1);
  try {
    createShortcutPlatform("s");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), std::string(199, 'e') + "\u2026");
  }
  FakePwsh none(false);
  EXPECT_THROW(createShortcutPlatform("s"), Error);
}
}  // namespace
}  // namespace ov::bridge
