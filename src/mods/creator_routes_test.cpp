#include "mods/creator_routes.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/route_test_util.h"
#include "mod_builder.h"
#include "mods/creator_check.h"
#include "mods/services.h"
#include "shell/desktop_helpers.h"
#include "shell/state.h"

namespace ov::mods {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

class CreatorRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = ::testing::TempDir() + "ovccXXXXXX";
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    top = t;
    fs::create_directories(top / "game/mods");
    fs::create_directories(top / "tmp");
    const char* old = ::getenv("TMPDIR");
    if (old) oldTmp = old;
    ::setenv("TMPDIR", (top / "tmp").c_str(), 1);
    creatorCheckRoutes(mux);
  }
  void TearDown() override {
    shell::diskFree = keptDiskFree;
    setGame("");
    if (oldTmp.empty()) ::unsetenv("TMPDIR"); else ::setenv("TMPDIR", oldTmp.c_str(), 1);
    fs::remove_all(top);
  }
  static void setGame(const std::string& g) {
    std::scoped_lock l(shell::state().mu);
    shell::state().game = g;
    shell::state().gameOK = !g.empty();
  }
  json post(const std::string& path, const std::string& body) {
    const http::Response res = http::testing::serveCall(mux, "POST", path, body);
    EXPECT_EQ(res.status, 200) << res.body;
    return json::parse(res.body);
  }
  json upload(const std::string& name, std::string body) {
    http::Request req;
    req.method = "POST";
    req.path = req.target = "/api/creatorcheck/upload";
    req.headers.emplace("Content-Type", "application/zip");
    req.headers.emplace("X-File-Name", name);
    req.body = std::move(body);
    http::Response res;
    mux.serve(req, res);
    EXPECT_EQ(res.status, 200) << res.body;
    return json::parse(res.body);
  }
  bool tmpEmpty() const { return fs::is_empty(top / "tmp"); }
  std::vector<std::string> spoolFolders() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(top / "tmp")) out.push_back(e.path().filename().string());
    return out;
  }
  // Until n uploads are being written to their folders; false only when they never are.
  bool waitForSpools(size_t n) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (spoolFolders().size() < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  fs::path top;
  std::string oldTmp;
  shell::DiskFreeFn keptDiskFree = shell::diskFree;
  http::Mux mux;
};

std::string zipBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CreatorRoutes, PathsAndTheirErrors) {
  testmod::buildZip(top / "FS25_Tractor.ZIP", {});
  testmod::buildFolder(top / "FS25_Folder", {});
  std::ofstream(top / "FS25_Tractor.rar") << "x";
  struct Case {
    std::string path, error, name, kind;
  } cases[] = {
      {"\"" + (top / "FS25_Tractor.ZIP").string() + "\"", "", "FS25_Tractor.ZIP", "zip"},
      {"  " + (top / "FS25_Folder").string() + "/ ", "", "FS25_Folder", "folder"},
      {"mods\\FS25_Tractor.zip", "Type the full path of the mod's zip or folder."},
      {"C:\\Users\\me\\mods\\FS25_Tractor.zip", "Type the full path of the mod's zip or folder."},
      {"", "Type the full path of the mod's zip or folder."},
      {(top / "nothing.zip").string(), "Nothing is there. Check the path."},
      {(top / "FS25_Tractor.rar").string(), "Pick a .zip file or a mod folder."},
  };
  for (const Case& c : cases) {
    const json r = post("/api/creatorcheck/path", json{{"path", c.path}}.dump());
    EXPECT_EQ(r.value("error", ""), c.error) << c.path;
    EXPECT_EQ(r["ok"], c.error.empty()) << c.path;
    EXPECT_EQ(r["name"], c.name);
    EXPECT_EQ(r["kind"], c.kind);
    EXPECT_EQ(r["findings"].is_null(), !c.error.empty());
  }
  // a body over the limit, or not JSON, reads as an empty path
  EXPECT_EQ(post("/api/creatorcheck/path", std::string(9000, ' '))["error"], "Type the full path of the mod's zip or folder.");
  EXPECT_EQ(post("/api/creatorcheck/path", "{\"path\":")["error"], "Type the full path of the mod's zip or folder.");
  std::ofstream(top / "broken.zip") << "PK not really";
  EXPECT_EQ(post("/api/creatorcheck/path", json{{"path", (top / "broken.zip").string()}}.dump())["error"],
            "that zip can't be opened (it may be broken or not a zip)");
}

