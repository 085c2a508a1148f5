/*
 * Checks PC media along both of its paths: a helper line parsed, turned into a state and written
 * with its art to pcmedia.xml, and a command checked, queued and passed on to a player. The plain
 * tests call the parsing, naming and limit functions directly. The fixture tests start the helper
 * by touching the watch file and calling pcMediaTick, then wait for the state file, because the
 * helper works in the background. The helper and the held art are shared by the whole process, so
 * the fixture resets them around each test. The runner, clock and restart wait can be replaced,
 * while the last tests use the real runner with mock players on a private bus.
 */
#include "media/pc_media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <pugixml.hpp>
#include <thread>

#include "base/base64.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "fake_hub.h"
#include "media/bus_handlers.h"
#include "platform/dbus_test_util.h"
#include "platform/test_env.h"
#include "shell/reply.h"

namespace ov::media {
namespace {
using namespace std::chrono_literals;
using platform::testing::TempDir;

// Waits for work done on other threads: 3000 tries 10 ms apart, so at least 30 s before giving up.
// A condition that holds early returns at once, so the long limit costs time only in a failing
// test.
template <class F>
bool pcEventually(F f) {
  for (int i = 0; i < 3000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look after the final sleep, whose result decides.
  return f();
}

// pcmedia.xml as (name, value) pairs in their order; empty when missing or unreadable.
std::vector<std::pair<std::string, std::string>> pcStateFile(const fs::path& V) {
  pugi::xml_document d;
  std::vector<std::pair<std::string, std::string>> out;
  if (!d.load_file((V / "pcmedia.xml").c_str())) return out;
  for (auto a : d.child("pcmedia").attributes()) out.emplace_back(a.name(), a.value());
  return out;
}
std::string pcAttr(const fs::path& V, const std::string& name) {
  for (auto& [k, v] : pcStateFile(V))
    if (k == name) return v;
  return "<none>";
}
// The message of a refused call, or an empty text when it was accepted. Only Error is caught;
// another exception fails the test.
std::string pcRefusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}
// Empty values add no field at all, so by default the request doesn't say who sends it.
bridge::Request pcCmd(const std::string& cmd, const std::string& ms = "", const std::string& as = "") {
  bridge::Request r;
  r.Kind = "pcMediaCmd";
  if (!as.empty()) r.Fields.push_back({"as", as});
  r.Fields.push_back({"cmd", cmd});
  if (!ms.empty()) r.Fields.push_back({"ms", ms});
  return r;
}
// Stands for a page that last asked for PC media the given time ago. pcMediaTick judges by the
// file's age, so the tests needn't wait.
void pcTouchWatch(const fs::path& V, std::chrono::seconds age = 0s) {
  std::ofstream(V / "pcmedia_watch.xml") << "<pcmedia_watch/>";
  // The stream above is a temporary and closes at the end of its statement, so no late write can
  // renew the time set here.
  fs::last_write_time(V / "pcmedia_watch.xml", fs::file_time_type::clock::now() - age);
}

// Every test starts and ends without a helper, with the real clock and runner.
struct PcMediaTest : ::testing::Test {
  TempDir dir;
  fs::path V = dir.path();
  // A failed reset stops the test here, before a helper left from another test can disturb it.
  void SetUp() override { ASSERT_TRUE(testing::resetPcMedia()); }
  void TearDown() override {
    // EXPECT rather than ASSERT, so the hooks below are put back even when the reset fails.
    EXPECT_TRUE(testing::resetPcMedia());
    testing::setRunner(nullptr);
    testing::setNow(nullptr);
    testing::setRestartWait(nullptr);
  }
  // Atomic because the hook runs on the helper's thread while the test reads the count.
  std::atomic<int> restartWaits{0};
  // Starts the helper, counting restart waits (none may come), and waits for "unsupported".
  void startExpectingUnsupported() {
    // Returning true gives up restarting, so a wrong retry is counted once and doesn't go round
    // for ever.
    testing::setRestartWait([this](PcHelperCtl&, std::chrono::milliseconds) {
      restartWaits++;
      return true;
    });
    pcTouchWatch(V);
    pcMediaTick(V);
    // ASSERT leaves only this helper function; the lines after the call in the test still run.
    ASSERT_TRUE(pcEventually([&] { return pcAttr(V, "err") == "unsupported"; }));
    EXPECT_EQ(pcAttr(V, "ok"), "false");
  }
};

TEST(PcMediaNames, AppIdsGiveDisplayNames) {
  // The name is the part after "!", after the last slash or dot, and without .exe in either case,
  // with its first letter raised. A separator with nothing behind it stays, as in "dot.". The 36
  // character name is cut to 32, the last of them the ellipsis.
  const std::pair<const char*, const char*> cases[] = {
      {"Microsoft.ZuneMusic_8wekyb3d8bbwe!Microsoft.ZuneMusic", "Media Player"},
      {"SomeApp_abc123!Player", "Player"},
      {"C:\\Tools\\foo.EXE", "Foo"},
      {"com.example.player", "Player"},
      {"   ", ""},
      {"", ""},
      {"spotify", "Spotify"},
      {"org.mozilla.firefox", "Firefox"},
      {"Chromium.exe", "Chromium"},
      {"/usr/bin/mpv", "Mpv"},
      {"_leading", "_leading"},  // an underscore in first place is not a separator
      {"trailing!", "Trailing!"},
      {"dot.", "Dot."},
      {"élan", "Élan"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "Abcdefghijklmnopqrstuvwxyz01234…"},
  };
  for (auto [id, name] : cases) EXPECT_EQ(pcAppName(id), name) << id;
}

TEST(PcMediaCommands, CommandLinesAndRefusals) {
  // A wanted text that starts with "!" is a refusal. Commands must match exactly, so "Play" and "
  // play" fail, while a position may have spaces around it. The last position allowed is 172800000
  // ms, which is 48 hours; one more is refused.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"toggle", "", "toggle"},
      {"play", "", "play"},
      {"pause", "", "pause"},
      {"next", "", "next"},
      {"prev", "", "prev"},
      {"seek", " 5000 ", "seek 5000"},
      {"seek", "172800000", "seek 172800000"},
      {"seek", "0", "seek 0"},
      {"seek", "172800001", "!bad position"},
      {"seek", "-1", "!bad position"},
      {"seek", "abc", "!bad position"},
      {"seek", "", "!bad position"},
      {"seek", "1.5", "!bad position"},
      {"Play", "", "!unknown command \"Play\""},
      {" play", "", "!unknown command \" play\""},
      {"x\"y", "", "!unknown command \"x\\\"y\""},
      {"volume", "50", "!changing other apps' volume is not allowed"},
  };
  for (auto [cmd, ms, want] : cases) {
    std::string got;
    try {
      got = pcMediaCmdLine(cmd, ms);
    } catch (const Error& e) {
      // The mark keeps a refusal from passing for a command line with the same text.
      got = std::string("!") + e.what();
    }
    EXPECT_EQ(got, want) << cmd << " " << ms;
  }
}

TEST(PcMediaLimit, KeepsTheFirstBytesAndReportsEveryWriteWhole) {
  std::string kept;
  // Of the 2500 bytes in the first two writes, 2000 are kept: all 1500 a's and 500 of the b's.
  // Each write still reports its full length, so the sender sees no short write and carries on.
  LimitWriter w([&](std::string_view b) { kept += b; }, 2000);
  EXPECT_EQ(w.write(std::string(1500, 'a')), 1500u);
  EXPECT_EQ(w.write(std::string(1000, 'b')), 1000u);
  EXPECT_EQ(w.write("c"), 1u);
  EXPECT_EQ(kept, std::string(1500, 'a') + std::string(500, 'b'));
}

TEST(PcMediaLines, ParsingAndTypes) {
  // A byte order mark, leading spaces and a trailing carriage return are all passed over, and a
  // null picture counts as none.
  pcLine l = parsePCLine("\xEF\xBB\xBF  {\"ok\":true,\"title\":\"T\",\"status\":4,\"art\":null}\r");
  EXPECT_TRUE(l.ok);
  EXPECT_EQ(l.title, "T");
  EXPECT_EQ(l.status, 4);
  EXPECT_FALSE(l.hasArt);
  // Fields are strict about their type: 1 is no boolean, and 1e3 is refused because JSON reads it
  // as a floating point number. The other cases are a number too large for 64 bits, a line that
  // isn't an object, and one cut short.
  for (const char* bad : {"hello", "", "[1]", "{\"ok\":1}", "{\"status\":4.5}", "{\"title\":3}", "{\"pos\":1e3}",
                          "{\"dur\":99999999999999999999}", "{\"ok\":true"})
    EXPECT_THROW(parsePCLine(bad), Error) << bad;
  // Broken UTF-8 inside a text reads as U+FFFD rather than losing the line.
  EXPECT_EQ(parsePCLine("{\"ok\":true,\"title\":\"a\xff\"}").title, "a\xEF\xBF\xBD");
}

TEST(PcMediaLines, StateFromLine) {
  // A fixed time, so each case can place its update before or after it exactly.
  constexpr int64_t now = 1'700'000'000'000;
  struct Case {
    const char* what;
    pcLine line;
    bool active, playing;
    int64_t pos, dur;
    bool canSeek;
    std::string title, err;
  };
  // Each line made here is ok, active and seekable and carries an error text, so a case shows what
  // status, title, times and length change by themselves.
  auto mk = [](int64_t status, std::string title, int64_t pos, int64_t dur, int64_t upd) {
    pcLine l;
    l.ok = l.active = true;
    l.status = status;
    l.title = std::move(title);
    l.pos = pos;
    l.dur = dur;
    l.upd = upd;
    l.seek = true;
    l.err = "kept";
    return l;
  };
  // A line left at its defaults apart from the error. Its 300 characters come out as 199 and an
  // ellipsis, 200 in all.
  pcLine down;
  down.err = std::string(300, 'e');
  // While playing, the time since the update is added: 10000 + 2000 = 12000. The sum stops at the
  // length, so 59000 + 5000 gives 60000. An update in the future, or 1 ms more than six hours old,
  // adds nothing. A length of zero or 48 hours counts as unknown, which also clears the position
  // and seeking. Paused without a title means no player at all, and even the error is dropped.
  const Case cases[] = {
      {"paused without a title", mk(5, "", 0, 0, 0), false, false, 0, 0, false, "", ""},
      {"playing without a title", mk(4, "", 10, 60000, 0), true, true, 10, 60000, true, "", "kept"},
      {"no length", mk(4, "T", 5000, 0, 0), true, true, 0, 0, false, "T", "kept"},
      {"48 hours is no length", mk(5, "T", 5000, 172'800'000, 0), true, false, 0, 0, false, "T", "kept"},
      {"past the end", mk(5, "T", 70000, 60000, 0), true, false, 60000, 60000, true, "T", "kept"},
      {"runs on while playing", mk(4, "T", 10000, 60000, now - 2000), true, true, 12000, 60000, true, "T", "kept"},
      {"future update", mk(4, "T", 10000, 60000, now + 2000), true, true, 10000, 60000, true, "T", "kept"},
      {"old update", mk(4, "T", 10000, 60000, now - 21'600'001), true, true, 10000, 60000, true, "T", "kept"},
      {"paused stays", mk(5, "T", 10000, 60000, now - 2000), true, false, 10000, 60000, true, "T", "kept"},
      {"runs on to the end", mk(4, "T", 59000, 60000, now - 5000), true, true, 60000, 60000, true, "T", "kept"},
      {"control characters", mk(4, "a\x01\tb\n", 0, 0, 0), true, true, 0, 0, false, "a b", "kept"},
      {"helper down", down, false, false, 0, 0, false, "", std::string(199, 'e') + "…"},
  };
  for (const auto& c : cases) {
    const pcState s = pcStateFrom(now, c.line);
    EXPECT_EQ(s.active, c.active) << c.what;
    EXPECT_EQ(s.playing, c.playing) << c.what;
    EXPECT_EQ(s.pos, c.pos) << c.what;
    EXPECT_EQ(s.dur, c.dur) << c.what;
    EXPECT_EQ(s.canSeek, c.canSeek) << c.what;
    EXPECT_EQ(s.title, c.title) << c.what;
    EXPECT_EQ(s.err, c.err) << c.what;
  }
  // A 1 MiB title keeps 160 characters.
  const pcState big = pcStateFrom(now, mk(4, std::string(1 << 20, 'x'), 0, 0, 0));
  // The ellipsis is the last of the 160.
  EXPECT_EQ(big.title, std::string(159, 'x') + "…");
}

TEST_F(PcMediaTest, ALineBecomesTheStateFile) {
  // One second after the upd value in the line below, so the playing position goes from 1000 to
  // 2000.
  testing::setNow([] { return int64_t(1'700'000'000'000); });
  // A line that can't be parsed must not create or change the state file.
  pcMediaLine(V, "hello");
  EXPECT_FALSE(fs::exists(V / "pcmedia.xml"));
  pcMediaLine(V,
              R"({"ok":true,"active":true,"status":4,"app":"spotify","title":"Song","artist":"Band","album":"LP",)"
              R"("key":"k1","pos":1000,"dur":200000,"upd":1699999999000,"next":true,"prev":false,"seek":true,"toggle":true})");
  const auto st = pcStateFile(V);
  std::vector<std::string> names;
  for (auto& [k, v] : st) names.push_back(k);
  // The order is part of the check. With no error and no picture, err and artColor aren't written
  // at all, while art is there but empty.
  EXPECT_EQ(names, (std::vector<std::string>{"time", "ok", "active", "playing", "app", "title", "artist", "album", "pos",
                                             "dur", "canNext", "canPrev", "canSeek", "canToggle", "art"}));
  EXPECT_EQ(pcAttr(V, "app"), "Spotify");
  EXPECT_EQ(pcAttr(V, "pos"), "2000");
  EXPECT_EQ(pcAttr(V, "canPrev"), "false");
  EXPECT_EQ(pcAttr(V, "art"), "");
  EXPECT_EQ(pcAttr(V, "time").size(), 19u);
  // A failure line replaces the whole state, so the song from the line before must be gone.
  pcMediaLine(V, R"({"ok":false,"err":"Windows did not answer"})");
  EXPECT_EQ(pcAttr(V, "ok"), "false");
  EXPECT_EQ(pcAttr(V, "err"), "Windows did not answer");
  EXPECT_EQ(pcAttr(V, "title"), "");
}

// A runner that takes no commands and reports nothing until stopped.
std::optional<PcRunError> pcIdleRunner(PcHelperCtl& ctl, const std::function<void(std::string_view)>&) {
  // waitClosed may also return because the hour is over, so it is asked again until the helper is
  // really closed.
  while (!ctl.waitClosed(1h)) {
  }
  return std::nullopt;
}

TEST_F(PcMediaTest, WatchFileStartsAndStopsTheHelper) {
  // This runner never takes a command, so the queue fills up and can be counted below.
  testing::setRunner(pcIdleRunner);
  pcMediaTick(V);
  EXPECT_FALSE(testing::pcRunning()) << "no watch file";
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("next")); }), "PC media is not running");
  // One second under the limit: a watch file 29 s old still starts the helper, and one 30 s old
  // stops it further down.
  pcTouchWatch(V, 29s);
  pcMediaTick(V);
  EXPECT_TRUE(testing::pcRunning());
  // A second tick with a fresh watch file must leave the helper running.
  pcMediaTick(V);
  EXPECT_TRUE(testing::pcRunning());
  // Refusals that never reach the queue, also while it runs.
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("next", "", "guest2")); }),
            "PC media only works for the player on this PC");
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("volume")); }), "changing other apps' volume is not allowed");
  // The first command to enter the queue. The refusals above took no place in it.
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("next", "", "host")); }), "");
  // Seven more make eight, which fills the queue; the ninth, below, is refused as busy.
  for (int i = 1; i < 8; i++) EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("seek", "10")); }), "") << i;
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("next")); }), "PC media is busy");
  pcTouchWatch(V, 30s);
  pcMediaTick(V);
  EXPECT_FALSE(testing::pcRunning());
  // The empty state is written after the helper has stopped, on its own time, so it has to be
  // waited for.
  ASSERT_TRUE(pcEventually([&] { return pcAttr(V, "ok") == "true"; }));
  const auto st = pcStateFile(V);
  // Everything but the time and ok must be back at its empty value, with no trace of a player.
  for (auto& [k, v] : st)
    if (k != "time" && k != "ok") {
      EXPECT_TRUE(v == "false" || v == "0" || v.empty()) << k << "=" << v;
    }
  EXPECT_EQ(pcAttr(V, "artColor"), "<none>");
  EXPECT_EQ(pcAttr(V, "err"), "<none>");
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("next")); }), "PC media is not running");
}

