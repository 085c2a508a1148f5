/*
 * Checks the choice of log lines, the reading of the log's tail, and the whole way from preview to
 * sent report. The first two tests work on plain text and compare wprCandidates with the full
 * scrub. The others use ProblemEnv, which adds a game folder, a signed-in configuration and a
 * fixed user name to OnlineEnv. A token from the preview request must be carried into the send
 * request, and the order of the steps in the last test matters, since each successful send uses
 * its token up.
 */
#include "world/online/problem_reports.h"
#include <gtest/gtest.h>
#include <fstream>
#include "base/files.h"
#include "updates/bug_scrub.h"
#include "world/bus_handlers.h"
#include "world/online/online_test_env.h"
namespace ov::world {
namespace {
using namespace testing;
using Lines = std::vector<std::string>;

// e must be declared first: game is built from its temporary folder. savedUser is filled before
// the constructor's body replaces updates::windowsUser, and the destructor puts it back, as
// OnlineEnv doesn't know that hook.
struct ProblemEnv {
  OnlineEnv e;
  fs::path game = e.dir.path() / "game";
  std::function<std::string()> savedUser = updates::windowsUser;
  ProblemEnv() {
    fs::create_directories(game);
    updates::windowsUser = [] { return std::string("marek"); };
    // The token is meant for the Hub named in HubFor, so both addresses are set alike to count as
    // signed in.
    e.c.HubURL = "https://hub.test";
    e.c.HubToken = "tok";
    e.c.HubFor = "https://hub.test";
    resetWorldProblems();
  }
  ~ProblemEnv() { updates::windowsUser = savedUser; }
  bridge::Response run(const std::string& kind, Fields f = {}) {
    bridge::Request q = ask(kind);
    for (auto& [n, v] : f) q.Fields.push_back({n, v});
    bridge::Response r;
    handleWorldProblem(game, r, e.c, q);
    return r;
  }
  // Makes a new preview each time; the one before stays valid until it expires or is sent.
  std::string token() { return valuesOf(run("worldProblemInfo"), "token").at(0); }
};

TEST(WorldProblem, KeptLines) {
  fs::path fixture = fs::path(OV_SOURCE_DIR) / "tests/fixtures/world/online/log.txt";
  Lines got = wprKeepLines(updates::bugScrub(*readFile(fixture), "marek"));
  ASSERT_GE(got.size(), 10u);
  EXPECT_EQ(got[0].substr(0, 26), "Error: something broke in ");
  EXPECT_EQ(got[0].find("marek"), std::string::npos);
  Lines rest(got.begin() + 1, got.end());
  EXPECT_EQ(rest, (Lines{"  indented after the error", "= equals line", "stack traceback:", "\tOVWorldNet.lua:12: in function 'x'",
                         "\t[C]: in ?", "[OV World] joined", "Warning: low memory", "call stack",
                         "something at OVRoadRules.lua:4", "Error: crlf line"}));
  // 350 taken lines keep the last 300; a long line is cut at a character boundary.
  std::string many;
  // The lines run from "error 0" to "error 349", so the last 300 begin with "error 50".
  for (int i = 0; i < 350; i++) many += "error " + std::to_string(i) + "\n";
  Lines l = wprKeepLines(many);
  ASSERT_EQ(l.size(), 300u);
  EXPECT_EQ(l[0], "error 50");
  // 6 + 293 bytes and the two of "é" make 301. A cut at 300 would split the "é", so 299 remain.
  Lines cut = wprKeepLines("error " + std::string(293, 'x') + "é\n");
  EXPECT_EQ(cut.at(0).size(), 299u);
}

TEST(WorldProblem, CandidatesKeepWhatTheScrubbedWalkKeeps) {
  std::string text = *readFile(fs::path(OV_SOURCE_DIR) / "tests/fixtures/world/online/log.txt");
  // Added edge cases: personal data, indentation and "=" outside a block, words in another case,
  // and names that meet or miss the pattern's word boundary.
  text += "user marek@example.com error here\nplain 10.0.0.1:5\n\tstack line\nOVWorld\nx ovworld y\n";
  text += "=\n  = x\nfoo.lua:3 bar\nXOVRoad.lua no\nOVRoad.lua yes\n";
  EXPECT_EQ(wprKeepLines(updates::bugScrub(wprCandidates(text), "marek")),
            wprKeepLines(updates::bugScrub(text, "marek")));
  // a and b fall into one empty line, and c becomes another after the kept line.
  EXPECT_EQ(wprCandidates("a\nb\nerror\nc\n"), "\nerror\n\n");
}

TEST(WorldProblem, ReadsTheLogsTail) {
  ProblemEnv p;
  EXPECT_EQ(errorOf([&] { wprReadLines(p.game); }), "the game's log.txt wasn't found");
  // A folder in the log's place must give the same error as a missing file.
  fs::create_directory(p.game / "log.txt");
  EXPECT_EQ(errorOf([&] { wprReadLines(p.game); }), "the game's log.txt wasn't found");
  fs::remove(p.game / "log.txt");
  fs::create_symlink(p.game / "log.txt", p.game / "log.txt");  // a link loop
  EXPECT_EQ(errorOf([&] { wprReadLines(p.game); }), "the game's log.txt wasn't found");
  fs::remove(p.game / "log.txt");
  {
    std::ofstream f(p.game / "log.txt", std::ios::binary);
    // This line would be kept if it were read, but ten blocks of 1 MiB push it out of the 4 MiB
    // tail.
    std::string filler = "Error: head line\n";
    std::string block(1024 * 1024, 'a');
    block.back() = '\n';
    f << filler;
    for (int i = 0; i < 10; i++) f << block;
    // The two invalid bytes come back as a single "?".
    f << "error cut\xff\xfe here\n";
  }
  Lines l = wprReadLines(p.game);
  EXPECT_EQ(l, (Lines{"error cut? here"}));
}

TEST(WorldProblem, PreviewAndSend) {
  ProblemEnv p;
  std::ofstream(p.game / "log.txt") << "Error: one\nnothing\nwarning two\n";
  struct GuestCase {
    const char* kind;
  } guests[] = {{"worldProblemInfo"}, {"worldProblemSend"}};
  // Both kinds must refuse a guest, whatever the token says.
  for (auto& g : guests)
    EXPECT_EQ(errorOf([&] { p.run(g.kind, {{"as", "Ann"}}); }),
              "a problem report sends this PC's game log, so it only works with your own Ostrevane Vorn");
  auto info = p.run("worldProblemInfo");
  Fields f = fieldsOf(info);
  // Six fixed fields, vorn, game, signedIn, logOK, token and lines, then one field for each of the
  // two kept lines.
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[0].first, "vorn");
  EXPECT_EQ(f[2], (std::pair<std::string, std::string>{"signedIn", "true"}));
  EXPECT_EQ(f[3].second, "true");
  EXPECT_EQ(f[4].second.size(), 16u);
  EXPECT_EQ(f[5].second, "2");
  EXPECT_EQ(valuesOf(info, "line"), (Lines{"Error: one", "warning two"}));
  std::string token = f[4].second;