TEST_F(CreatorRoutes, GuardRefusesGetAndForeignOrigin) {
  for (const char* p : {"/api/creatorcheck/path", "/api/creatorcheck/mod", "/api/creatorcheck/upload"}) {
    const http::Response get = http::testing::serveCall(mux, "GET", p);
    EXPECT_EQ(get.status, 403) << p;
    EXPECT_EQ(get.body, "no\n") << p;
    EXPECT_EQ(http::testing::serveCall(mux, "POST", p, "{}", "http://evil.example").status, 403) << p;
  }
  EXPECT_EQ(http::testing::serveCall(mux, "GET", "/api/creatorcheck/mods").status, 200);
}

TEST_F(CreatorRoutes, ModsListAndPickedMod) {
  json list = json::parse(http::testing::serveGet(mux, "/api/creatorcheck/mods").body);
  EXPECT_EQ(list, (json{{"ok", false}, {"mods", json::array()}}));
  EXPECT_EQ(post("/api/creatorcheck/mod", R"({"file":"FS25_A.zip"})")["error"], "Pick a mod from the list.");

  setGame((top / "game").string());
  testmod::buildZip(top / "game/mods/FS25_A.zip", {});
  list = json::parse(http::testing::serveGet(mux, "/api/creatorcheck/mods").body);
  EXPECT_EQ(list["ok"], true);
  ASSERT_EQ(list["mods"].size(), 1u);
  EXPECT_EQ(list["mods"][0]["file"], "FS25_A.zip");

  const json r = post("/api/creatorcheck/mod", R"({"file":"FS25_A.zip"})");
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["name"], "FS25_A.zip");
  for (const char* bad : {"..\\x", "a/b", "..", "", "C:x"})
    EXPECT_EQ(post("/api/creatorcheck/mod", json{{"file", bad}}.dump())["error"], "Pick a mod from the list.") << bad;
  // "." is the mods folder itself, checked as one folder
  const json dot = post("/api/creatorcheck/mod", R"({"file":"."})");
  EXPECT_EQ(dot["ok"], true);
  EXPECT_EQ(dot["kind"], "folder");
}

TEST_F(CreatorRoutes, Uploads) {
  testmod::buildZip(top / "m.zip", {});
  const std::string zip = zipBytes(top / "m.zip");
  json r = upload("My Mod (1).zip", zip);
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["name"], "My Mod (1).zip");
  EXPECT_EQ(r["findings"][0]["area"], "Name");
  EXPECT_EQ(r["findings"][0]["sev"], "bad");
  EXPECT_TRUE(tmpEmpty());

  EXPECT_EQ(upload("C:\\Users\\me\\Trakt\xc3\xb6r.zip", zip)["name"], "Trakt_r.zip");
  EXPECT_EQ(upload("Trakt\xf6r.zip", zip)["name"], "Trakt_r.zip");  // a Latin-1 byte
  for (const std::string& bad : {std::string("tractor.rar"), std::string(117, 'a') + ".zip", std::string("")})
    EXPECT_EQ(upload(bad, zip)["error"], "Pick a .zip file.") << bad;
  EXPECT_EQ(upload(std::string(116, 'a') + ".zip", zip)["ok"], true);

  r = upload("FS25_X.zip", "this is not a zip");
  EXPECT_EQ(r["error"], "that zip can't be opened (it may be broken or not a zip)");
  EXPECT_TRUE(tmpEmpty());

  // markup in a name stays text in the JSON (the page shows it as text)
  testmod::buildZip(top / "h.zip", {.files = {{"<img src=x onerror=alert(1)>.exe", "MZ"}}});
  r = upload("FS25_H.zip", zipBytes(top / "h.zip"));
  EXPECT_NE(r.dump().find("<img src=x onerror=alert(1)>.exe (program)"), std::string::npos);
}

