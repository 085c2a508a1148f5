// The BeamNG phone API of the real program, reached by a fake phone over HTTP: user
// folders found from BeamNG's ini files, the key written into each, the guard, the
// status, requests with and without waiting, documents, the change feed, screenshots
// and a new key.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "fake_beam_phone.h"
#include "game_home.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

struct BeamProgram {
  e2e::GameHome gh;
  fakebeam::UserFolders folders{gh.home->path() / "beam"};
  int port = e2e::freePort();
  std::unique_ptr<e2e::Program> prog;
  fs::path exchange = fakemod::FakeMod::exchangeOf(gh.game);

  BeamProgram() {
    folders.addScreenshots();
    folders.addPhoneMod("1.4.2");
    e2e::Options o = gh.opts();
    o.env = {{"LOCALAPPDATA", folders.local.string()}, {"DADERURURARIZ_BEAM_ADDR", "127.0.0.1:" + std::to_string(port)}};
    prog = std::make_unique<e2e::Program>(o);
  }
  // Every user folder holds the same non-empty key.
  bool keysWritten() const {
    std::string first;
    for (const auto& u : folders.users()) {
      const std::string t = fakebeam::Phone(port, u).token();
      if (t.empty() || (!first.empty() && t != first)) return false;
      first = t;
    }
    return true;
  }
};

void touchLater(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
  // A clear step in the modification time, whatever the file system's resolution.
  fs::last_write_time(p, fs::last_write_time(p) + 2s);
}

