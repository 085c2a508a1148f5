#include "phone/voice_lines.h"
#include <gtest/gtest.h>
#include "base/files.h"
#include "phone/bus_handlers.h"
#include "phone/phone_test_util.h"
namespace ov::phone {
namespace {
using namespace testing;
using namespace std::chrono_literals;
using bridge::Field;

TEST(TTSKey, MatchesSha256OfHubVoiceAndText) {
  // hashlib.sha256(b"https://hub.example\0ann:deep\0hello there").hexdigest()[:24]
  EXPECT_EQ(ttsLocalKey("https://hub.example", "ann:deep", "hello there"), "20e0ae9002cb4eb9d6a5c384");
  EXPECT_NE(ttsLocalKey("https://other.example", "ann:deep", "hello there"), "20e0ae9002cb4eb9d6a5c384");
}

struct VoiceLineTest : PhoneKindTest {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  std::string ogg;
  void SetUp() override {
    PhoneKindTest::SetUp();
    setTTSClock([this] { return now; });
    ogg = *readFile(fs::path(OV_SOURCE_DIR) / "tests/fixtures/phone/line.ogg");
    Reply r = Reply::make(200, ogg, "audio/ogg");
    r.headers.emplace_back("X-TTS-Secs", "2.75");
    hub.on("POST", "/api/tts", r);
  }
  void TearDown() override { setTTSClock(nullptr); }
  Outcome say(const std::string& who, const std::string& text) {
    bridge::Request req;
    req.Kind = "ttsGet";
    req.Fields = {{"who", who}, {"text", text}};
    Outcome o;
    try {
      handleTTS(hostDir(), o.reply, c, req);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
  size_t ttsFiles() const {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(hostDir() / "tts", ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
};

TEST_F(VoiceLineTest, RefusedRequests) {
  for (const char* who : {"Ann", "a", "ab:", "ab:c", "abcdefghijklm", "ab cd", ""}) EXPECT_EQ(say(who, "hi").error, "who?") << who;
  EXPECT_EQ(say("ab:cdef", std::string(601, 'x')).error, "nothing to say");
  EXPECT_EQ(say("ab", "   ").error, "nothing to say");
  EXPECT_EQ(hubCalls(), 0u);
  EXPECT_EQ(say(" ab:cdef ", std::string(300, 'x') + std::string(300, 'x')).error, "");  // 600 characters pass
  EXPECT_EQ(say("ann", std::string(600 / 2, 'x') + std::string(300, 'x')).error, "");
  c.HubToken.clear();
  EXPECT_EQ(say("ann", "new line").error, "sign in to the Hub in Ostrevane Vorn first");
  c.HubURL.clear();
  EXPECT_EQ(say("ann", "new line").error, "not connected to a Ostrevane Hub server");
}

TEST_F(VoiceLineTest, FetchedOnceThenCached) {
  auto o = say("ann", "Good morning");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"file", "secs", "cached"}));
  const std::string key = ttsLocalKey(hub::normHub(hub.url()), "ann", "Good morning");
  EXPECT_EQ(o.field("file"), "tts/" + key + ".ogg");
  EXPECT_EQ(o.field("secs"), "2.75");
  EXPECT_EQ(o.field("cached"), "false");
  EXPECT_EQ(*readFile(hostDir() / o.field("file")), ogg);
  auto seen = hub.requests("POST", "/api/tts");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].json, json({{"fmt", "ogg"}, {"who", "ann"}, {"text", "Good morning"}}));
  EXPECT_EQ(seen[0].header("authorization"), "Bearer host-token");
  EXPECT_FALSE(seen[0].hasHeader("x-ov-game"));

  auto again = say("ann", " Good morning ");
  EXPECT_EQ(again.field("cached"), "true");
  EXPECT_EQ(again.field("secs"), "2.75");
  EXPECT_EQ(hub.count("POST", "/api/tts"), 1u);