TEST_F(CreatorRoutes, TwoUploadsAtOnceRunOneAfterTheOther) {
  testmod::buildZip(top / "m.zip", {});
  const std::string zip = zipBytes(top / "m.zip");
  json a, b;
  std::thread t1([&] { a = upload("FS25_A.zip", zip); });
  std::thread t2([&] { b = upload("FS25_B.zip", zip); });
  t1.join();
  t2.join();
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(b["ok"], true);
  EXPECT_TRUE(tmpEmpty());
}

// A local server over the routes, reading bodies as the routes take them; its time
// limits far above any test's run, so that a slow machine never cuts a body short.
struct Served {
  http::Server srv;
  std::thread th;
  static http::ServerOptions options() {
    http::ServerOptions opt;
    opt.bodyByRoute = true;
    opt.headerTimeout = std::chrono::seconds(600);
    opt.bodyTimeout = std::chrono::seconds(600);
    return opt;
  }
  explicit Served(http::Mux& mux) : srv(mux.handler(), options()) {
    if (!srv.bind("127.0.0.1:0")) throw std::runtime_error("bind: " + srv.error());
    th = std::thread([this] { srv.run(); });
  }
  ~Served() {
    srv.stop();
    th.join();
  }
  // A connection that waits up to a minute for an answer: longer only when it never comes.
  int dial() const { return http::testing::dialLoopback(srv.port(), 60); }
};