TEST_F(PcMediaTest, FailingHelperIsRestartedWithAGrowingWait) {
  std::mutex mu;
  std::vector<int64_t> waits;
  int runs = 0;
  // Each run fails. Only the first reports an error line before it ends, so the two sources of the
  // error text can be told apart.
  testing::setRunner([&](PcHelperCtl&, const std::function<void(std::string_view)>& onLine) {
    // The runner and the wait hook run off the test's thread, so runs and waits are touched only
    // under this lock.
    std::scoped_lock l(mu);
    if (++runs == 1) onLine(R"({"ok":false,"err":"media sessions unavailable: no manager"})");
    return std::optional<PcRunError>(PcRunError{"exit status 2"});
  });
  testing::setRestartWait([&](PcHelperCtl& ctl, std::chrono::milliseconds d) {
    std::scoped_lock l(mu);
    waits.push_back(d.count() / 1000);
    if (waits.size() == 1) {
      // The error the helper itself reported is kept; its exit status must not replace it.
      EXPECT_EQ(pcAttr(V, "err"), "media sessions unavailable: no manager");
    }
    if (waits.size() == 2) {
      // The second run printed nothing, so its exit status is all there is to show.
      EXPECT_EQ(pcAttr(V, "err"), "exit status 2");
    }
    // True ends the restarts, after eight waits or once the helper is closed.
    return waits.size() >= 8 || ctl.closed();
  });
  pcTouchWatch(V);
  pcMediaTick(V);
  ASSERT_TRUE(pcEventually([&] {
    std::scoped_lock l(mu);
    return waits.size() >= 8;
  }));
  std::scoped_lock l(mu);
  // The wait starts at 3 s and doubles: 3 * 2 * 2 * 2 * 2 * 2 = 96. It stays there from the sixth
  // wait on.
  EXPECT_EQ(waits, (std::vector<int64_t>{3, 6, 12, 24, 48, 96, 96, 96}));
  EXPECT_EQ(pcAttr(V, "ok"), "false");
}