  // Too small, or a day old: fetched again.
  const fs::path audio = hostDir() / o.field("file");
  writeFileAtomic(audio, "OggS");
  EXPECT_EQ(say("ann", "Good morning").field("cached"), "false");
  writeFileAtomic(audio, "OggSx");
  fs::last_write_time(audio, fs::file_time_type::clock::now() - 23h);
  EXPECT_EQ(say("ann", "Good morning").field("cached"), "true");
  fs::last_write_time(audio, fs::file_time_type::clock::now() - 25h);
  EXPECT_EQ(say("ann", "Good morning").field("cached"), "false");
  EXPECT_EQ(hub.count("POST", "/api/tts"), 3u);
}

TEST_F(VoiceLineTest, LengthHeader) {
  struct Case { const char* header; const char* secs; } cases[] = {{"abc", ""}, {"1e999", ""}, {"3", "3"}, {"", ""}};
  int i = 0;
  for (auto& cs : cases) {
    Reply r = Reply::make(200, ogg, "audio/ogg");
    if (*cs.header) r.headers.emplace_back("X-TTS-Secs", cs.header);
    hub.on("POST", "/api/tts", r);
    auto o = say("ann", "line " + std::to_string(i++));
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.field("secs"), cs.secs) << cs.header;
  }
}

TEST_F(VoiceLineTest, PausesAfterHubFailures) {
  ASSERT_EQ(say("ann", "cached line").error, "");
  struct Case {
    Reply answer;
    std::string error;
    std::chrono::seconds pause;
  } cases[] = {
      {Reply::error(429, "too many voice lines"), "too many voice lines", 120s},
      {Reply::error(401, "who are you"), "who are you", 300s},
      {Reply::error(409, "voice busy"), "voice busy", 300s},
      {Reply::error(501, "only the built-in voice here"), "only the built-in voice here", 0s},
      {Reply::make(500, "oops", "text/plain"), "the Hub said 500", 0s},
      {Reply::error(404, "not found"), "the server has no online voices (older Hub)", 1800s},
  };
  int n = 0;
  for (auto& cs : cases) {
    hub.on("POST", "/api/tts", cs.answer);
    EXPECT_EQ(say("ann", "fresh " + std::to_string(n++)).error, cs.error);
    const size_t calls = hub.count("POST", "/api/tts");
    const std::string next = "fresh " + std::to_string(n++);
    if (cs.pause > 0s) {
      now += cs.pause - 1s;
      EXPECT_EQ(say("ann", next).error, cs.error) << cs.error;
      EXPECT_EQ(hub.count("POST", "/api/tts"), calls) << cs.error;  // no Hub call while paused
      EXPECT_EQ(say("ann", "cached line").field("cached"), "true");
      now += 2s;
    }
    say("ann", next);
    EXPECT_EQ(hub.count("POST", "/api/tts"), calls + 1) << cs.error;  // asked again
    now += 1h;  // past the pause that answer started again
  }
}

TEST_F(VoiceLineTest, WrongAnswersWriteNothing) {
  hub.on("POST", "/api/tts", Reply::make(200, "<!doctype html><p>hi</p>", "text/html"));
  EXPECT_EQ(say("ann", "web page").error, "the voice line isn't an Ogg file");
  hub.on("POST", "/api/tts", Reply::make(200, "Ogg", "audio/ogg"));
  EXPECT_EQ(say("ann", "short").error, "the voice line isn't an Ogg file");
  EXPECT_EQ(ttsFiles(), 0u);
  Reply cut = Reply::make(200, ogg, "audio/ogg");
  cut.drop = true;
  hub.on("POST", "/api/tts", cut);
  EXPECT_EQ(say("ann", "cut short").error, "the voice line didn't download");
  EXPECT_EQ(ttsWait(), "");  // no pause for a broken body
  EXPECT_EQ(ttsFiles(), 0u);
}

TEST_F(VoiceLineTest, NoAnswerPausesHalfAMinute) {
  std::string dead;
  {
    fakehub::FakeHub gone;
    dead = gone.url();
  }
  c.HubURL = dead;
  c.HubFor = dead;
  EXPECT_EQ(say("ann", "anyone").error, "the Hub didn't answer");
  EXPECT_EQ(ttsWait(), "the Hub didn't answer");
  now += 31s;
  EXPECT_EQ(ttsWait(), "");
}
}  // namespace
}  // namespace ov::phone
