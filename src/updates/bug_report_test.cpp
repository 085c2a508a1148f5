#include "updates/bug_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "fake_hub.h"
#include "shell/reply.h"
#include "updates/bug_scrub.h"
#include "updates/bus_handlers.h"
#include "updates/updates_test_env.h"

namespace ov::updates {
namespace {
using namespace std::chrono_literals;
using testing::errorOf;

void writeText(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}
void setTime(const fs::path& p, std::chrono::system_clock::time_point t) {
  fs::last_write_time(p, fs::file_time_type::clock::now() + (t - std::chrono::system_clock::now()));
}

struct BugTest : ::testing::Test {
  testing::Env env;
  fakehub::FakeHub hub;
  decltype(bugNow) savedNow = bugNow;
  decltype(bugSentPath) savedPath = bugSentPath;
  decltype(windowsUser) savedUser = windowsUser;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  fs::path game = env.path("game");
  fs::path sent = env.path("cfg/bugreports.json");
  shell::Config cfg = shell::defaultConfig();
  void SetUp() override {
    bugNow = [this] { return now; };
    bugSentPath = [this] { return sent; };
    windowsUser = [] { return std::string("marek"); };
    cfg.HubURL = hub.url();
    cfg.HubToken = "tok";
    cfg.HubFor = hub.url();
    writeText(game / "log.txt", "GIANTS Engine Runtime 1.5.0.1 (b)\nhello marek at C:\\Users\\marek\\x\n");
    hub.on("POST", "/api/bugreport", fakehub::Reply::json({{"id", "BR-1"}}));
  }
  void TearDown() override { bugNow = savedNow, bugSentPath = savedPath, windowsUser = savedUser; }

