#include "platform/linux_backend.h"

#include "platform/cache_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "base/error.h"
#include "base/files.h"
#include "platform/test_env.h"
namespace ov::platform {
namespace {
using testing::EnvGuard;
using testing::TempDir;

void writeText(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}
// Polls for something another process does; the bound only stops a hung test.
bool eventually(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// A fresh HOME and XDG_CONFIG_HOME for one test.
struct XdgFixture : ::testing::Test {
  TempDir tmp;
  EnvGuard env;
  fs::path home = tmp.path() / "home";
  fs::path cfg = tmp.path() / "cfg";
  void SetUp() override {
    fs::create_directories(home);
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", cfg.string());
    env.unset("XDG_DATA_HOME");
  }
};

using UserDirs = XdgFixture;

TEST_F(UserDirs, ParsedWithoutAShell) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no user-dirs.dirs at all
    std::string want;                 // relative to HOME unless absolute
  } cases[] = {
      {"missing file", std::nullopt, "Documents"},
      {"home relative", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "Docs"},
      {"comments and blanks",
       "# written by xdg-user-dirs-update\n\n# XDG_DOCUMENTS_DIR=\"$HOME/No\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Yes\"\n",
       "Yes"},
      {"absolute with spaces", "XDG_DOCUMENTS_DIR=\"/data/My Docs\"\n", "/data/My Docs"},
      {"just home", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", ""},
      {"trailing slash", "XDG_DOCUMENTS_DIR=\"$HOME/D/\"\n", "D"},
      {"escapes", "XDG_DOCUMENTS_DIR=\"$HOME/a \\\"b\\\" \\$c\"\n", "a \"b\" $c"},
      {"crlf", "XDG_DOCUMENTS_DIR=\"$HOME/W\"\r\n", "W"},
      {"indented", "  XDG_DOCUMENTS_DIR=\"$HOME/I\"\n", "I"},
      {"bare word", "XDG_DOCUMENTS_DIR=$HOME/Bare # note\n", "Bare"},
      {"last one wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"", "B"},
      {"relative is ignored", "XDG_DOCUMENTS_DIR=\"rel/x\"\n", "Documents"},
      {"unclosed quote", "XDG_DOCUMENTS_DIR=\"$HOME/U\n", "Documents"},
      {"other variable", "XDG_DOCUMENTS_DIRX=\"$HOME/Q\"\nXDG_DESKTOP_DIR=\"$HOME/Q\"\n",
       "Documents"},
      {"not really HOME", "XDG_DOCUMENTS_DIR=\"$HOMEx/y\"\n", "Documents"},
      {"command substitution", "XDG_DOCUMENTS_DIR=\"$(touch pwned)\"\n", "Documents"},
      {"spaces around =", "XDG_DOCUMENTS_DIR = \"$HOME/S\"\n", "Documents"},
  };
  for (const auto& c : cases) {
    fs::remove(cfg / "user-dirs.dirs");
    if (c.file) writeText(cfg / "user-dirs.dirs", *c.file);
    LinuxBackend b;
    fs::path want = c.want.starts_with("/") ? fs::path(c.want)
                    : c.want.empty()        ? home
                                            : home / c.want;
    EXPECT_EQ(b.knownFolder(Folder::Documents), want) << c.name;
  }
  EXPECT_FALSE(fs::exists(home / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(UserDirs, EachFolderHasItsOwnKeyAndFallback) {
  writeText(cfg / "user-dirs.dirs",
            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
            "XDG_VIDEOS_DIR=\"/media/v\"\nXDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n");
  LinuxBackend b;
  EXPECT_EQ(b.knownFolder(Folder::Desktop), home / "Schreibtisch");
  EXPECT_EQ(b.knownFolder(Folder::Pictures), home / "Bilder");
  EXPECT_EQ(b.knownFolder(Folder::Videos), fs::path("/media/v"));
  EXPECT_EQ(b.knownFolder(Folder::Music), home / "Music");
  EXPECT_EQ(b.knownFolder(Folder::Documents), home / "Documents");
  EXPECT_EQ(b.knownFolder(Folder::Downloads), home / "Herunterladen");
}

TEST(UserDirFromText, HomeUnknown) {
  EXPECT_EQ(userDirFromText("XDG_MUSIC_DIR=\"$HOME/M\"", "XDG_MUSIC_DIR", ""), std::nullopt);
  EXPECT_EQ(userDirFromText("XDG_MUSIC_DIR=\"/m\"", "XDG_MUSIC_DIR", ""), fs::path("/m"));
}

using BaseFolders = XdgFixture;

TEST_F(BaseFolders, XdgVariablesOrHomeDefaults) {
  LinuxBackend b;
  EXPECT_EQ(b.knownFolder(Folder::Home), home);
  EXPECT_EQ(b.knownFolder(Folder::Config), cfg);
  EXPECT_EQ(b.knownFolder(Folder::Autostart), cfg / "autostart");
  EXPECT_EQ(b.knownFolder(Folder::Data), home / ".local/share");

  env.set("XDG_DATA_HOME", (tmp.path() / "data").string());
  EXPECT_EQ(b.knownFolder(Folder::Data), tmp.path() / "data");

  // Relative values are not to be used.
  env.set("XDG_CONFIG_HOME", "relative/cfg");
  env.set("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(b.knownFolder(Folder::Config), home / ".config");
  EXPECT_EQ(b.knownFolder(Folder::Data), home / ".local/share");
  EXPECT_EQ(b.knownFolder(Folder::Autostart), home / ".config/autostart");

  env.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(b.knownFolder(Folder::Config), home / ".config");
}

TEST_F(BaseFolders, TheCacheFolderFromItsVariableOrHome) {
  env.unset("XDG_CACHE_HOME");
  EXPECT_EQ(cacheFolder(), home / ".cache");
  env.set("XDG_CACHE_HOME", (tmp.path() / "cache").string());
  EXPECT_EQ(cacheFolder(), tmp.path() / "cache");
  env.set("XDG_CACHE_HOME", "relative/cache");  // relative values are not to be used
  EXPECT_EQ(cacheFolder(), home / ".cache");
}

TEST_F(BaseFolders, HomeFromThePasswordFileWhenUnset) {
  env.unset("HOME");
  LinuxBackend b;
  fs::path h = b.knownFolder(Folder::Home);
  EXPECT_FALSE(h.empty());
  EXPECT_EQ(b.knownFolder(Folder::Documents).parent_path(), h);
}

// --- process list

TEST(ProcessList, HasOurselvesWithImageAndExe) {
  LinuxBackend b;
  auto list = b.processList();
  auto me = std::find_if(list.begin(), list.end(), [](const Process& p) { return p.pid == getpid(); });
  ASSERT_NE(me, list.end());
  EXPECT_EQ(me->image, "platform_tests");
  EXPECT_EQ(fs::path(me->exe), fs::read_symlink("/proc/self/exe"));

  auto images = b.processImages();
  me = std::find_if(images.begin(), images.end(), [](const Process& p) { return p.pid == getpid(); });
  ASSERT_NE(me, images.end());
  EXPECT_EQ(me->image, "platform_tests");
  EXPECT_EQ(me->exe, "");
}

TEST(ProcessList, WineStyleArgv0GivesTheExeName) {
  // Real processes: not named like the game, whose watch the end-to-end tests run
  // beside this one read from the same process list.
  const char* names[] = {"C:\\Games\\OvListTool.exe",
                         "C:\\Program Files (x86)\\Ov List Tool 2\\x64\\OvListToolMain.exe",
                         "OvListTool.exe"};
  const char* want[] = {"OvListTool.exe", "OvListToolMain.exe", "OvListTool.exe"};
  std::vector<pid_t> kids;
  for (const char* n : names) {
    std::string a0 = n, a1 = "300";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
    kids.push_back(pid);
  }
  // The spawn returns while the new program is still being set up, before it has a
  // command line of its own: the list is about programs that run.
  for (size_t i = 0; i < kids.size(); ++i) {
    const fs::path cmdline = "/proc/" + std::to_string(kids[i]) + "/cmdline";
    for (int t = 0; t < 5000 && readFile(cmdline).value_or("").rfind(names[i], 0) != 0; ++t)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  LinuxBackend b;
  auto list = b.processList();
  for (size_t i = 0; i < kids.size(); ++i) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Process& p) { return p.pid == kids[i]; });
    ASSERT_NE(it, list.end()) << names[i];
    EXPECT_EQ(it->image, want[i]);
    EXPECT_EQ(fs::path(it->exe), fs::canonical("/bin/sleep"));
  }
  auto images = b.processImages();
  for (size_t i = 0; i < kids.size(); ++i) {
    auto it = std::find_if(images.begin(), images.end(), [&](const Process& p) { return p.pid == kids[i]; });
    ASSERT_NE(it, images.end()) << names[i];
    EXPECT_EQ(it->image, want[i]);
  }
  for (pid_t k : kids) {
    kill(k, SIGKILL);
    waitpid(k, nullptr, 0);
  }
}

TEST(ProcessList, ReadsAFakeProcTree) {
  TempDir tmp;
  const fs::path& proc = tmp.path();
  writeText(proc / "1/cmdline", std::string("/sbin/init\0splash\0", 18));
  writeText(proc / "2/cmdline", "");  // kernel thread
  writeText(proc / "2/comm", "kworker/0:1\n");
  fs::create_directories(proc / "3");  // went away while we looked
  writeText(proc / "4/cmdline", "");   // went away between the two reads
  writeText(proc / "6/cmdline", std::string("C:\\x\\y.exe\0", 11));
  fs::create_symlink("/usr/bin/wine64-preloader", proc / "6/exe");
  writeText(proc / "self/cmdline", "nope");
  writeText(proc / "7x/cmdline", "nope");
  writeText(proc / "99999999999999999999/cmdline", "too big");
  writeText(proc / "uptime", "1 1\n");

  auto list = LinuxBackend(proc).processList();
  std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].pid, 1);
  EXPECT_EQ(list[0].image, "init");
  EXPECT_EQ(list[0].exe, "");
  EXPECT_EQ(list[1].pid, 2);
  EXPECT_EQ(list[1].image, "kworker/0:1");
  EXPECT_EQ(list[2].pid, 6);
  EXPECT_EQ(list[2].image, "y.exe");
  EXPECT_EQ(list[2].exe, "/usr/bin/wine64-preloader");

  auto images = LinuxBackend(proc).processImages();
  std::sort(images.begin(), images.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
  ASSERT_EQ(images.size(), 3u);
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].pid, list[i].pid);
    EXPECT_EQ(images[i].image, list[i].image);
    EXPECT_EQ(images[i].exe, "");
  }
}

// Kernel threads are kept between scans; everything else is read again each time.
// One scan's image names by process id.
std::map<int, std::string> imagesByPid(LinuxBackend& b) {
  std::map<int, std::string> m;
  for (auto& p : b.processImages()) m[p.pid] = p.image;
  return m;
}

TEST(ProcessList, LaterScansSeeWhatChanged) {
  TempDir tmp;
  const fs::path& proc = tmp.path();
  writeText(proc / "2/cmdline", "");
  writeText(proc / "2/comm", "kthreadd\n");
  writeText(proc / "6/cmdline", std::string("C:\\x\\launcher.exe") + '\0');
  writeText(proc / "9/cmdline", "");
  writeText(proc / "9/comm", "kworker/1:0\n");
  LinuxBackend b(proc);
  auto names = [&] { return imagesByPid(b); };
  EXPECT_EQ(names(), (std::map<int, std::string>{{2, "kthreadd"}, {6, "launcher.exe"}, {9, "kworker/1:0"}}));

  // A program that rewrote its command line, one that started, and a kernel thread
  // that ended are all seen at the next scan.
  writeText(proc / "6/cmdline", std::string("C:\\x\\FarmingSimulator2025Game.exe") + '\0');
  writeText(proc / "12/cmdline", std::string("/bin/sh") + '\0');
  fs::remove_all(proc / "9");
  EXPECT_EQ(names(), (std::map<int, std::string>{{2, "kthreadd"}, {6, "FarmingSimulator2025Game.exe"}, {12, "sh"}}));

  // A kernel thread's pid that comes back as a program (the old one ended, the pid was
  // handed out again between two scans) is seen within a bounded number of scans.
  writeText(proc / "2/cmdline", std::string("/usr/bin/game") + '\0');
  bool seen = false;
  for (int i = 0; i < 16 && !seen; ++i) seen = names()[2] == "game";
  EXPECT_TRUE(seen);
  // The full list also takes kernel threads from what it kept, without an executable.
  writeText(proc / "9/cmdline", "");
  writeText(proc / "9/comm", "kworker/1:0\n");
  fs::create_symlink("/nowhere", proc / "9/exe");
  for (int i = 0; i < 3; ++i) {
    auto list = b.processList();
    auto it = std::find_if(list.begin(), list.end(), [](const Process& p) { return p.pid == 9; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->image, "kworker/1:0");
    EXPECT_EQ(it->exe, "");
  }
}

// A program caught while it starts has no command line yet, like a kernel thread: the
// next scan sees the name it starts with.
TEST(ProcessList, ProgramCaughtStartingIsSeenNextScan) {
  TempDir tmp;
  const fs::path& proc = tmp.path();
  writeText(proc / "2/cmdline", "");
  writeText(proc / "2/comm", "kthreadd\n");
  writeText(proc / "7/cmdline", "");
  writeText(proc / "7/comm", "wine64-preload\n");
  LinuxBackend b(proc);
  auto images = [&] { return imagesByPid(b); };
  EXPECT_EQ(images(), (std::map<int, std::string>{{2, "kthreadd"}, {7, "wine64-preload"}}));
  writeText(proc / "7/cmdline", std::string("C:\\Games\\FarmingSimulator2025Game.exe") + '\0');
  EXPECT_EQ(images(), (std::map<int, std::string>{{2, "kthreadd"}, {7, "FarmingSimulator2025Game.exe"}}));
}

// A process whose executable is the one of the last scan keeps the image its command
// line gave then. A command line is read again when the executable changed or cannot
// be read, when the program is Wine's, and at every full read.
TEST(ProcessList, ReadsACommandLineOnlyWhenTheProgramMayHaveChanged) {
  TempDir tmp;
  const fs::path& proc = tmp.path();
  auto process = [&](int pid, const char* exe, const std::string& cmdline) {
    const fs::path dir = proc / std::to_string(pid);
    writeText(dir / "cmdline", cmdline);
    writeText(dir / "comm", "x\n");
    fs::remove(dir / "exe");
    if (exe) fs::create_symlink(exe, dir / "exe");
  };
  process(10, "/usr/bin/bash", std::string("/bin/bash\0", 10));
  process(11, "/opt/wine/bin/wine64-preloader", std::string("C:\\x\\FarmingSimulator2025Game.exe") + '\0');
  process(12, "/usr/bin/env", std::string("/opt/wine/bin/wine64\0C:\\x\\y.exe\0", 33));
  process(13, "/usr/bin/sleep", std::string("sleep\0" "300\0", 10));
  process(14, nullptr, std::string("/usr/sbin/sshd\0", 15));  // another user's: no executable to read
  process(15, "/usr/bin/sleep", std::string("sleep\0" "300\0", 10));
  process(16, "/usr/bin/bash", std::string("bash\0", 5));
  LinuxBackend b(proc);
  EXPECT_EQ(imagesByPid(b), (std::map<int, std::string>{{10, "bash"},
                                                         {11, "FarmingSimulator2025Game.exe"},
                                                         {12, "wine64"},
                                                         {13, "sleep"},
                                                         {14, "sshd"},
                                                         {15, "sleep"},
                                                         {16, "bash"}}));
  process(13, "/usr/bin/cat", "");   // a new process under the pid
  process(15, nullptr, "");          // ended: a zombie
  process(16, "/usr/bin/python3.12", "");  // replaced its program
  // No command line can be read any more (a folder in its place): a process whose
  // command line is read is gone from the list.
  for (int pid = 10; pid <= 16; ++pid) {
    fs::remove(proc / std::to_string(pid) / "cmdline");
    fs::create_directory(proc / std::to_string(pid) / "cmdline");
  }
  EXPECT_EQ(imagesByPid(b), (std::map<int, std::string>{{10, "bash"}}));
  // Everything is read again within the bound.
  int scans = 1;
  while (!imagesByPid(b).empty() && scans < 20) ++scans;
  EXPECT_LE(scans, 16);
}

TEST(ProcessList, UnreadableProcIsAnError) {
  TempDir tmp;
  EXPECT_EQ(errorOf([&] { LinuxBackend(tmp.path() / "none").processList(); }),
            "can't read the process list");
}

// --- sealing

struct Seal : ::testing::Test {
  TempDir tmp;
  fs::path dir = tmp.path() / "conf" / "DaderururAriz";
  fs::path keyFile = dir / "secret.key";
};

TEST_F(Seal, RoundTripsAndPersistsTheKey) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  const std::string plains[] = {"", "x", "hunter2 ünï", binary, std::string(100000, 'z')};
  std::vector<std::string> seals;
  {
    LinuxBackend b("/proc", dir);
    for (const auto& p : plains) {
      std::string s = b.protect(p);
      EXPECT_TRUE(s.starts_with("ovs1:"));
      EXPECT_EQ(s.find_first_not_of(
                    "ovs1:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                std::string::npos);
      if (p.size() >= 8) {  // a short text may turn up in base64 by chance
        EXPECT_EQ(s.find(p), std::string::npos);
      }
      EXPECT_EQ(b.unprotect(s), p);
      seals.push_back(s);
    }
    EXPECT_NE(b.protect("same"), b.protect("same"));  // fresh nonce each time
  }
  LinuxBackend again("/proc", dir);
  for (size_t i = 0; i < seals.size(); ++i) EXPECT_EQ(again.unprotect(seals[i]), plains[i]);
}

TEST_F(Seal, KeyFileIsPrivate) {
  LinuxBackend("/proc", dir).protect("s");
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(keyFile), 0600u);
  EXPECT_EQ(fs::file_size(keyFile), 32u);
  // Only the key is left behind, no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Seal, LooseModesAreTightened) {
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(0755));
  LinuxBackend("/proc", dir).protect("s");
  EXPECT_EQ(modeOf(dir), 0700u);

  fs::permissions(keyFile, fs::perms(0644));
  std::string s = LinuxBackend("/proc", dir).protect("t");
  EXPECT_EQ(modeOf(keyFile), 0600u);
  EXPECT_EQ(LinuxBackend("/proc", dir).unprotect(s), "t");
}

TEST_F(Seal, ForgedOrDamagedSealsAreRefused) {
  LinuxBackend b("/proc", dir);
  std::string good = b.protect("the secret");
  std::vector<std::string> bad = {
      "",
      "ovs1:",
      "ovs2:" + good.substr(5),
      good.substr(5),
      good.substr(0, good.size() - 4),        // truncated
      good + "AAAA",                          // extended
      good.substr(0, good.size() - 1),        // not base64 any more
      "ovs1:" + std::string(40, '!') ,
      "ovs1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==",  // too short for nonce and tag
  };
  // One changed character in the nonce, the ciphertext and the tag.
  for (size_t at : {size_t(6), size_t(5 + 20), good.size() - 6}) {
    std::string t = good;
    t[at] = t[at] == 'A' ? 'B' : 'A';
    bad.push_back(t);
  }
  for (const auto& s : bad) EXPECT_EQ(errorOf([&] { b.unprotect(s); }), "can't unseal the secret") << s;
  EXPECT_EQ(b.unprotect(good), "the secret");

  // Another user's (or machine's) key cannot open it.
  LinuxBackend other("/proc", tmp.path() / "other");
  other.protect("x");
  EXPECT_EQ(errorOf([&] { other.unprotect(good); }), "can't unseal the secret");
}

TEST_F(Seal, NoKeyYetMeansNothingToUnsealAndNoKeyIsMade) {
  LinuxBackend b("/proc", dir);
  std::string forged = LinuxBackend("/proc", tmp.path() / "elsewhere").protect("x");
  EXPECT_EQ(errorOf([&] { b.unprotect(forged); }), "can't unseal the secret");
  EXPECT_FALSE(fs::exists(keyFile));
}

TEST_F(Seal, DamagedKeyIsAnErrorAndKeptAsItIs) {
  for (std::string content : {std::string(31, 'k'), std::string(33, 'k'), std::string()}) {
    fs::create_directories(dir);
    writeText(keyFile, content);
    LinuxBackend b("/proc", dir);
    EXPECT_EQ(errorOf([&] { b.protect("s"); }), "the key for sealed settings is damaged");
    EXPECT_EQ(errorOf([&] { b.unprotect("ovs1:" + std::string(40, 'A')); }),
              "the key for sealed settings is damaged");
    EXPECT_EQ(readText(keyFile), content);
  }
}

TEST_F(Seal, KeyBehindASymlinkIsNotUsed) {
  LinuxBackend("/proc", tmp.path() / "real").protect("x");
  fs::create_directories(dir);
  fs::create_symlink(tmp.path() / "real/secret.key", keyFile);
  EXPECT_NE(errorOf([&] { LinuxBackend("/proc", dir).protect("s"); }), "(no error)");
}

TEST_F(Seal, ConcurrentFirstUseMakesOneKey) {
  // Separate backends stand for separate runs racing to make the key.
  std::vector<std::string> seals(8);
  std::vector<std::string> errors(8);
  {
    std::vector<std::jthread> ts;
    for (size_t i = 0; i < seals.size(); ++i)
      ts.emplace_back([&, i] {
        try {
          seals[i] = LinuxBackend("/proc", dir).protect("v" + std::to_string(i));
        } catch (const Error& e) {
          errors[i] = e.what();
        }
      });
  }
  LinuxBackend later("/proc", dir);
  for (size_t i = 0; i < seals.size(); ++i) {
    EXPECT_EQ(errors[i], "");
    EXPECT_EQ(later.unprotect(seals[i]), "v" + std::to_string(i));
  }
}

TEST_F(Seal, SharedBackendFromManyThreads) {
  LinuxBackend b("/proc", dir);
  std::vector<std::jthread> ts;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&, i] {
      for (int j = 0; j < 20; ++j) {
        std::string p = std::to_string(i * 100 + j);
        if (b.unprotect(b.protect(p)) == p) ++ok;
      }
    });
  ts.clear();
  EXPECT_EQ(ok.load(), 160);
}

