/*
 * Tests the crash offer from its text rules up to the whole path through a fake Hub and the
 * routes. The plain tests feed strings to the verdict, line and version functions. The CrashTest
 * ones swap the replaceable operations for lambdas and work in a temporary game folder and memory
 * file. The offer itself is shared by the whole process, so the fixture clears it before and after
 * each test, and generations are compared with each other rather than with fixed numbers.
 */
#include "updates/crash_offer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/files.h"
#include "base/http.h"
#include "fake_hub.h"
#include "shell/state.h"
#include "updates/bug_scrub.h"
#include "updates/updates_test_env.h"

namespace ov::updates {
namespace {
using namespace std::chrono_literals;
using nlohmann::json;
using testing::errorOf;

// Replaces a file's whole content, which one test uses to empty the log. Binary mode keeps the
// line ends as given.
void writeText(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}
// File times and system times may count from different epochs, so the distance from now is carried
// over instead of the value itself.
void setTime(const fs::path& p, SysTime t) {
  std::error_code ec;
  fs::last_write_time(p, fs::file_time_type::clock::now() + (t - std::chrono::system_clock::now()), ec);
}

// Puts the replaceable operations back after each test.
struct CrashTest : ::testing::Test {
  testing::Env env;
  // These copies are taken when the fixture is built, before SetUp changes anything, and TearDown
  // writes them back.
  decltype(crashAsk) ask = crashAsk;
  decltype(crashInfo) info = crashInfo;
  decltype(crashUpload) upload = crashUpload;
  decltype(crashNow) now = crashNow;
  decltype(crashOfferPath) path = crashOfferPath;
  decltype(windowsUser) user = windowsUser;
  std::chrono::milliseconds delay = crashDelay;
  // Must be declared after env, which it uses while members are initialized in order.
  fs::path game = env.path("game");
  void SetUp() override {
    fs::create_directories(game);
    // No wait, or each crashOnStop call would sleep for five seconds.
    crashDelay = 0ms;
    crashOfferPath = [this] { return env.path("cfg/crashoffer.json"); };
    crashClear();
  }
  // The lambdas capture the fixture or a test's local variables by reference, so none may stay
  // installed after the test has ended.
  void TearDown() override {
    crashClear();
    crashAsk = ask, crashInfo = info, crashUpload = upload, crashNow = now, crashOfferPath = path;
    windowsUser = user;
    crashDelay = delay;
  }
};

// Each row gives the log tail, the seconds run and whether a dump exists, then the expected
// verdict. The first two rows mark the border: 30 seconds is too short even with a dump, 31 is
// enough.
TEST(CrashVerdict, Table) {
  const std::string stamp = "2025-01-02 10:11:12 ";
  struct Case {
    std::string tail;
    int seconds;
    bool dump, crash;
    const char* reason;
  } cases[] = {
      {stamp + "Error: x\n", 30, true, false, ""},  // short runs never count
      {stamp + "all fine\n", 31, true, true, "dump"},
      {"", 31, false, false, ""},
      {"\n  \r\n\t\n", 31, false, false, ""},
      {stamp + "Application exit request\n" + stamp + "Error: after the goodbye\n", 600, false, false, ""},
      {stamp + "saving\n" + stamp + "Application quit\n", 600, false, false, ""},
      {stamp + "done #End.  \n", 600, false, false, ""},
      {stamp + "Error: Running LUA method 'update'.\n=[C]:-1\nLUA call stack:\n  dataS/scripts/x.lua:12: in f\n", 600,
       false, true, "error"},
      {stamp + "loading map\n=[C]:-1\nLUA call stack:\n", 600, false, true, "noend"},
      {stamp + "something\r\n" + stamp + "error in lower case\r\n", 600, false, true, "noend"},
      {"=[C]:-1\nLUA call stack:\n", 600, false, true, "noend"},  // every line a stack line
      // a stamped line with ".lua:" is not a stack line and decides
      {stamp + "Error: mods/x.lua:3: bad\n", 600, false, true, "error"},
  };
  for (auto& c : cases) {
    auto [crash, reason] = crashVerdict(c.tail, std::chrono::seconds(c.seconds), c.dump);
    EXPECT_EQ(crash, c.crash) << c.tail;
    EXPECT_EQ(reason, c.reason) << c.tail;
  }
  // Only the last 30 non-blank lines are looked at: a goodbye line before them is not.
  std::string longTail = stamp + "Application exit request\n";
  // The blank lines between don't count, so these are exactly the 30 lines kept and the goodbye
  // line is the 31st from the end.
  for (int i = 0; i < 30; ++i) longTail += stamp + "line\n\n";
  EXPECT_EQ(crashVerdict(longTail, 600s, false), std::make_pair(true, std::string("noend")));
}

TEST(CrashLines, LastLinesAndStackLines) {
  // Three lines are not blank: "a", " b " and "c\rd". The last two remain, with their spaces and
  // the lone CR untouched.
  EXPECT_EQ(lastLines("a\r\n\r\n b \nc\rd\n\n", 2), (std::vector<std::string>{" b ", "c\rd"}));
  EXPECT_EQ(lastLines("", 3), std::vector<std::string>{});
  // The fifth row has a time without seconds. Position 16 holds a space instead of a colon, so it
  // is no stamp and the ".lua:" makes it a stack line.
  struct Case { const char* line; bool stack; } cases[] = {
      {"  =[C]:-1", true}, {"LUA call stack:", true}, {"  dataS/x.lua:12: in f", true},
      {"2025-01-02 10:11:12 dataS/x.lua:12: boom", false}, {"2025-01-02 10:11 x.lua:1", true},
      {"plain line", false},
  };
  for (auto& c : cases) EXPECT_EQ(crashStackLine(c.line), c.stack) << c.line;
}

TEST_F(CrashTest, EvaluateLooksAtTheRunsFiles) {
  const auto start = std::chrono::system_clock::now() - 10min;
  // One second above the 30 that crashVerdict asks for, so the run's length doesn't decide the
  // checks below.
  const auto stop = start + 31s;
  // A dump written after the start without a log: nothing to judge.
  writeText(game / "FarmingSimulator2025.MDMP", "dump");
  // crashEvaluate returns at the missing log, before it looks for dumps.
  EXPECT_FALSE(crashEvaluate(game, start, stop).crash);
  writeText(game / "log.txt", "2025-01-02 10:11:12 all fine\n");
  setTime(game / "log.txt", start + 20s);
  CrashEval ev = crashEvaluate(game, start, stop);
  EXPECT_TRUE(ev.crash);
  EXPECT_EQ(ev.reason, "dump");
  // 19 characters of stamp, a space, "all fine" and the line end make 29.
  EXPECT_EQ(ev.size, 29);
  EXPECT_NE(ev.modNanos, 0);
  // A dump from before the start does not count; the log then decides ("noend").
  setTime(game / "FarmingSimulator2025.MDMP", start - 1s);
  EXPECT_EQ(crashEvaluate(game, start, stop).reason, "noend");
  // A log last written more than a minute before the start is an older run's.
  setTime(game / "log.txt", start - 61s);
  ev = crashEvaluate(game, start, stop);
  EXPECT_FALSE(ev.crash);
  // The size is reported although the log was refused, since it is filled in before the age check.
  EXPECT_EQ(ev.size, 29);
  // With no known start both the age and the dump checks are skipped.
  setTime(game / "FarmingSimulator2025.MDMP", start + 1s);
  // The run's length is now counted from the clock's epoch and so passes the 30-second test. The
  // dump is newer than the real start, but without a start it is not considered.
  ev = crashEvaluate(game, SysTime{}, stop);
  EXPECT_TRUE(ev.crash);
  EXPECT_EQ(ev.reason, "noend");
  EXPECT_FALSE(crashDumpSince(game, SysTime{}));
  // A folder named like a dump is no dump; an empty log is no crash.
  fs::remove(game / "FarmingSimulator2025.MDMP");
  // The name matches, so it is the regular-file check that rejects it.
  fs::create_directory(game / "x.dmp");
  EXPECT_FALSE(crashDumpSince(game, start));
  writeText(game / "log.txt", "");
  EXPECT_FALSE(crashEvaluate(game, SysTime{}, stop).crash);
}

TEST_F(CrashTest, ThreeOffersADayAndNeverTheSameLogTwice) {
  const fs::path mem = env.path("cfg/crashoffer.json");
  std::tm tm{};
  // tm_mon counts from 0, so 4 is May. A tm_isdst of -1 leaves it to mktime to find out about
  // summer time, which keeps 23:50 a local time in any zone.
  tm.tm_year = 2025 - 1900, tm.tm_mon = 4, tm.tm_mday = 6, tm.tm_hour = 23, tm.tm_min = 50, tm.tm_isdst = -1;
  const SysTime evening = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  EXPECT_TRUE(crashMayOffer(100, 1, evening));
  EXPECT_FALSE(crashMayOffer(100, 1, evening));  // the same log
  // Size and modification time each make a log a new one: here just the time differs, in the next
  // call just the size.
  EXPECT_TRUE(crashMayOffer(100, 2, evening));
  EXPECT_TRUE(crashMayOffer(101, 2, evening));
  EXPECT_FALSE(crashMayOffer(102, 2, evening));  // the fourth of the day
  // 23:50 plus 11 minutes is 00:01 on the next local day, so the full count of 3 is reset and this
  // offer becomes the first.
  EXPECT_TRUE(crashMayOffer(103, 2, evening + 11min));  // after local midnight
  CrashMemory m = crashLoadMemory();
  EXPECT_EQ(m.day, "2025-05-07");
  EXPECT_EQ(m.count, 1);
  EXPECT_EQ(m.lastSize, 103);
  struct stat st {};
  ASSERT_EQ(::stat(mem.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Damaged memories read as nothing offered yet.
  for (const char* junk : {"null", "[1,2]", "{\"count\": \"x\", \"day\": 5, \"lastSize\": 7}", "not json", ""}) {
    CrashMemory j = parseCrashMemory(junk);
    EXPECT_EQ(j.count, 0) << junk;
    EXPECT_EQ(j.day, "") << junk;
    EXPECT_EQ(j.lastSize, std::string(junk).find("lastSize") != std::string::npos ? 7 : 0) << junk;
  }
}

// Follows one offer through its life: none, pending, sent, cleared, then a new one.
TEST_F(CrashTest, SendOnceAndAnswerWithTheCode) {
  int uploads = 0;
  std::string sentNote;
  crashUpload = [&](const fs::path& f, const std::string& note, const shell::Config&) {
    uploads++;
    sentNote = note;
    EXPECT_EQ(f, game);
    return std::string("AB12");
  };
  // Generation 0 means the current offer, and there is none yet.
  EXPECT_EQ(errorOf([] { crashSend(0, ""); }), "there's no crash log waiting to be sent");
  EXPECT_FALSE(crashOffer());
  const int64_t g1 = crashSetPending(game, "error", std::chrono::system_clock::from_time_t(1700000000));
  auto o = crashOffer();
  ASSERT_TRUE(o);
  // nlohmann::json sorts its keys, so the text can be compared as a whole. Code and error are
  // empty and therefore absent.
  EXPECT_EQ(o->toJSON().dump(),
            R"({"at":1700000000,"gen":)" + std::to_string(g1) +
                R"(,"pending":true,"reason":"The game's log stops right after an error.","sending":false})");
  // A generation that isn't the current one must not send the current offer.
  EXPECT_EQ(errorOf([&] { crashSend(g1 + 1, ""); }), "there's no crash log waiting to be sent");
  // The spaces around the note are trimmed before it is joined to the fixed text.
  EXPECT_EQ(crashSend(g1, "  it froze  "), "AB12");
  EXPECT_EQ(sentNote, "After a crash (Ostrevane Vorn): it froze");
  EXPECT_EQ(crashSend(0, "again"), "AB12");  // answered with its code, not uploaded again
  EXPECT_EQ(uploads, 1);
  o = crashOffer();
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->pending);
  EXPECT_EQ(o->code, "AB12");
  crashClear();
  EXPECT_FALSE(crashOffer());
  const int64_t g2 = crashSetPending(game, "other", std::chrono::system_clock::now());
  // Clearing in between did not restart the counter.
  EXPECT_GT(g2, g1);
  // An unknown reason key falls back to the general sentence.
  EXPECT_EQ(crashOffer()->reason, "The game's log stops without the normal goodbye lines.");
  EXPECT_EQ(crashSend(0, ""), "AB12");
  EXPECT_EQ(sentNote, "After a crash (Ostrevane Vorn)");
}

TEST_F(CrashTest, FailuresAndConcurrentSends) {
  // The first upload reports through entered that it has begun, then waits for go. That holds the
  // offer in its sending state while the test looks at it, without relying on timing.
  std::promise<void> entered, go;
  auto goF = go.get_future().share();
  int calls = 0;
  crashUpload = [&](const fs::path&, const std::string&, const shell::Config&) -> std::string {
    if (++calls == 1) {
      entered.set_value();
      goF.wait();
      throw Error("hub down");
    }
    return "";
  };
  crashSetPending(game, "dump", std::chrono::system_clock::now());
  // launch::async is needed: a deferred call would not start until first.get(), and the wait for
  // entered would hang.
  auto first = std::async(std::launch::async, [] { return errorOf([] { crashSend(0, ""); }); });
  entered.get_future().wait();
  EXPECT_TRUE(crashOffer()->sending);
  EXPECT_EQ(errorOf([] { crashSend(0, ""); }), "it's being sent already");
  go.set_value();
  // The sender gets the real error, whereas the offer below carries the fixed text for the page.
  EXPECT_EQ(first.get(), "hub down");
  auto o = crashOffer();
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->pending);
  EXPECT_FALSE(o->sending);
  EXPECT_EQ(o->error, "Couldn't send the log right now. Check your internet and press Send to try again.");
  // This is the second upload call, which returns an empty string at once.
  EXPECT_EQ(errorOf([] { crashSend(0, ""); }), "no code came back");  // an empty code is a failure
  EXPECT_TRUE(crashOffer()->pending);

  // An offer replaced during the upload is left alone; the result is passed back.
  std::promise<void> in2, go2;
  auto go2F = go2.get_future().share();
  crashUpload = [&](const fs::path&, const std::string&, const shell::Config&) -> std::string {
    in2.set_value();
    go2F.wait();
    return "OLD1";
  };
  crashSetPending(game, "dump", std::chrono::system_clock::now());
  auto second = std::async(std::launch::async, [] { return crashSend(0, ""); });
  in2.get_future().wait();
  // Replaces the offer while its upload is still held, so the generation no longer matches when
  // the upload returns.
  const int64_t fresh = crashSetPending(game, "error", std::chrono::system_clock::now());
  go2.set_value();
  // The old code still reaches its caller, but the new offer stays pending and has no code.
  EXPECT_EQ(second.get(), "OLD1");
  o = crashOffer();
  EXPECT_EQ(o->gen, fresh);
  EXPECT_TRUE(o->pending);
  EXPECT_TRUE(o->code.empty());
}

// The rows cover the cut after ")", trimming, the 30-byte limit and the prefix, which must match
// in case. A ")" in first place would leave just that character, so there the line is kept whole.
TEST(GameLogVersion, FirstLine) {
  platform::testing::TempDir d;
  struct Case { std::string first; const char* version; } cases[] = {
      {"GIANTS Engine Runtime 10.0.0.5 (13012) Release build x64\nnext", "10.0.0.5 (13012)"},
      {"GIANTS Engine Runtime   1.2  \n", "1.2"},
      {"GIANTS Engine Runtime (odd) 1.2\n", "(odd)"},
      {"GIANTS Engine Runtime )x 1.2\n", ")x 1.2"},  // a ")" in first place does not cut
      {"GIANTS Engine Runtime 1234567890123456789012345678901234567890\n", "123456789012345678901234567890"},
      {"Giants Engine Runtime 1.0\n", ""},
      {"", ""},
  };
  for (auto& c : cases) {
    writeText(d.path() / "log.txt", c.first);
    EXPECT_EQ(gameLogVersion(d.path()), c.version) << c.first;
  }
  fs::remove(d.path() / "log.txt");
  EXPECT_EQ(gameLogVersion(d.path()), "");
}

// Runs the real upload against the fake Hub, replacing just the two message boxes and the user
// name. It goes through a No, a Yes, a failed send and the two settings that keep the offer away.
TEST_F(CrashTest, OnStopAsksAndSends) {
  fakehub::FakeHub hub;
  // The key is in capitals on purpose: the code must be found all the same.
  hub.on("POST", "/api/crash", fakehub::Reply::json({{"ID", "K7Q2"}}));
  const std::string home = "/home/" + std::string("jana.novakova");
  // The user name appears once inside a home path and once in other letter case, as the scrub has
  // to catch both.
  writeText(game / "log.txt", "GIANTS Engine Runtime 1.4.0.0 (x)\n2025-01-02 10:11:12 loading " + home +
                                  "/x\n2025-01-02 10:11:13 hello from Jana.Novakova\n2025-01-02 10:11:14 Error: boom\n");
  windowsUser = [] { return std::string("jana.novakova"); };
  {
    // Settings and game folder live in the shared program state, which is changed under its lock.
    std::scoped_lock l(shell::state().mu);
    auto& c = shell::state().cfg;
    c.HubURL = hub.url();
    c.HubToken = "tok";
    c.HubFor = hub.url();
    c.NoCrashOffer = false;
    shell::state().game = game.string();
    shell::state().gameOK = true;
  }
  std::vector<std::string> asked, told;
  bool yes = false;
  crashAsk = [&](const std::string& t, const std::string& x) { asked.push_back(t + "|" + x); return yes; };
  crashInfo = [&](const std::string& t, const std::string& x) { told.push_back(t + "|" + x); };
  const auto now = std::chrono::system_clock::now();
  // Within the five-minute run used below, so the log is not taken for an older one.
  setTime(game / "log.txt", now - 60s);

  crashOnStop(now - 5min, now);  // answered No: the offer stays for the page
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Ostrevane Vorn - the game closed|Farming Simulator 25 closed unexpectedly. Send the game's "
                      "log to Ostrevane so we can find what crashed it? Your Windows user name is taken out.");
  EXPECT_TRUE(crashOffer()->pending);
  EXPECT_EQ(hub.count("POST", "/api/crash"), 0u);
  crashOnStop(now - 5min, now);  // the same log is not offered twice
  EXPECT_EQ(asked.size(), 1u);

  // Another line changes the log's size, which makes it a new log for crashMayOffer.
  std::ofstream(game / "log.txt", std::ios::app) << "more\n";
  yes = true;
  crashOnStop(now - 5min, now);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "Ostrevane Vorn - the game closed|Sent. Your log code is K7Q2 - give it to Quorl on Discord.");
  auto seen = hub.requests("POST", "/api/crash");
  ASSERT_EQ(seen.size(), 1u);
  const json& b = seen[0].json;
  EXPECT_EQ(b["note"], "After a crash (Ostrevane Vorn)");
  EXPECT_EQ(b["gameVersion"], "1.4.0.0 (x)");
  // No mod is installed in the temporary folder, so the version is sent empty.
  EXPECT_EQ(b["modVersion"], "");
  EXPECT_EQ(b["vorn"], "3.43.4");
  const std::string log = b["log"];
  EXPECT_EQ(log.find("jana"), std::string::npos) << log;
  // The path form and the plain form of the name are replaced by different marks.
  EXPECT_NE(log.find("/home/<user>/x"), std::string::npos) << log;
  EXPECT_NE(log.find("hello from %USER%"), std::string::npos) << log;