std::string uploadHead(const std::string& name, size_t length) {
  return "POST /api/creatorcheck/upload HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-File-Name: " + name +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// An upload that is still arriving holds no lock the other checks wait for: a check of
// a path is answered while a slow upload (4 MB announced, one byte sent) still waits for
// the rest of its zip.
TEST_F(CreatorRoutes, ASlowUploadHoldsNoOtherCheckBack) {
  Served s(mux);
  const int slow = s.dial();
  ASSERT_GE(slow, 0);
  ASSERT_TRUE(http::testing::sendAll(slow, uploadHead("FS25_S.zip", 4000000) + "P"));
  ASSERT_TRUE(waitForSpools(1)) << "the upload's route is reading";
  const int quick = s.dial();
  const std::string body = R"({"path":")" + (top / "nothing here").string() + R"("})";
  const std::string ask = "POST /api/creatorcheck/path HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_TRUE(http::testing::sendAll(quick, ask));
  const std::string got = http::testing::recvAll(quick);
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200") << got;
  // ...while the upload still waits: its folder is there and nothing came back to it.
  EXPECT_EQ(spoolFolders().size(), 1u);
  char c;
  EXPECT_EQ(::recv(slow, &c, 1, MSG_DONTWAIT), -1);
  ::close(quick);
  ::close(slow);
}

// Two uploads are written to their folders at once; a third while they are is refused at
// its head, "busy, try again", and taken once one of them is done. An upload the free
// space of the temporary folder cannot hold, beside what the one still arriving has yet
// to write, is refused from its head too, with no folder made.
TEST_F(CreatorRoutes, TwoUploadsSpoolAtOnceWithinTheFreeSpace) {
  shell::diskFree = [](const fs::path&) -> uint64_t { return 10000; };
  Served s(mux);
  const int a = s.dial(), b = s.dial();
  ASSERT_TRUE(http::testing::sendAll(a, uploadHead("FS25_A.zip", 4000) + "P"));
  ASSERT_TRUE(http::testing::sendAll(b, uploadHead("FS25_B.zip", 4000) + "P"));
  ASSERT_TRUE(waitForSpools(2));
  // Each folder names this process, so that a later start can tell whether it still runs.
  for (const std::string& name : spoolFolders())
    EXPECT_EQ(name.rfind("ovvorn-modcheck-" + std::to_string(::getpid()) + "-", 0), 0u) << name;

  auto answer = [&](const std::string& name, size_t announced, size_t sent) {
    const int fd = s.dial();
    EXPECT_TRUE(http::testing::sendAll(fd, uploadHead(name, announced) + std::string(sent, 'x')));
    const std::string got = http::testing::recvAll(fd);
    ::close(fd);
    return got;
  };
  auto bodyOf = [](const std::string& reply) { return reply.substr(std::min(reply.size(), reply.find("\r\n\r\n") + 4)); };
  const std::string third = answer("FS25_C.zip", 10, 10);
  EXPECT_EQ(third.substr(0, 12), "HTTP/1.1 503") << third;
  EXPECT_EQ(bodyOf(third), "busy, try again\n");

  // A's zip comes whole (no zip, but checked): its place is free once it is answered.
  ASSERT_TRUE(http::testing::sendAll(a, std::string(3999, 'x')));
  const std::string doneA = http::testing::recvAll(a);
  EXPECT_EQ(json::parse(bodyOf(doneA))["error"], "that zip can't be opened (it may be broken or not a zip)") << doneA;
  // B has 3,999 bytes to come of 10,000 free: 7,000 more cannot fit, 6,000 can.
  const std::string tooBig = answer("FS25_D.zip", 7000, 0);
  EXPECT_EQ(json::parse(bodyOf(tooBig))["error"], "There isn't room for the zip in the temp folder.") << tooBig;
  EXPECT_EQ(spoolFolders().size(), 1u) << "no folder for a refused upload";
  const std::string fits = answer("FS25_E.zip", 6000, 6000);
  EXPECT_EQ(json::parse(bodyOf(fits))["error"], "that zip can't be opened (it may be broken or not a zip)") << fits;
  ::close(a);
  ::close(b);
}

// The same judgement on a request that carries its whole body already.
TEST_F(CreatorRoutes, AnUploadOverTheFreeSpaceIsRefusedFromItsHead) {
  shell::diskFree = [](const fs::path&) -> uint64_t { return 100; };
  http::Request req;
  req.method = "POST";
  req.path = req.target = "/api/creatorcheck/upload";
  req.headers.emplace("X-File-Name", "FS25_Big.zip");
  req.body = std::string(101, 'x');
  req.contentLength = 101;
  http::Response res;
  mux.serve(req, res);
  EXPECT_EQ(json::parse(res.body)["error"], "There isn't room for the zip in the temp folder.");
  EXPECT_TRUE(tmpEmpty());
}

// The folders of uploads a killed run left in the temporary folder go at the next start:
// those whose writer is gone. A running upload's stays (this process's, or one whose
// writer holds its lock under an id of another process namespace), and so does every
// other name.
TEST_F(CreatorRoutes, AKilledRunsUploadFoldersGoAtTheNextStart) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string self = std::to_string(::getpid()), gone = std::to_string(dead);
  const fs::path tmp = top / "tmp";
  struct Case {
    std::string name;
    bool folder, stays;
  } cases[] = {
      {"ovvorn-modcheck-" + gone + "-Ab12Cd", true, false},
      {"ovvorn-modcheck-" + self + "-Ab12Cd", true, true},
      {"ovvorn-modcheck-" + gone + "-Lk56Mn", true, true},  // locked below
      {"ovvorn-modcheck-" + gone + "-Ab12C", true, true},   // not six characters
      {"ovvorn-modcheck-" + gone + "-Ab1_Cd", true, true},
      {"ovvorn-modcheck-Zx81Qa", true, true},               // no id
      {"ovvorn-modcheck-" + gone + "-Ef34Gh", false, true},  // a file
      {"other-" + gone + "-Ab12Cd", true, true},
  };
  for (const Case& c : cases) {
    if (c.folder) {
      fs::create_directories(tmp / c.name);
      std::ofstream(tmp / c.name / "FS25_X.zip") << "PK";
    } else {
      std::ofstream(tmp / c.name) << "PK";
    }
  }
  const int lockFd = ::open((tmp / cases[2].name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lockFd, 0);
  ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
  // A link of the form is no folder of ours, nor is what it names.
  fs::create_directories(top / "elsewhere");
  std::ofstream(top / "elsewhere" / "keep.zip") << "PK";
  fs::create_directory_symlink(top / "elsewhere", tmp / ("ovvorn-modcheck-" + gone + "-Ln78Op"));

  EXPECT_EQ(ccRemoveDeadSpools(), 1);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(tmp / c.name), c.stays) << c.name;
  EXPECT_TRUE(fs::exists(top / "elsewhere" / "keep.zip"));
  EXPECT_TRUE(fs::is_symlink(tmp / ("ovvorn-modcheck-" + gone + "-Ln78Op")));
  // Once its writer lets go of the lock, it goes too.
  ::close(lockFd);
  EXPECT_EQ(ccRemoveDeadSpools(), 1);
  EXPECT_FALSE(fs::exists(tmp / cases[2].name));
}