TEST_F(Seal, DefaultFolderIsUnderConfig) {
  EnvGuard env;
  env.set("XDG_CONFIG_HOME", (tmp.path() / "xdg").string());
  LinuxBackend b;
  EXPECT_EQ(b.secretFolder(), tmp.path() / "xdg/DaderururAriz");
  b.protect("x");
  EXPECT_TRUE(fs::exists(tmp.path() / "xdg/DaderururAriz/secret.key"));
  b.setSecretFolder(dir);
  EXPECT_EQ(b.secretFolder(), dir);
  std::string s = b.protect("y");
  EXPECT_TRUE(fs::exists(keyFile));
  EXPECT_EQ(LinuxBackend("/proc", dir).unprotect(s), "y");
}

// --- opening

// Children of ours that have ended but were not reaped.
int zombieChildren() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string stat = readText(e.path() / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid() && state == 'Z') ++n;
  }
  return n;
}

struct Open : ::testing::Test {
  TempDir tmp;
  EnvGuard env;
  fs::path bin = tmp.path() / "bin";
  fs::path out = tmp.path() / "out";
  void SetUp() override {
    fs::create_directories(bin);
    fs::create_directories(out);
    // Records its arguments NUL-separated, what its standard streams are, and
    // whether a descriptor of ours leaked in; the rename marks it done.
    writeText(bin / "xdg-open",
              "#!/bin/sh\n"
              "o='" + out.string() + "'\n"
              "printf '%s\\0' \"$@\" > \"$o/args.tmp\"\n"
              "f=$(/bin/readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
              "printf '%s\\n' \"$f\" > \"$o/fds\"\n"
              "if [ -e /proc/$$/fd/57 ]; then echo leaked; else echo clean; fi > \"$o/leak\"\n"
              "/bin/cat /proc/$$/stat > \"$o/stat\"\n"
              "/bin/cat /proc/$$/status > \"$o/status\"\n"
              "/bin/mv \"$o/args.tmp\" \"$o/args\"\n");
    fs::permissions(bin / "xdg-open", fs::perms(0755));
    env.set("PATH", bin.string());
  }
  std::string run(const std::string& target) {
    fs::remove(out / "args");
    LinuxBackend().openURL(target);
    if (!eventually([&] { return fs::exists(out / "args"); })) return "(never ran)";
    return readText(out / "args");
  }
};

