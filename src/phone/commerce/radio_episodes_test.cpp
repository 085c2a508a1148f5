/*
 * Drives the radio requests of handleFarmOps against a fake Hub and checks the reply fields, the
 * files left in the radio folder and the headers the Hub saw. A test registers Hub answers by
 * path, sends a request through ask, then reads back the outcome. The fake Hub's answers and the
 * radio folder carry over between requests inside one test, so later steps often rely on what
 * earlier ones left there. Opening an episode goes through the replaceable radioOpener, so no
 * browser starts.
 */
#include "phone/commerce/radio_episodes.h"
#include <gtest/gtest.h>
#include "base/files.h"
#include "shell/open_url.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
namespace ov::phone::commerce {
namespace {
using namespace testing;

struct Radio : CommerceTest {
  std::vector<std::string> opened;
  void SetUp() override {
    CommerceTest::SetUp();
    // The lambda holds this fixture's address, so TearDown has to replace it before the fixture is
    // destroyed.
    radioOpener = [this](const std::string& url) { opened.push_back(url); };
  }
  void TearDown() override { radioOpener = [](const std::string& url) { shell::openBrowser(url); }; }
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleFarmOps(G, hostDir(), r, c, q); }, kind, std::move(f));
  }
  fs::path radioDir() const { return hostDir() / "radio"; }
  // Nothing but finished episodes in the folder: no part file is left behind.
  std::vector<std::string> radioFiles() const {
    // With the error code, a folder that doesn't exist yet gives an empty list instead of an
    // exception. Names are sorted because directory order is unspecified and the tests compare
    // whole lists.
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(radioDir(), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Radio, DownloadsTheOggCopyOnce) {
  std::string ogg = "OggS" + std::string(5000, '\x01');
  hub.on("GET", "/radio/ep1.ogg", Reply::make(200, ogg, "audio/ogg"));
  auto o = ask("radioGet", {{"id", "ep1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "radio/ep1.ogg");
  EXPECT_EQ(*readFile(radioDir() / "ep1.ogg"), ogg);
  EXPECT_EQ(hub.requests("GET", "/radio/ep1.ogg").at(0).header("Authorization"), "Bearer host-token");
  EXPECT_EQ(radioFiles(), std::vector<std::string>{"ep1.ogg"});
  // present: the Hub is not asked again
  EXPECT_EQ(ask("radioGet", {{"id", "ep1"}}).field("file"), "radio/ep1.ogg");
  // Still one request after two asks: the second was answered from the file on disk.
  EXPECT_EQ(hub.count("GET", "/radio/ep1.ogg"), 1u);
  // an empty file counts as missing
  touch(radioDir() / "ep1.ogg", "");
  EXPECT_EQ(ask("radioGet", {{"id", "ep1"}}).field("file"), "radio/ep1.ogg");
  EXPECT_EQ(hub.count("GET", "/radio/ep1.ogg"), 2u);
  EXPECT_EQ(*readFile(radioDir() / "ep1.ogg"), ogg);
}

TEST_F(Radio, NoUsableOggCopy) {
  // An empty field name means that the case expects an error and no reply field. The first case
  // has a good Ogg start but the wrong type, the second an accepted type but the wrong body; both
  // lead to pc. A three-byte body is reported as empty, like one of no bytes, while a 500 is an
  // error and not a missing copy.
  struct Case {
    Reply reply;
    const char *field, *value, *err;
  } cases[] = {
      {Reply::make(200, "OggS....", "audio/mpeg"), "pc", "true", ""},
      {Reply::make(200, "<html>hello</html>", "Application/Octet-Stream"), "pc", "true", ""},
      {Reply::make(404, "", "text/plain"), "pc", "true", ""},
      {Reply::make(403, "", "text/plain"), "pc", "true", ""},
      {Reply::make(200, "Ogg", "audio/ogg"), "", "", "radio: empty file"},
      {Reply::make(200, "", "audio/ogg"), "", "", "radio: empty file"},
      {Reply::make(500, "oops", "text/plain"), "", "", "radio: 500"},
  };
  for (auto& cs : cases) {
    hub.on("GET", "/radio/ep2.ogg", cs.reply);
    auto o = ask("radioGet", {{"id", "ep2"}});
    EXPECT_EQ(o.error, cs.err) << cs.reply.status << " " << cs.reply.contentType;
    if (*cs.field) EXPECT_EQ(o.field(cs.field), cs.value);
    EXPECT_FALSE(has(o, "file"));
    // Holds for refusals and errors alike, so a rejected body leaves neither an episode nor a
    // partial file.
    EXPECT_TRUE(radioFiles().empty()) << cs.reply.status << " " << cs.reply.contentType;
  }
  // One id is too long at 41 characters, two hold a dot or a slash, and one is empty. Both request
  // kinds must refuse them.
  for (std::string id : {std::string(41, 'a'), std::string("a.b"), std::string("a/b"), std::string("")}) {
    EXPECT_EQ(ask("radioGet", {{"id", id}}).error, "bad episode") << id;
    EXPECT_EQ(ask("radioOpen", {{"id", id}}).error, "bad episode") << id;
  }
}

TEST_F(Radio, ContentTypesAccepted) {
  std::string ogg = "OggS1234";
  for (const char* ct : {"audio/ogg", "APPLICATION/OCTET-STREAM", ""}) {
    // Without this the file from the previous content type would count as present and the Hub
    // would not be asked.
    fs::remove_all(radioDir());
    hub.on("GET", "/radio/ep3.ogg", Reply::make(200, ogg, ct));
    EXPECT_EQ(ask("radioGet", {{"id", "ep3"}}).field("file"), "radio/ep3.ogg") << ct;
  }
}

TEST_F(Radio, OldEpisodesGoWhenAnotherDownloads) {
  fs::create_directories(radioDir());
  touch(radioDir() / "old.ogg", "OggSold");
  touch(radioDir() / "young.ogg", "OggSyoung");
  auto now = fs::file_time_type::clock::now();
  // The two ages lie on either side of the age limit: 22 days is removed, 20 days is kept.
  fs::last_write_time(radioDir() / "old.ogg", now - std::chrono::hours(24 * 22));
  fs::last_write_time(radioDir() / "young.ogg", now - std::chrono::hours(24 * 20));
  // An answer that isn't Ogg comes first, to show that cleaning depends on a stored download and
  // not on the request.
  hub.on("GET", "/radio/new.ogg", Reply::make(200, "x", "audio/mpeg"));
  ask("radioGet", {{"id", "new"}});
  EXPECT_TRUE(fs::exists(radioDir() / "old.ogg"));  // nothing is written, nothing cleaned
  hub.on("GET", "/radio/new.ogg", Reply::make(200, "OggS0000", "audio/ogg"));
  ASSERT_EQ(ask("radioGet", {{"id", "new"}}).error, "");
  EXPECT_EQ(radioFiles(), (std::vector<std::string>{"new.ogg", "young.ogg"}));
}

TEST_F(Radio, TheTokenStaysWithTheHub) {
  fakehub::FakeHub other;
  other.on("GET", "/elsewhere.ogg", Reply::make(200, "OggS2222", "audio/ogg"));
  hub.on("GET", "/radio/ep4.ogg", Reply::redirect(other.url() + "/elsewhere.ogg"));
  auto o = ask("radioGet", {{"id", "ep4"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(*readFile(radioDir() / "ep4.ogg"), "OggS2222");
  auto seen = other.requests("GET", "/elsewhere.ogg");
  ASSERT_EQ(seen.size(), 1u);
  // The other server was reached through the redirect, and the token sent to the Hub must not
  // follow.
  EXPECT_FALSE(seen[0].hasHeader("Authorization"));
  // a redirect back to the Hub itself goes without the token too
  hub.on("GET", "/radio/ep5.ogg", Reply::redirect(hub.url() + "/files/ep5.ogg"));
  hub.on("GET", "/files/ep5.ogg", Reply::make(200, "OggS5555", "audio/ogg"));
  ASSERT_EQ(ask("radioGet", {{"id", "ep5"}}).error, "");
  EXPECT_FALSE(hub.requests("GET", "/files/ep5.ogg").at(0).hasHeader("Authorization"));
}

TEST_F(Radio, LongBodiesAreCutAtFortyMiB) {
  // The body is 42043040 bytes, 100000 over the limit of 41943040 (40 * 1024 * 1024); the 4 taken
  // off makes up for the OggS prefix. The surplus is cut and the request still succeeds.
  std::string big = "OggS" + std::string(41943040 + 100000 - 4, 'z');
  hub.on("GET", "/radio/big.ogg", Reply::make(200, big, "audio/ogg"));
  auto o = ask("radioGet", {{"id", "big"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(fs::file_size(radioDir() / "big.ogg"), 41943040u);
  EXPECT_EQ(radioFiles(), std::vector<std::string>{"big.ogg"});
}

TEST_F(Radio, OpenTheMP3) {
  auto o = ask("radioOpen", {{"id", "ep1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("opened"), "true");
  EXPECT_EQ(opened, std::vector<std::string>{hub.url() + "/radio/ep1.mp3"});
  // A browser that fails to start doesn't change the answer: opened is still true.
  radioOpener = [](const std::string&) { throw Error("no browser"); };
  EXPECT_EQ(ask("radioOpen", {{"id", "ep1"}}).field("opened"), "true");
  // An address with the ftp scheme is treated as if no server were set.
  c.HubURL = "ftp://hub.example";
  EXPECT_EQ(ask("radioOpen", {{"id", "ep1"}}).error, "no server set");
}
}  // namespace
}  // namespace ov::phone::commerce
