/*
 * Checks both ways of making a Desktop shortcut, and the game's own shortcut built on them. A fake
 * platform supplies the Desktop folder and a fake PowerShell records its runs, arguments and
 * script file, so the tests can tell which way was taken. Emptying the fake Desktop folder is what
 * forces the second way.
 */
#include "bridge/shortcut.h"
#include <gtest/gtest.h>
#include "base/error.h"
#include "base/files.h"
#include "bridge/bridge_test_env.h"
#include "bridge/fake_pwsh_test_env.h"
#include "bridge/ps_helper.h"
#include "bridge/registry.h"
#include "platform/process.h"
#include "platform/shortcut.h"
#include "services/game_routes.h"
#include "services/vorn_icon.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::bridge {
namespace {
using testing::BridgeEnv;
using testing::FakePwsh;

// Looks for the text anywhere within a log line, holding the state's lock while it walks the log.
bool logged(const std::string& line) {
  std::scoped_lock l(shell::state().mu);
  for (const auto& s : shell::state().log)
    if (s.find(line) != std::string::npos) return true;
  return false;
}

TEST(WriteShortcut, DesktopLauncherFirst) {
  BridgeEnv env;
  FakePwsh pwsh;
  // The script is a dummy: the run count of 0 at the end shows that it was never started.
  fs::path p = writeShortcut("Write-Output nothing", "Ostrevane World.desktop", "/opt/vorn/daderururariz", "--world",
                             "/opt/vorn", "/opt/vorn/icons/vorn_mono.png,0", "Opens the World");
  EXPECT_EQ(p, env.fake.knownFolder(platform::Folder::Desktop) / "Ostrevane World.desktop");
  auto l = platform::lnkReadOne(p);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->Target, "/opt/vorn/daderururariz");
  // The icon went in with a ",0" index at its end and reads back as the bare path.
  EXPECT_EQ(l->Icon, "/opt/vorn/icons/vorn_mono.png");
  EXPECT_EQ(pwsh.runs(), 0);
}

TEST(WriteShortcut, UnknownDesktopTakesThePowerShellWay) {
  BridgeEnv env;
  FakePwsh pwsh;
  // An empty folder makes makeShortcutNative throw kNoShortcutObject, whose text then stands in
  // the log line checked below.
  env.fake.setFolder(platform::Folder::Desktop, "");
  // The line end is there to be trimmed: the path returned must come without it.
  pwsh.answer("C:\\Users\\u\\Desktop\\Ostrevane World.lnk\r\n");
  const std::string script = "Write-Output 'made'";
  fs::path p = writeShortcut(script, "Ostrevane World.desktop", "/opt/vorn/daderururariz", "--world", "/opt/vorn",
                             "", "Opens the World");
  EXPECT_EQ(p.string(), "C:\\Users\\u\\Desktop\\Ostrevane World.lnk");
  EXPECT_TRUE(logged("shortcut: the Windows Shell way didn't work (the Windows Shell's shortcut object isn't "
                     "available), trying PowerShell"));
  auto args = pwsh.args();
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File"}));
  std::string name = fs::path(args[5]).filename().string();
  // The name is "shortcut-" (9 characters), 12 lower-case hex digits and ".ps1" (4), together 25.
  EXPECT_TRUE(name.size() == 25 && name.starts_with("shortcut-") && name.ends_with(".ps1") &&
              name.substr(9, 12).find_first_not_of("0123456789abcdef") == std::string::npos)
      << args[5];
  EXPECT_EQ(fs::path(args[5]).parent_path(), shell::configDir() / "helpers");
  EXPECT_EQ(pwsh.file(), psHelperContent("shortcut", script));
  // The script's failure is the error.
  pwsh.answer("no shell here\n", 1);
  // With exit code 1 the script's output, less its line end, becomes the error's text.
  try {
    writeShortcut(script, "x.desktop", "/x", "", "", "", "");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "no shell here");
  }
  // No PowerShell at all.
  FakePwsh none(false);
  // The Desktop is still unknown, so both ways fail and the error is that of the second.
  try {
    writeShortcut(script, "x.desktop", "/x", "", "", "", "");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "PowerShell isn't installed on this PC");
  }
}

TEST(GameShortcut, NoGameUsesTheLookIcon) {
  BridgeEnv env;
  FakePwsh pwsh;
  {
    // The block gives the lock back before makeShortcut runs.
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.Look = "dusk";
  }
  fs::path p = makeShortcut(shell::c0());
  EXPECT_EQ(p, env.fake.knownFolder(platform::Folder::Desktop) / kShortcutName);
  auto l = platform::lnkReadOne(p);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->Target, selfExe().string());
  EXPECT_EQ(l->Args, "--launch-game");
  EXPECT_EQ(l->Icon, (vornIconsDir() / "vorn_dusk.png").string());
  EXPECT_TRUE(fs::exists(vornIconsDir() / "vorn_dusk.png"));
  // An outside check that the launcher is well formed; the desktop-file-validate program must be
  // installed for it to pass.
  platform::RunResult r = platform::runProgram({"desktop-file-validate", p.string()}, std::chrono::seconds(20));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(pwsh.runs(), 0);
}

TEST(GameShortcut, Script) {
  // The quote in o'neil has to be doubled in all three paths. With no icon given, the program
  // itself is the icon, at index 0.
  EXPECT_EQ(shortcutScript("/opt/o'neil/daderururariz", ""),
            "$ErrorActionPreference='Stop'; $d=[Environment]::GetFolderPath('Desktop'); "
            "$p=Join-Path $d 'Farming Simulator 25 + Ostrevane Vorn.desktop'; "
            "$s=(New-Object -ComObject WScript.Shell).CreateShortcut($p); $s.TargetPath='/opt/o''neil/daderururariz'; "
            "$s.Arguments='--launch-game'; $s.WorkingDirectory='/opt/o''neil'; "
            "$s.IconLocation='/opt/o''neil/daderururariz,0'; "
            "$s.Description='Starts Ostrevane Vorn and Farming Simulator 25'; $s.Save(); Write-Output $p");
  EXPECT_NE(shortcutScript("/x/d", "/i/vorn_golden.png").find("$s.IconLocation='/i/vorn_golden.png,0'"),
            std::string::npos);
}
}  // namespace
}  // namespace ov::bridge