TEST(BeamPhone, KeysGuardStatusRequestsDocumentsFeedAndShots) {
  BeamProgram b;
  ASSERT_TRUE(e2e::waitFor([&] { return b.keysWritten(); }, 30s)) << "a key in every user folder";
  for (const auto& u : b.folders.users()) {
    struct stat st {};
    ASSERT_EQ(::stat((u / "settings" / "ovphone" / "token.txt").c_str(), &st), 0) << u;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << u;
  }
  fakebeam::Phone phone(b.port, b.folders.users()[0]);
  phone.level = "Utah, USA";
  const std::string token = phone.token();

  // Status, and what the desktop learns from it.
  fakebeam::Reply r = phone.get("/v1/status");
  ASSERT_EQ(r.status, 200) << r.body;
  const json st = r.json();
  EXPECT_EQ(st["ok"], true);
  EXPECT_EQ(st["proto"], 1);
  EXPECT_TRUE(st["beamKinds"].is_array() && !st["beamKinds"].empty()) << st.dump();
  EXPECT_EQ(st["beamPhotoKinds"].size(), 13u);
  EXPECT_EQ(st["signedIn"], false);
  ASSERT_TRUE(e2e::waitFor([&] { return b.prog->get("/api/status").json()["beam"]["level"] == "Utah, USA"; }, 20s));
  const json beam = b.prog->get("/api/status").json()["beam"];
  EXPECT_EQ(beam["vehicle"], "Covet");
  EXPECT_EQ(beam["active"], true);
  EXPECT_EQ(beam["listening"], "127.0.0.1:" + std::to_string(b.port));
  json dirs = json::array();
  for (const auto& u : b.folders.users()) dirs.push_back(u.string());
  EXPECT_EQ(beam["dirs"], dirs);
  EXPECT_EQ(e2e::readBytes(b.prog->home()->configDir() / "beam_token.txt").find(token), 0u);
  for (const auto& line : b.prog->logLines()) EXPECT_EQ(line.find(token), std::string::npos) << line;

  // The installed phone mod is the zip of the first user folder; no Hub, so no check.
  ASSERT_TRUE(e2e::waitFor([&] { return phone.get("/v1/status").json()["update"]["installed"] == "1.4.2"; }, 40s))
      << phone.get("/v1/status").body;
  EXPECT_EQ(phone.get("/v1/status").json()["update"]["state"], "idle");

  // The guard, one table.
  const std::string here = "127.0.0.1:" + std::to_string(b.port);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  } cases[] = {
      {"the phone", {}, 200},
      {"localhost in capitals", {{"Host", "LOCALHOST:" + std::to_string(b.port)}}, 200},
      {"a LAN address", {{"Host", "192.168.1.9:" + std::to_string(b.port)}}, 421},
      {"no port", {{"Host", "127.0.0.1"}}, 421},
      {"file origin", {{"Origin", "file://"}}, 200},
      {"a web page", {{"Origin", "https://example.com"}}, 403},
      {"the program's own page", {{"Origin", "http://" + b.prog->addr()}}, 403},
      {"no token", {{"X-OV-Token", ""}}, 401},
      {"a wrong token", {{"X-OV-Token", std::string(64, 'f')}}, 401},
  };
  for (const auto& c : cases) {
    r = phone.get("/v1/status", c.headers);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    if (c.status == 421) {
      EXPECT_NE(r.body.find("Ostrevane Vorn only answers on this PC"), std::string::npos) << c.what;
    }
    if (c.status == 401) {
      EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "local://local") << c.what;
    }
  }
  EXPECT_EQ(phone.get("/v1/status?t=" + token, {{"X-OV-Token", ""}}).status, 200) << "the key in the address";
  EXPECT_EQ(phone.post("/v1/req?t=" + token, R"({"kind":"msgTyping"})", {{"X-OV-Token", ""}}).status, 401);
  EXPECT_EQ(phone.post("/v1/req", "not json").status, 400);

  // A request answered later, and one waited for.
  r = phone.request("msgTyping", json::array({json::array({"to", "u1"})}));
  ASSERT_EQ(r.status, 202) << r.body;
  const std::string id = r.json()["id"];
  EXPECT_EQ(r.json()["pending"], true);
  r = phone.answer(id, 20s);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["id"], id);
  EXPECT_EQ(r.json()["kind"], "msgTyping");
  EXPECT_EQ(phone.get("/v1/ans/" + id).json(), r.json()) << "an answer can be read again";
  r = phone.request("msgTyping", json::array({json::array({"to", "u1"})}), true);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["kind"], "msgTyping");
  EXPECT_EQ(phone.get("/v1/ans/no-such-id").status, 404);

  // Documents of the exchange folder as JSON.
  fs::create_directories(b.exchange);
  touchLater(b.exchange / "calls.xml", R"(<calls n="1"><c id="7" name="Ann"/></calls>)");
  r = phone.get("/v1/calls");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_NE(r.body.find("Ann"), std::string::npos) << r.body;

  // The change feed: one event per change of a watched document, deletion too.
  {
    fakebeam::Phone::Events feed(phone);
    ASSERT_TRUE(feed.waitFor("retry: 3000", 20s)) << feed.status();
    std::this_thread::sleep_for(2500ms);  // the feed notes what it finds on its first pass
    EXPECT_EQ(feed.text().find("event: change"), std::string::npos) << "nothing for the state found";
    touchLater(b.exchange / "calls.xml", R"(<calls n="2"/>)");
    const std::string one = "event: change\ndata: {\"file\":\"calls\"}\n\n";
    ASSERT_TRUE(feed.waitFor(one, 20s)) << feed.text();
    fs::remove(b.exchange / "calls.xml");
    ASSERT_TRUE(feed.waitFor(one + one, 20s)) << feed.text();
    // Three streams at most.
    fakebeam::Phone::Events second(phone), third(phone);
    ASSERT_TRUE(second.waitFor("retry: 3000", 20s) && third.waitFor("retry: 3000", 20s));
    EXPECT_EQ(phone.get("/v1/events").status, 429);
  }
  r = phone.get("/v1/calls");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.json(), json({{"_tag", "calls"}, {"_missing", true}})) << "a document not there";

  // Screenshots: the first folder's name wins, one level of sub-folders, no vehicleConfigTemp.
  r = phone.get("/v1/shots");
  ASSERT_EQ(r.status, 200) << r.body;
  std::vector<std::string> names;
  const json shots = r.json();
  for (const auto& s : shots["shots"]) names.push_back(s["name"]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "c.png", "trip/b.jpg"}));
  r = phone.get("/v1/shot/a.png");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, e2e::readBytes(b.folders.users()[0] / "screenshots" / "a.png"));
  EXPECT_EQ(phone.get("/v1/shot/..%2F..%2Fsettings%2Fovphone%2Ftoken.txt").status, 404);

  // A new key from the desktop: every folder rewritten, the old key refused.
  r = [&] {
    e2e::Reply d = b.prog->post("/api/beam/newtoken", "{}", {{"Origin", "http://" + b.prog->addr()}});
    return fakebeam::Reply{d.status, d.body, {}};
  }();
  EXPECT_EQ(r.status, 204) << r.body;
  ASSERT_TRUE(e2e::waitFor([&] { return b.keysWritten() && phone.token() != token; }, 20s));
  EXPECT_EQ(phone.get("/v1/status", {{"X-OV-Token", token}}).status, 401);
  EXPECT_EQ(phone.get("/v1/status").status, 200);
  EXPECT_TRUE(e2e::logHas(*b.prog, "BeamNG: new token made (restart BeamNG or reload the phone)"));
}
}  // namespace