  // This send fails, so the token must still work for the next one.
  p.e.answersInTurn({{404, "{}"}});
  EXPECT_EQ(errorOf([&] { p.run("worldProblemSend", {{"token", token}}); }),
            "the Ostrevane server can't take problem reports yet");
  p.e.answersInTurn({{200, R"({"id":"PR-7"})"}});
  // After trimming, the text has 501 bytes with "é" across the limit of 500, so 499 are left. lat
  // comes without lon and must not be sent.
  auto sent = p.run("worldProblemSend", {{"token", token},
                                         {"text", "  " + std::string(499, 't') + "é "},
                                         {"mod", std::string(40, 'm')},
                                         {"quality", "high"},
                                         {"srv", "play-server-long"},
                                         {"lat", "1.5"}});
  EXPECT_EQ(valuesOf(sent, "id"), Lines{"PR-7"});
  json body = *p.e.seen.back().body;
  EXPECT_EQ(body["text"], std::string(499, 't'));
  EXPECT_EQ(body["log"], "Error: one\nwarning two");
  EXPECT_EQ(body["mod"], std::string(30, 'm'));
  EXPECT_EQ(body["srv"], "play-server-");
  EXPECT_FALSE(body.contains("lat"));
  EXPECT_FALSE(body.contains("lon"));
  const std::string stale = "open Report a problem again (what you saw is out of date)";
  // The successful send has used the token up; a token never given out gets the same answer.
  EXPECT_EQ(errorOf([&] { p.run("worldProblemSend", {{"token", token}}); }), stale);
  EXPECT_EQ(errorOf([&] { p.run("worldProblemSend", {{"token", "0123456789abcdef"}}); }), stale);
  token = p.token();
  p.e.answersInTurn({{200, "{}"}});
  p.run("worldProblemSend", {{"token", token}, {"lat", "1"}, {"lon", "2"}});
  EXPECT_EQ(p.e.seen.back().body->at("lat"), 1.0);
  // An hour later the preview is gone.
  token = p.token();
  // Moving the clock isn't enough: old previews are dropped when the next one is made, hence the
  // extra token() before the send.
  p.e.now += std::chrono::minutes(61);
  p.token();
  EXPECT_EQ(errorOf([&] { p.run("worldProblemSend", {{"token", token}}); }), stale);
  // No log: the preview still works.
  fs::remove(p.game / "log.txt");
  auto none = p.run("worldProblemInfo");
  EXPECT_EQ(valuesOf(none, "logOK"), Lines{"false"});
  EXPECT_EQ(valuesOf(none, "lines"), Lines{"0"});
  // The token is stale by now, yet the sign-in message comes, as that check is first.
  p.e.c.HubToken = "";
  EXPECT_EQ(errorOf([&] { p.run("worldProblemSend", {{"token", token}}); }),
            "sign in to the Ostrevane Hub in Ostrevane Vorn first");
}
}  // namespace
}  // namespace ov::world