TEST_F(PcMediaTest, UnsupportedRunnerIsNotRetried) {
  std::atomic<int> runs = 0;
  testing::setRunner([&](PcHelperCtl&, const std::function<void(std::string_view)>&) {
    runs++;
    return std::optional<PcRunError>(pcUnsupported());
  });
  startExpectingUnsupported();
  // Leaves time for a wrong second run to start; without the pause the count could be read too
  // early.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(restartWaits, 0);
}

// ---- album art

std::string pcPng(const TempDir& dir, int w, int h, std::function<std::array<uint8_t, 4>(int, int)> px) {
  // Paints a picture pixel by pixel with px, then returns the bytes of its PNG file. Each call in
  // the same folder writes over pic.png, so callers keep the bytes and not the path.
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      auto c = px(x, y);
      // Rows follow each other without gaps, four bytes to a pixel: in a 640 wide picture, x = 2
      // in row 1 starts at (640 + 2) * 4 = 2568.
      std::copy(c.begin(), c.end(), &p.rgba[(size_t(y) * w + x) * 4]);
    }
  const fs::path f = dir.path() / "pic.png";
  shell::writePNG(f, p);
  std::ifstream in(f, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Left half red, right half blue: the crop shows where the square was taken.
std::array<uint8_t, 4> pcHalves(int x, int w) {
  return x < w / 2 ? std::array<uint8_t, 4>{200, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 200, 255};
}
std::vector<std::string> pcArtFiles(const fs::path& V) {
  std::vector<std::string> out;
  // With an error code instead of an exception, a missing folder simply gives an empty list.
  std::error_code ec;
  for (auto& e : fs::directory_iterator(V / "pcmedia", ec)) out.push_back(e.path().filename().string());
  // A folder is listed in no set order, so the names are sorted for comparing.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(PcMediaTest, ArtFilesCropShrinkAndReplace) {
  TempDir pics;
  // 640 x 480: the square starts 80 pixels in, so the red part is 240 wide, not 320.
  const std::string wide = pcPng(pics, 640, 480, [](int x, int) { return pcHalves(x, 640); });
  auto [file, id] = pcMediaArtBytes(V, wide);
  EXPECT_EQ(id.size(), 10u);
  EXPECT_EQ(file, "pcmedia/art_" + id + "_480x480.png");
  {
    std::ifstream in(V / file, std::ios::binary);
    Picture got = decodePicture(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    ASSERT_EQ(got.width, 480);
    // Read from the first row, as no row offset is added. Column 239 was 80 + 239 = 319 in the
    // source, the last red one; the next line looks at the blue channel of column 320.
    EXPECT_EQ(got.rgba[(239) * 4], 200);        // still red at 239
    EXPECT_EQ(got.rgba[(240) * 4 + 2], 200);    // blue from 240
  }
  // 1000 x 800 becomes 512 x 512 and the older file goes.
  const std::string big = pcPng(pics, 1000, 800, [](int x, int) { return pcHalves(x, 1000); });
  auto [bigFile, bigId] = pcMediaArtBytes(V, big);
  EXPECT_EQ(bigFile, "pcmedia/art_" + bigId + "_512x512.png");
  // Cuts off the eight characters of "pcmedia/" to leave the bare file name.
  EXPECT_EQ(pcArtFiles(V), std::vector<std::string>{bigFile.substr(8)});
}

// A link in place of the art folder (to a folder holding art files) is replaced by a
// real folder: the new art is written there and the target keeps its files.
TEST_F(PcMediaTest, ArtFolderLinkIsReplacedAndItsTargetKept) {
  TempDir pics, elsewhere;
  writeFileAtomic(elsewhere.path() / "art_0000000000_512x512.png", "keep");
  // The link can only be made when nothing has its name yet.
  fs::remove_all(V / "pcmedia");
  fs::create_directories(V);
  fs::create_directory_symlink(elsewhere.path(), V / "pcmedia");
  const std::string wide = pcPng(pics, 64, 64, [](int x, int) { return pcHalves(x, 64); });
  auto [file, id] = pcMediaArtBytes(V, wide);
  // symlink_status doesn't follow links, so a link still in place would fail here even though it
  // leads to a folder.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(V / "pcmedia")));
  EXPECT_EQ(pcArtFiles(V), std::vector<std::string>{file.substr(8)});
  EXPECT_EQ(readFile(elsewhere.path() / "art_0000000000_512x512.png"), "keep");
}

TEST_F(PcMediaTest, SamePictureForTheHeldTrackIsNotWrittenAgain) {
  TempDir pics;
  const std::string pic = pcPng(pics, 64, 64, [](int x, int) { return pcHalves(x, 64); });
  pcMediaLine(V, R"({"ok":true,"active":true,"status":4,"title":"T","key":"k","art":")" + base64Encode(pic) + "\"}");
  const std::string file = pcAttr(V, "art");
  ASSERT_TRUE(file.starts_with("pcmedia/art_")) << file;
  EXPECT_EQ(pcAttr(V, "artColor").size(), 6u);
  // Deleting the file makes a second write visible: it would bring the file back.
  fs::remove(V / file);
  pcMediaLine(V, R"({"ok":true,"active":true,"status":4,"title":"T","key":"k","art":")" + base64Encode(pic) + "\"}");
  EXPECT_EQ(pcAttr(V, "art"), file);
  EXPECT_FALSE(fs::exists(V / file)) << "decoded and written again";
  // A picture that does not decode leaves the held one published.
  pcMediaLine(V, R"({"ok":true,"active":true,"status":4,"title":"T","key":"k","art":"AAAA"})");
  // The bytes sent with "AAAA" are three zeros, which are no picture.
  EXPECT_EQ(pcAttr(V, "art"), file);
}