TEST(CcFromDir, LimitAndLinks) {
  std::string t = ::testing::TempDir() + "ovccdirXXXXXX";
  ASSERT_NE(::mkdtemp(t.data()), nullptr);
  const fs::path dir = t;
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "sub/b.xml") << "<a/>";
  std::ofstream(dir / "a.lua") << "x = 1";
  fs::create_symlink("/etc/passwd", dir / "link.xml");
  fs::create_directory_symlink("/etc", dir / "etc");
  std::vector<ccFile> files = ccFromDir(dir.string());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].Path, "a.lua");
  EXPECT_EQ(files[1].Path, "sub/b.xml");
  EXPECT_EQ(files[1].open(100), "<a/>");

  // 200,000 regular files are taken; one more is refused
  const fs::path many = dir / "many";
  fs::create_directories(many);
  for (int i = 0; i < 200000 - 2; ++i) {
    const std::string p = (many / std::to_string(i)).string();
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  EXPECT_EQ(ccFromDir(dir.string()).size(), 200000u);
  std::ofstream(dir / "one-more") << "";
  try {
    ccFromDir(dir.string());
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "that folder has too many files - is it really one mod?");
  }
  fs::remove_all(dir);
}

TEST(CcFromZip, EntriesAndSeparators) {
  std::string t = ::testing::TempDir() + "ovcczipXXXXXX";
  ASSERT_NE(::mkdtemp(t.data()), nullptr);
  const fs::path dir = t;
  testmod::buildZip(dir / "a.zip", {.files = {{"xml/a.xml", "<a/>"}}, .folders = {"xml"}, .backslashes = true});
  ccZip z = ccFromZip((dir / "a.zip").string());
  std::vector<std::string> paths;
  for (const auto& f : z.files) paths.push_back(f.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"modDesc.xml", "xml/a.xml"}));
  EXPECT_EQ(z.files[1].open(3), "<a/");
  z.close();
  EXPECT_THROW(z.files[1].open(3), std::exception);
  // entries that climb out or are absolute are only names in the view
  testmod::writeRawZip(dir / "b.zip", {{"../../x.xml", "<a/>"}, {"/etc/y.xml", "<b/>"}});
  ccZip b = ccFromZip((dir / "b.zip").string());
  const ccReport r = ccCheck("b.zip", "zip", b.files);
  EXPECT_EQ(r.Files, 2);
  EXPECT_FALSE(fs::exists(dir / "x.xml"));
  fs::remove_all(dir);
}
}  // namespace
}  // namespace ov::mods