  bridge::Request req(const std::string& kind, std::vector<std::pair<std::string, std::string>> fields = {}) {
    bridge::Request r;
    r.ID = "q1";
    r.Kind = kind;
    for (auto& [n, v] : fields) r.Fields.push_back({n, v});
    return r;
  }
  std::map<std::string, std::string> info(const std::vector<std::pair<std::string, std::string>>& f = {}) {
    bridge::Response res;
    handleBugReport(game, res, cfg, req("bugInfo", f));
    std::map<std::string, std::string> m;
    std::string order;
    for (auto& x : res.Fields) m[x.name] = x.value, order += x.name + ",";
    m["_order"] = order;
    return m;
  }
  std::string report(std::vector<std::pair<std::string, std::string>> f = {{"category", "phone"}, {"text", "it broke"}}) {
    bridge::Response res;
    handleBugReport(game, res, cfg, req("bugReport", std::move(f)));
    return res.Fields.at(0).value;
  }
};

TEST_F(BugTest, InfoAndTheHourlyLimit) {
  auto m = info();
  EXPECT_EQ(m["_order"], "vorn,signedIn,left,logOK,logKB,");
  EXPECT_EQ(m["vorn"], "3.43.4");
  EXPECT_EQ(m["signedIn"], "true");
  EXPECT_EQ(m["left"], "5");
  EXPECT_EQ(m["logOK"], "true");
  EXPECT_EQ(m["logKB"], "1");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(report(), "BR-1");
    now += 10s;
  }
  EXPECT_EQ(info()["left"], "0");
  EXPECT_EQ(errorOf([&] { report(); }), "you sent 5 reports in the last hour - try again a bit later");
  struct stat st {};
  ASSERT_EQ(::stat(sent.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  now += 3600s - 50s;  // the oldest is now exactly an hour old
  EXPECT_EQ(info()["left"], "1");
  EXPECT_EQ(report(), "BR-1");
  EXPECT_EQ(hub.count("POST", "/api/bugreport"), 6u);
  // A damaged file counts as no reports.
  for (const char* junk : {"null", "{}", "[1, \"x\"]", "junk"}) {
    writeText(sent, junk);
    EXPECT_EQ(info()["left"], "5") << junk;
  }
  // A Hub that does not take a report leaves it uncounted.
  writeText(sent, "[]");
  hub.on("POST", "/api/bugreport", fakehub::Reply::json(nlohmann::json::object()));
  EXPECT_EQ(errorOf([&] { report(); }), "no code came back");
  EXPECT_EQ(info()["left"], "5");
  hub.on("POST", "/api/bugreport", fakehub::Reply::error(404, "not found"));
  EXPECT_EQ(errorOf([&] { report(); }), "the Ostrevane Hub can't take bug reports yet");
  hub.on("POST", "/api/bugreport", fakehub::Reply::error(500, "the Hub is busy"));
  EXPECT_EQ(errorOf([&] { report(); }), "the Hub is busy");
}

TEST_F(BugTest, Refusals) {
  for (const char* kind : {"bugInfo", "bugReport"}) {
    bridge::Response res;
    EXPECT_EQ(errorOf([&] { handleBugReport(game, res, cfg, req(kind, {{"as", "guest1"}})); }),
              "bug reports send this PC's game log, so they only work with your own Ostrevane Vorn")
        << kind;
  }
  EXPECT_NO_THROW(info({{"as", "host"}}));
  EXPECT_EQ(errorOf([&] { report({{"category", "nope"}, {"text", "x"}}); }), "pick what the problem is about");
  EXPECT_EQ(errorOf([&] { report({{"category", "tv"}, {"text", "  "}}); }), "say what happened first");
  bridge::Response res;
  EXPECT_EQ(errorOf([&] { handleBugReport(game, res, cfg, req("bugOther")); }), "unknown request \"bugOther\"");
  fs::remove(game / "log.txt");
  EXPECT_EQ(info()["logOK"], "false");
  EXPECT_EQ(info()["logKB"], "0");
  EXPECT_EQ(errorOf([&] { report(); }), "the game's log.txt wasn't found");
  cfg.HubToken.clear();
  EXPECT_EQ(info()["signedIn"], "false");
  EXPECT_EQ(errorOf([&] { report(); }), "sign in to the Ostrevane Hub in Ostrevane Vorn first");
  EXPECT_EQ(hub.count("POST", "/api/bugreport"), 0u);
}

TEST_F(BugTest, TheFormTheHubReceives) {
  EXPECT_EQ(report({{"category", "drive"},
                    {"text", "  " + std::string(700, 't') + " "},
                    {"modVersion", std::string(40, 'm')},
                    {"gameVersion", "ignored when the log has one"},
                    {"mods", "1234567"},
                    {"modList", "a,b"}}),
            "BR-1");
  auto seen = hub.requests("POST", "/api/bugreport");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("content-type").rfind("multipart/form-data; boundary=", 0), 0u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tok");
  std::map<std::string, fakehub::Part> parts;
  for (auto& p : seen[0].parts) parts[p.name] = p;
  EXPECT_EQ(parts.size(), 8u);

  EXPECT_EQ(parts["vorn"].content, "3.43.4");
  EXPECT_EQ(parts["category"].content, "drive");
  EXPECT_EQ(parts["text"].content, std::string(600, 't'));
  EXPECT_EQ(parts["modVersion"].content, std::string(30, 'm'));
  EXPECT_EQ(parts["gameVersion"].content, "1.5.0.1 (b)");
  EXPECT_EQ(parts["mods"].content, "123456");
  EXPECT_EQ(parts["log"].filename, "log.txt");
  // A dotted quad on a line without "version" is masked like an address, as the scrub says.
  EXPECT_EQ(parts["log"].content, "GIANTS Engine Runtime <ip> (b)\nhello %USER% at C:\\Users\\%USER%\\x\n");
}

TEST(BugForm, FieldsInOrderThenFiles) {
  auto [body, ct] = bugForm({{"vorn", "3.43.4"}, {"text", "a \"b\""}}, {{"log", {"log.txt", "L"}}, {"shot", {"screenshot.jpg", "J"}}});
  const std::string boundary = ct.substr(ct.find("boundary=") + 9);
  ASSERT_EQ(ct, "multipart/form-data; boundary=" + boundary);
  const std::string d = "--" + boundary + "\r\n";
  EXPECT_EQ(body, d + "Content-Disposition: form-data; name=\"vorn\"\r\n\r\n3.43.4\r\n" + d +
                      "Content-Disposition: form-data; name=\"text\"\r\n\r\na \"b\"\r\n" + d +
                      "Content-Disposition: form-data; name=\"log\"; filename=\"log.txt\"\r\nContent-Type: "
                      "application/octet-stream\r\n\r\nL\r\n" + d +
                      "Content-Disposition: form-data; name=\"shot\"; filename=\"screenshot.jpg\"\r\nContent-Type: "
                      "application/octet-stream\r\n\r\nJ\r\n--" + boundary + "--\r\n");
  EXPECT_NE(bugForm({}, {}).second, ct);  // a fresh random boundary each time
}

TEST_F(BugTest, HeadAndTailOfALongLog) {
  std::string exact(1048576, 'a');
  for (size_t i = 99; i < exact.size(); i += 100) exact[i] = '\n';
  writeText(game / "log.txt", exact);
  BugLog whole = bugReadLog(game, 1048576);
  EXPECT_EQ(whole.text, exact);
  EXPECT_EQ(whole.size, 1048576);
  writeText(game / "log.txt", exact + "b");
  BugLog cut = bugReadLog(game, 1048576);
  EXPECT_EQ(cut.size, 1048577);
  // The head ends at its last line end; the tail starts after its first one.
  const std::string head = exact.substr(0, 65500);
  ASSERT_EQ(cut.text.substr(0, head.size()), head);
  const std::string marker = "\n... (";
  EXPECT_EQ(cut.text.substr(head.size(), marker.size()), marker);
  const size_t tailLen = cut.text.size() - cut.text.find(" left out) ...\n\n") - 16;
  EXPECT_EQ(cut.text.substr(cut.text.size() - 2), "ab");
  EXPECT_EQ((1048577 - head.size() - tailLen) / 1024, 0u + std::stoul(cut.text.substr(head.size() + 6)));
  EXPECT_LE(cut.text.size(), 1048576u);
  // Runs of invalid UTF-8 become one "?" each.
  writeText(game / "log.txt", "a\xff\xfe\xfd b \xc3 c\n");
  EXPECT_EQ(bugReadLog(game, 1048576).text, "a? b ? c\n");
}

TEST_F(BugTest, TheNewestScreenshot) {
  const fs::path shots = game / "screenshots";
  EXPECT_EQ(bugNewestShot(game).name, "");
  // A small real picture as the newest; an older one and files of other forms beside it.
  shell::Picture pic;
  pic.width = 4, pic.height = 2;
  pic.rgba.assign(4 * 2 * 4, 200);
  fs::create_directories(shots);
  shell::writePNG(shots / "fsScreen_2025_01_01 10 00 00.png", pic);
  writeText(shots / "older.jpg", "x");
  writeText(shots / "newer.gif", "x");
  writeText(shots / "bad name!.png", "x");
  setTime(shots / "fsScreen_2025_01_01 10 00 00.png", now - 5min - 10s);
  setTime(shots / "older.jpg", now - 30min);
  setTime(shots / "newer.gif", now - 1min);
  setTime(shots / "bad name!.png", now - 1min);
  BugShot s = bugNewestShot(game);
  EXPECT_EQ(s.name, "fsScreen_2025_01_01 10 00 00.png");
  auto m = info();
  EXPECT_EQ(m["shot"], "fsScreen_2025_01_01 10 00 00.png");
  EXPECT_EQ(m["shotAge"], "5");
  EXPECT_EQ(m["_order"], "vorn,signedIn,left,logOK,logKB,shot,shotAge,");

  EXPECT_EQ(errorOf([&] { report({{"category", "tv"}, {"text", "x"}, {"shot", "older.jpg"}}); }),
            "that screenshot isn't the newest one any more - open the report again");
  EXPECT_EQ(report({{"category", "tv"}, {"text", "x"}, {"shot", "fsScreen_2025_01_01 10 00 00.png"}}), "BR-1");
  auto seen = hub.requests("POST", "/api/bugreport");
  ASSERT_EQ(seen.size(), 1u);
  const fakehub::Part* shot = nullptr;
  for (auto& p : seen[0].parts)
    if (p.name == "shot") shot = &p;
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->filename, "screenshot.jpg");
  EXPECT_EQ(shot->content.substr(0, 3), "\xff\xd8\xff");  // a JPEG


  // 61 minutes old: not offered (nor the older one).
  setTime(shots / "fsScreen_2025_01_01 10 00 00.png", now - 61min);
  setTime(shots / "older.jpg", now - 70min);
  EXPECT_EQ(bugNewestShot(game).name, "");
  EXPECT_EQ(info().count("shot"), 0u);
  // A file named like a screenshot that is no picture.
  writeText(shots / "junk.png", "not a picture");
  EXPECT_EQ(errorOf([&] { bugShotJPEG(game, "junk.png"); }), "that screenshot can't be read as a picture");
  EXPECT_EQ(errorOf([&] { bugShotJPEG(game, "../log.txt"); }), "that picture can't be used");
  EXPECT_EQ(errorOf([&] { bugShotJPEG(game, "gone.png"); }), "that screenshot isn't there any more");
}
}  // namespace
}  // namespace ov::updates