TEST_F(PcMediaTest, BlankPicturesAndTints) {
  TempDir pics;
  const std::string grey = pcPng(pics, 40, 40, [](int, int) { return std::array<uint8_t, 4>{90, 90, 90, 255}; });
  // Nothing held: a blank picture is used, its tint grey (three equal channels, raised to 140).
  auto [gFile, gId] = pcMediaArtBytes(V, grey);
  EXPECT_NE(gFile, "");
  // 8c is 140 in hex, and 90 was raised to it in all three channels.
  EXPECT_EQ(std::get<2>(testing::heldArt()), "8c8c8c");
  // Held: a new blank picture leaves the old one in place.
  const std::string colour = pcPng(pics, 40, 40, [](int x, int) { return pcHalves(x, 40); });
  auto [cFile, cId] = pcMediaArtBytes(V, colour);
  // Forgets the held picture, so that the line below has to set it again; cId stays for comparing.
  testing::resetPcMedia();
  {
    // The line handler holds what the art gives; here by a line with the picture.
    pcMediaLine(V, R"({"ok":true,"active":true,"status":4,"title":"T","key":"k","art":")" + base64Encode(colour) + "\"}");
    const std::string held = pcAttr(V, "art");
    // Not quite grey, but so dark and even that it still counts as blank.
    const std::string grey2 = pcPng(pics, 30, 30, [](int, int) { return std::array<uint8_t, 4>{10, 12, 14, 255}; });
    auto [f, id] = pcMediaArtBytes(V, grey2);
    EXPECT_EQ(f, held);
    // The id comes from the picture's bytes, so the same picture has its old id again after the
    // reset.
    EXPECT_EQ(id, cId);
  }
  // A single pixel has nothing to differ from, so even strong red is blank.
  Picture one;
  one.width = one.height = 1;
  one.rgba = {255, 0, 0, 255};
  EXPECT_TRUE(artBlank(one));
  Picture black;
  black.width = black.height = 8;
  black.rgba.assign(8 * 8 * 4, 0);
  // Makes the black opaque. With an alpha of 0 the pixels would be transparent, which is another
  // case.
  for (size_t i = 3; i < black.rgba.size(); i += 4) black.rgba[i] = 255;
  EXPECT_TRUE(artBlank(black));
  EXPECT_EQ(artColor(black), "000000");
  // No pixels, no tint: an empty text, unlike the "000000" of a black picture.
  EXPECT_EQ(artColor(Picture{}), "");
  // Bright red: the strongest channel is brought down to 210.
  Picture red = black;
  for (size_t i = 0; i < red.rgba.size(); i += 4) red.rgba[i] = 250;
  // d2 is 210 in hex, down from 250.
  EXPECT_EQ(artColor(red), "d20000");
}