TEST_F(Open, ArgumentArrivesVerbatimWithoutAShell) {
  const std::string targets[] = {
      "https://example.org/a b?c=\"d\";e&f|g>h",
      "$(touch " + (tmp.path() / "pwned").string() + ")",
      "`touch " + (tmp.path() / "pwned").string() + "`",
      "it's; rm -rf ~",
      "/home/me/My Mods/FS25_x.zip",
      "ünïcödé\\path",
      " -leading-blank",
  };
  int leaky[2];
  ASSERT_EQ(::pipe(leaky), 0);
  // A server ignores SIGPIPE; what it starts must not inherit that.
  struct sigaction ign {}, old {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old);
  ASSERT_EQ(::dup2(leaky[0], 57), 57);  // inheritable on purpose
  for (const auto& t : targets) {
    EXPECT_EQ(run(t), t + '\0') << t;
    EXPECT_EQ(readText(out / "fds"), "/dev/null\n/dev/null\n/dev/null\n");
    EXPECT_EQ(readText(out / "leak"), "clean\n");
    // Its own session, so a terminal hang-up here does not reach the browser.
    std::string stat = readText(out / "stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state, ppid, pgrp, sid;
    fields >> state >> ppid >> pgrp >> sid;
    EXPECT_EQ(sid, stat.substr(0, stat.find(' ')));
    std::string status = readText(out / "status");
    size_t at = status.find("SigIgn:\t");
    ASSERT_NE(at, std::string::npos);
    unsigned long long ignored = std::stoull(status.substr(at + 8, 16), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
  }
  sigaction(SIGPIPE, &old, nullptr);
  ::close(57);
  ::close(leaky[0]);
  ::close(leaky[1]);
  EXPECT_FALSE(fs::exists(tmp.path() / "pwned"));
  EXPECT_TRUE(eventually([] { return zombieChildren() == 0; }));
}

TEST_F(Open, RefusesOptionsAndEmptyWithoutStartingAnything) {
  for (const char* t : {"-x", "", "--version"}) {
    std::string err = errorOf([&] { LinuxBackend().openURL(t); });
    EXPECT_TRUE(err.starts_with("refusing to open ")) << err;
  }
  EXPECT_FALSE(fs::exists(out / "args.tmp"));
  EXPECT_FALSE(fs::exists(out / "args"));
}

// An address no handler takes is reported from the opener's exit status; an opener
// that goes on running (it became the handler) counts as opened.
TEST_F(Open, ExitStatusDecides) {
  struct Case {
    const char* script;
    std::string err;
  } cases[] = {
      {"exit 0", "(no error)"},
      {"exit 3", "code 3"},
      {"exit 4", "code 4"},
      {"kill -9 $$", "ended by signal 9"},
  };
  for (const auto& c : cases) {
    writeText(bin / "xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
    fs::permissions(bin / "xdg-open", fs::perms(0755));
    EXPECT_EQ(errorOf([] { LinuxBackend().openURL("https://example.org"); }), c.err) << c.script;
  }
  EXPECT_TRUE(eventually([] { return zombieChildren() == 0; }));
}

TEST_F(Open, MissingOpenerIsAClearError) {
  env.set("PATH", (tmp.path() / "empty").string());
  EXPECT_EQ(errorOf([] { LinuxBackend().openURL("https://example.org"); }),
            "no desktop opener (xdg-open) found");
}
}  // namespace
}  // namespace ov::platform

namespace ov::platform {
namespace {
// The dialog boxes go through the fake dialog tool of tests/tools, found on PATH.
struct Dialogs : ::testing::Test {
  TempDir dir;
  EnvGuard env;
  fs::path log = dir.path() / "zenity.log";
  void SetUp() override {
    env.set("PATH", std::string(OV_SOURCE_DIR) + "/tests/tools/fake-zenity:/usr/bin:/bin");
    env.set("DISPLAY", ":99");
    env.unset("WAYLAND_DISPLAY");
    env.set("FAKE_ZENITY_LOG", log.string());
  }
  std::string calls() {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(Dialogs, QuestionAnswersByExitStatus) {
  LinuxBackend b;
  struct Case { const char* exit; bool yes; } cases[] = {{"0", true}, {"1", false}, {"5", false}, {"255", false}};
  for (auto& c : cases) {
    env.set("FAKE_ZENITY_EXIT", c.exit);
    EXPECT_EQ(b.askYesNo("Title", "Send it?"), c.yes) << c.exit;
  }
  // Texts travel as whole arguments without markup; a text that looks like an option stays a text.
  fs::remove(log);
  env.set("FAKE_ZENITY_EXIT", "0");
  EXPECT_TRUE(b.askYesNo("-t <b>x</b>", "--info\nline two"));
  EXPECT_EQ(calls(), "--question\n--no-markup\n--default-cancel\n--title=-t <b>x</b>\n--text=--info\nline two\n--\n");
  fs::remove(log);
  b.inform("T", "Sent. Your log code is AB12");
  EXPECT_EQ(calls(), "--info\n--no-markup\n--title=T\n--text=Sent. Your log code is AB12\n--\n");
}

TEST_F(Dialogs, NoDisplayOrNoToolIsNo) {
  LinuxBackend b;
  env.set("FAKE_ZENITY_EXIT", "0");
  env.unset("DISPLAY");
  EXPECT_FALSE(b.askYesNo("T", "x"));
  b.inform("T", "x");
  EXPECT_FALSE(fs::exists(log));  // the tool was not even started
  env.set("DISPLAY", ":99");
  env.set("PATH", dir.path().string());
  EXPECT_FALSE(b.askYesNo("T", "x"));
  b.inform("T", "x");
  env.set("PATH", std::string(OV_SOURCE_DIR) + "/tests/tools/fake-zenity");
  env.unset("DISPLAY");
  env.set("WAYLAND_DISPLAY", "wayland-0");
  EXPECT_TRUE(b.askYesNo("T", "x"));
}
}  // namespace
}  // namespace ov::platform