  // A failed send says so in its own box and keeps the offer for the page.
  hub.on("POST", "/api/crash", fakehub::Reply::error(500, "nope"));
  std::ofstream(game / "log.txt", std::ios::app) << "more\n";
  crashOnStop(now - 5min, now);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], "Ostrevane Vorn - the game closed|Couldn't send the log right now. Check your internet and "
                     "press Send to try again. (Ostrevane Vorn's window has a Send button.)");
  // The failure leaves the offer pending, so the page can send it again.
  EXPECT_TRUE(crashOffer()->pending);

  // Signed out, or offers turned off: nothing happens.
  std::ofstream(game / "log.txt", std::ios::app) << "more\n";
  crashClear();
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.NoCrashOffer = true;
  }
  crashOnStop(now - 5min, now);
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.NoCrashOffer = false;
    shell::state().cfg.HubToken.clear();
  }
  crashOnStop(now - 5min, now);
  // The three questions are the refused, the sent and the failed offer; the last two calls asked
  // nothing.
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_FALSE(crashOffer());
}

TEST_F(CrashTest, Routes) {
  http::Mux mux;
  crashRoutes(mux);
  // Hands a request straight to the mux, with no socket. An Origin header is set just when one is
  // given, as for a request coming from a page.
  auto call = [&](const std::string& method, const std::string& path, const std::string& body = "",
                  const std::string& origin = "") {
    http::Request req;
    req.method = method;
    req.path = req.target = path;
    req.body = body;
    req.headers.emplace("Host", "127.0.0.1:47321");
    if (!origin.empty()) req.headers.emplace("Origin", origin);
    http::Response res;
    mux.serve(req, res);
    return res;
  };
  auto r = call("GET", "/api/crashlog");
  EXPECT_EQ(r.body, "{\"offer\":null}\n");
  EXPECT_EQ(r.headers.find("Cache-Control")->second, "no-store");
  EXPECT_EQ(r.headers.find("Content-Type")->second, "application/json");
  // postRule turns away a GET, and in the next call a POST from a foreign origin.
  EXPECT_EQ(call("GET", "/api/crashlog/send").status, 403);
  EXPECT_EQ(call("POST", "/api/crashlog/dismiss", "", "https://evil.example").status, 403);
  // With no offer held the answer names that, while a failed upload further down gives the retry
  // text because the offer is still there.
  EXPECT_EQ(call("POST", "/api/crashlog/send", "{}").body,
            "{\"error\":\"There's no crash log waiting to be sent.\",\"ok\":false}\n");

  std::string note;
  bool fail = true;
  crashUpload = [&](const fs::path&, const std::string& n, const shell::Config&) -> std::string {
    note = n;
    if (fail) throw Error("hub down");
    return "ZX9";
  };
  crashSetPending(game, "dump", std::chrono::system_clock::now());
  EXPECT_EQ(call("POST", "/api/crashlog/send", "{\"note\":\"x\"}").body,
            "{\"error\":\"Couldn't send the log right now. Check your internet and press Send to try again.\","
            "\"ok\":false}\n");
  fail = false;
  EXPECT_EQ(call("POST", "/api/crashlog/send", "not json").body, "{\"code\":\"ZX9\",\"ok\":true}\n");
  EXPECT_EQ(note, "After a crash (Ostrevane Vorn)");  // a body that does not decode: no note
  // A sent offer stays visible with its code until it is dismissed.
  EXPECT_NE(call("GET", "/api/crashlog").body.find("\"code\":\"ZX9\""), std::string::npos);
  EXPECT_EQ(call("POST", "/api/crashlog/dismiss").body, "{\"ok\":true}\n");
  EXPECT_EQ(call("GET", "/api/crashlog").body, "{\"offer\":null}\n");
  // Only the first 4096 bytes of a body are the note's JSON.
  crashSetPending(game, "dump", std::chrono::system_clock::now());
  // The cut at 4096 bytes falls inside the long string, so the JSON doesn't parse. The log still
  // goes out, and the next check shows that the note was dropped whole, not shortened.
  EXPECT_EQ(call("POST", "/api/crashlog/send", "{\"note\":\"" + std::string(5000, 'a') + "\"}").body,
            "{\"code\":\"ZX9\",\"ok\":true}\n");
  EXPECT_EQ(note, "After a crash (Ostrevane Vorn)");
}
}  // namespace
}  // namespace ov::updates