TEST(PcMediaTitles, CleanedForTheSearch) {
  // Additions in brackets or after a dash are cut, as they would narrow the search. A title that
  // starts with its bracket is kept, since cutting there would leave nothing to search for.
  const std::pair<const char*, const char*> cases[] = {
      {"Song (feat. Someone) - Live", "Song"},
      {" (Live at Home)", "(Live at Home)"},
      {"Song - Remastered 2011", "Song"},
      {"Song [feat. X]", "Song"},
      {"Song (Radio Edit)", "Song"},
      {"Plain  ", "Plain"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(cleanSongTitle(in), want) << in;
}

// Sends the song search to a local fake server, so each test decides what the search answers.
struct SearchTest : PcMediaTest {
  fakehub::FakeHub hub;
  void SetUp() override {
    PcMediaTest::SetUp();
    testing::setSearchBase(hub.url() + "/search");
  }
};

TEST_F(SearchTest, ArtistMatchesArePreferred) {
  hub.on("GET", "/search",
         fakehub::Reply::make(200, R"({"results":[{"artistName":"Other","artworkUrl100":"https://a/x/100x100bb.jpg"},
           {"artistName":"Alpha & Friends","artworkUrl100":"https://a/y/100x100bb.jpg"}]})", "text/javascript"));
  // The second result wins because its artist matches the first name in "Alpha, Beta". The title
  // loses its "(feat. Z)", and the 100 pixel address is rewritten to ask for 600.
  EXPECT_EQ(itunesArtURL("Alpha, Beta", "Song (feat. Z)"), "https://a/y/600x600bb.jpg");
  const auto seen = hub.requests("GET", "/search");
  ASSERT_EQ(seen.size(), 1u);
  // Pins the query exactly: names in alphabetical order, the comma escaped, spaces as plus signs
  // and the title already cleaned.
  EXPECT_EQ(seen[0].target, "/search?entity=song&limit=5&media=music&term=Alpha%2C+Beta+Song");
  EXPECT_FALSE(seen[0].hasHeader("user-agent"));
  EXPECT_EQ(itunesArtURL("Nobody", "Song"), "https://a/x/600x600bb.jpg") << "first with artwork";
  hub.on("GET", "/search", fakehub::Reply::make(200, R"({"results":[{"artistName":"Alpha"}]})", "text/javascript"));
  // A matching artist without artwork is an ordinary miss, so the answer is empty and not an
  // error.
  EXPECT_EQ(itunesArtURL("Alpha", "Song"), "");
  // An answer of the wrong shape throws, so it can't be taken for a song without a picture.
  for (const char* bad : {"not json", R"({"results":{}})", R"({"results":[{"artistName":5}]})"}) {
    hub.on("GET", "/search", fakehub::Reply::make(200, bad, "text/javascript"));
    EXPECT_THROW(itunesArtURL("Alpha", "Song"), Error) << bad;
  }
}

TEST_F(SearchTest, PicturesAreFetchedOnlyOverHttpsFromPublicHosts) {
  hub.on("GET", "/pic.png", fakehub::Reply::make(200, "x", "image/png"));
  // The first address fails for not being https, the second for pointing at this machine. Both
  // name a picture the server would hand out, so a fetch would show in its count.
  for (std::string art : {hub.url() + "/pic.png", "https://127.0.0.1:" + std::to_string(hub.port()) + "/pic.png"}) {
    hub.on("GET", "/search", fakehub::Reply::make(200, R"({"results":[{"artistName":"A","artworkUrl100":")" + art + "\"}]}", "text/javascript"));
    pcMediaWebArt(V, "k", "A", "T");
    EXPECT_EQ(hub.count("GET", "/pic.png"), 0u) << art;
  }
  // Without a picture, not even the art folder is made.
  EXPECT_FALSE(fs::exists(V / "pcmedia"));
}

// ---- the MPRIS runner against a player on a private session bus

struct MprisTest : PcMediaTest {
  platform::testing::PrivateBus bus;
  // Must stay below bus: members are set up in the order they are declared, and this one asks bus
  // for its folder.
  fs::path log = bus.dir() / "calls.log";
  // Returns 0 when the player didn't start, which the tests check.
  pid_t startPlayer(const std::string& name, const nlohmann::json& params, const fs::path& logFile) {
    return platform::testing::startMprisPlayer(bus, name, params.dump(), logFile);
  }
  std::string calls() {
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(MprisTest, PlayerStateArtAndCommands) {
  if (!bus.up()) GTEST_SKIP() << "no dbus-daemon";
  TempDir pics;
  const std::string png = pcPng(pics, 300, 200, [](int x, int) { return pcHalves(x, 300); });
  // The space in the name has to travel as %20 in the address, so the decoding is tested too.
  const fs::path artPath = pics.path() / "cover art.png";
  std::ofstream(artPath, std::ios::binary) << png;
  // A paused player first by name, and the playing one that must be shown.
  ASSERT_NE(startPlayer("aaa", {{"status", "Paused"}, {"title", "Other"}}, bus.dir() / "aaa.log"), 0)
      << "python3-dbusmock missing?";
  // Lengths and positions are in microseconds here, so 180000000 must come out as 180000 ms. The
  // control character in the title has to disappear along with the doubled space.
  ASSERT_NE(startPlayer("vornplayer",
                        {{"status", "Playing"},
                         {"title", "Song\x01 One"},
                         {"artist", {"Band", "Guest"}},
                         {"album", "LP"},
                         {"length", 180'000'000},
                         {"position", 5'000'000},
                         {"desktop", "spotify"},
                         {"artUrl", "file://" + pics.path().string() + "/cover%20art.png"}},
                        log),
            0);
  pcTouchWatch(V);
  pcMediaTick(V);
  // Waits for the picture because it comes in a line that also carries the other values checked
  // below.
  ASSERT_TRUE(pcEventually([&] { return pcAttr(V, "art").starts_with("pcmedia/art_"); })) << pcAttr(V, "err");
  EXPECT_EQ(pcAttr(V, "ok"), "true");
  EXPECT_EQ(pcAttr(V, "active"), "true");
  EXPECT_EQ(pcAttr(V, "playing"), "true");
  EXPECT_EQ(pcAttr(V, "app"), "Spotify");
  EXPECT_EQ(pcAttr(V, "title"), "Song One");
  EXPECT_EQ(pcAttr(V, "artist"), "Band, Guest");
  EXPECT_EQ(pcAttr(V, "album"), "LP");
  EXPECT_EQ(pcAttr(V, "dur"), "180000");
  // At least 5000, because the position runs on while the track plays.
  EXPECT_GE(std::stoll(pcAttr(V, "pos")), 5000);
  EXPECT_EQ(pcAttr(V, "canNext"), "true");
  EXPECT_EQ(pcAttr(V, "canSeek"), "true");
  EXPECT_EQ(pcAttr(V, "canToggle"), "true");
  // The id is the first ten hex digits of the SHA-1 of the picture as the player gave it, before
  // cropping.
  const std::string id = hexLower(sha1(png)).substr(0, 10);
  // A 300 x 200 picture gives a square of 200; small pictures aren't enlarged.
  EXPECT_EQ(pcAttr(V, "art"), "pcmedia/art_" + id + "_200x200.png");
  EXPECT_TRUE(fs::is_regular_file(V / pcAttr(V, "art")));
  EXPECT_EQ(pcAttr(V, "artColor").size(), 6u);

  // Next and seek must come before toggle. Toggle pauses this player, after which the other one is
  // shown and would get any later command.
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("next")); }), "");
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("seek", "5000")); }), "");
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("toggle")); }), "");
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("volume")); }), "changing other apps' volume is not allowed");
  ASSERT_TRUE(pcEventually([&] { return pcAttr(V, "playing") == "false"; })) << calls();
  const std::string c = calls();
  EXPECT_NE(c.find(" Next\n"), std::string::npos) << c;
  // The 5000 ms of the command reach the player as 5000000 microseconds, together with the id of
  // its track.
  EXPECT_NE(c.find(" SetPosition \"/org/vorn/track/1\" 5000000\n"), std::string::npos) << c;
  EXPECT_NE(c.find(" PlayPause\n"), std::string::npos) << c;
  // Both paused now: the first by name is shown.
  EXPECT_EQ(pcAttr(V, "title"), "Other");
  std::ifstream aaa(bus.dir() / "aaa.log");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(aaa)), std::istreambuf_iterator<char>()).find("Next"),
            std::string::npos)
      << "a command went to the player not shown";

  // The watch file goes stale: the runner stops and the state is empty again.
  pcTouchWatch(V, 31s);
  pcMediaTick(V);
  // Waits for the title to go, since ok was already true before the stop and would prove nothing.
  ASSERT_TRUE(pcEventually([&] { return pcAttr(V, "title") == ""; }));
  EXPECT_EQ(pcAttr(V, "ok"), "true");
}

TEST_F(MprisTest, ArtThatIsNoRegularFileIsNotRead) {
  if (!bus.up()) GTEST_SKIP() << "no dbus-daemon";
  TempDir pics;
  const fs::path real = pics.path() / "real.png";
  std::ofstream(real, std::ios::binary) << pcPng(pics, 20, 20, [](int x, int) { return pcHalves(x, 20); });
  // The target is a good picture, so only the link can be the reason for refusing it.
  fs::create_symlink(real, pics.path() / "link.png");
  ASSERT_NE(startPlayer("vornplayer",
                        {{"status", "Playing"}, {"title", "T"}, {"artUrl", "file://" + (pics.path() / "link.png").string()}},
                        log),
            0);
  pcTouchWatch(V);
  pcMediaTick(V);
  ASSERT_TRUE(pcEventually([&] { return pcAttr(V, "title") == "T"; }));
  // Longer than the 1.5 s between polls, so the picture is tried at least once more before the
  // check that nothing came of it.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(pcAttr(V, "art"), "");
  EXPECT_FALSE(fs::exists(V / "pcmedia"));
}

TEST_F(PcMediaTest, NoSessionBusIsUnsupported) {
  platform::testing::EnvGuard env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "");
  // Clearing the address alone isn't enough, because the bus can also be found by its socket in
  // the runtime folder.
  env.set("XDG_RUNTIME_DIR", (dir.path() / "nothing").string());
  startExpectingUnsupported();
  EXPECT_EQ(restartWaits, 0);
  EXPECT_EQ(pcRefusal([] { pcMediaCommand(pcCmd("play")); }), "") << "queued, though nothing takes it";
}
}  // namespace
}  // namespace ov::media
