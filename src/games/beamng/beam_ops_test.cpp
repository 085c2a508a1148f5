/*
 * Runs the phone's bus operations against a fake Hub and checks both what the phone gets back and
 * what the Hub received. Each test goes through the fixture's run, which turns an exception into
 * its text, so refusals and replies are compared the same way. Request counts on the fake Hub
 * prove that a refused call was never sent. The spend total and the approval callback outlive a
 * single test, so the fixture resets them.
 */
#include "games/beamng/beam_ops.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/base64.h"
#include "base/image.h"
#include "base/jpeg_writer.h"
#include "fake_hub.h"
#include "games/beamng/beam_test_env.h"
#include "games/beamng/bus_handlers.h"
#include "games/beamng/money.h"
namespace ov::beamng {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;
using testing::BeamEnv;

struct BeamOps : ::testing::Test {
  BeamEnv env;
  FakeHub hub;
  shell::Config c;
  void SetUp() override {
    c.HubURL = hub.url();
    c.HubFor = hub.url();
    c.HubToken = "host-token";
    // Cleared before as well as after, so that payments made by an earlier test in the same
    // process can't bring up a question here.
    resetMoneyWindow();
  }
  void TearDown() override {
    // The callback set by the money test refers to that test's local variables, which are gone
    // once its body ends.
    setBeamAsk({});
    resetMoneyWindow();
  }
  // (error or "", reply fields as name=value)
  std::pair<std::string, std::vector<std::string>> run(const std::string& kind, std::vector<bridge::Field> f) {
    bridge::Request req;
    req.Kind = kind;
    req.Fields = std::move(f);
    bridge::Response r;
    try {
      // beamPic is not in the operation table and takes a folder, so it is called directly. All
      // other kinds go through the dispatcher.
      if (kind == "beamPic") beamPicOp(env.root() / "ex", r, c, req);
      else handleBeamOps(r, c, req);
    } catch (const std::exception& e) {
      // Fields added before the throw are dropped, so a failed call compares as an error with no
      // fields.
      return {e.what(), {}};
    }
    std::vector<std::string> out;
    for (const auto& x : r.Fields) out.push_back(x.name + "=" + x.value);
    return {"", out};
  }
};

// The lengths are counted after the prefix and after the question mark: 80 and 200 pass, 81 and
// 201 don't. The line break at the end is refused because the pattern must cover the whole text.
TEST(BeamApiPath, Table) {
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {
      {"/api/beam/board", true},
      {"/api/beam/cash/send?to=abc123&x=1", true},
      {"/api/beam/a_b-c/9", true},
      {"/api/beam/" + std::string(80, 'a'), true},
      {"/api/beam/" + std::string(81, 'a'), false},
      {"/api/beam/x?" + std::string(200, 'q'), true},
      {"/api/beam/x?" + std::string(201, 'q'), false},
      {"/api/beam/", false},
      {"/api/beam/../me", false},
      {"/api/beam/a//b", false},
      {"/api/beam/Board", false},
      {"/api/beam/a b", false},
      {"/api/me/feedgame", false},
      {"/api/beam/x?a=<b>", false},
      {"/api/beam/x\n", false},
      {"https://evil/api/beam/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(beamApiPathOK(c.path), c.ok) << c.path;
}

TEST_F(BeamOps, PassThroughBodiesPicturesAndErrors) {
  hub.on("GET", "/api/beam/garage", Reply::json({{"cars", json::array({1, 2})}}));
  hub.on("POST", "/api/beam/post", Reply::json({{"id", "p1"}}));
  hub.on("POST", "/api/beam/nope", Reply::error(403, "not yours"));
  hub.on("GET", "/api/beam/empty", Reply::make(200, "", "application/json"));

  // "post" in lower case is a GET: no body, no money check.
  auto g = run("beamApi", {{"path", "/api/beam/garage?x=1"}, {"method", "post"}, {"body", "not json"}});
  EXPECT_EQ(g.first, "");
  EXPECT_EQ(g.second, (std::vector<std::string>{R"(json={"cars":[1,2]})"}));
  // The body field was not valid JSON, yet the call passed: for a GET it is neither checked nor
  // sent.
  EXPECT_EQ(hub.requests("GET", "/api/beam/garage")[0].body, "");
  EXPECT_EQ(run("beamApi", {{"path", "/api/beam/empty"}}).second, (std::vector<std::string>{"json="}));

  EXPECT_EQ(run("beamApi", {{"path", "/api/beam/post"}, {"method", "POST"}}).first, "");
  auto sent = hub.requests("POST", "/api/beam/post");
  ASSERT_EQ(sent.size(), 1u);
  // A POST without a body field goes out as an empty object, so the Hub still receives valid JSON.
  EXPECT_EQ(sent[0].body, "{}");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");

  // The long body has 6 characters before the x run and 2 after it, 65,537 in all, one over the
  // cap. The array row names a readable picture on purpose: the picture is read before the body is
  // checked for being an object, so a missing file would give the other error.
  struct Bad {
    std::vector<bridge::Field> f;
    const char* error;
  } bad[] = {
      {{{"path", "/api/beam/../me"}}, "not a BeamNG call"},
      {{{"path", "/api/me"}}, "not a BeamNG call"},
      {{{"path", "/api/beam/post"}, {"method", "POST"}, {"body", "{"}}, "bad request"},
      {{{"path", "/api/beam/post"}, {"method", "POST"}, {"body", R"({"a":")" + std::string(65537 - 8, 'x') + "\"}"}},
       "bad request"},
      {{{"path", "/api/beam/post"}, {"method", "POST"}, {"body", "[1]"}, {"file", (env.root() / "big.jpg").string()}},
       "bad request"},
      {{{"path", "/api/beam/post"}, {"method", "POST"}, {"file", (env.root() / "none.jpg").string()}},
       "picture not found"},
      {{{"path", "/api/beam/post"}, {"method", "POST"}, {"file", (env.root() / "junk.png").string()}},
       "that picture can't be read"},
      {{{"path", "/api/beam/nope"}, {"method", "POST"}}, "not yours"},
      {{{"path", "/api/beam/garage"}, {"as", "anna_2"}}, "only the game running Ostrevane Vorn can do this"},
  };
  // Written before the loop below runs, as the table above holds only the paths. One file is a
  // real JPEG, the other has a picture's name but no picture in it.
  std::vector<uint8_t> px(size_t(3840) * 2160 * 4, 90);
  testing::put(env.root() / "big.jpg", encodeJPEG(3840, 2160, px, 80));
  testing::put(env.root() / "junk.png", "junk");
  for (const auto& b : bad) EXPECT_EQ(run("beamApi", b.f).first, b.error) << b.f[0].value;
  // Still the one good POST from above, so none of the bad rows that name this path reached the
  // Hub.
  EXPECT_EQ(hub.count("POST", "/api/beam/post"), 1u);

  // A staged picture goes in as "pic": Base64 JPEG at most 960 wide.
  std::vector<uint8_t> tall(size_t(800) * 5000 * 4, 40);
  testing::put(env.root() / "tall.jpg", encodeJPEG(800, 5000, tall, 80));
  // 3840 wide shrinks by four to 960 by 540. The second picture is already narrower than 960, so
  // its height of 5000 stays.
  for (auto [file, w, h] : {std::tuple{"big.jpg", 960, 540}, std::tuple{"tall.jpg", 800, 5000}}) {
    // Cleared each round so that request 0 is the one just sent; the reply is then set up again.
    hub.clear();
    hub.on("POST", "/api/beam/post", Reply::json({{"id", "p2"}}));
    auto r = run("beamApi", {{"path", "/api/beam/post"}, {"method", "POST"}, {"body", R"({"text":"hi"})"},
                             {"file", (env.root() / file).string()}});
    ASSERT_EQ(r.first, "");
    json got = hub.requests("POST", "/api/beam/post").at(0).json;
    EXPECT_EQ(got["text"], "hi");
    std::string raw;
    ASSERT_TRUE(base64Decode(got["pic"].get<std::string>(), raw));
    ov::Picture pic = ov::decodePicture(raw);
    EXPECT_EQ(pic.width, w);
    EXPECT_EQ(pic.height, h);
  }
}

TEST_F(BeamOps, MoneyAsksBeforeSending) {
  hub.on("POST", "/api/beam/cash/send", Reply::json({{"ok", true}}));
  // The keys are in mixed case on purpose: Friends, ID and Name must be found just like id and
  // name. The lookup for f1 also has to go past the first entry.
  hub.on("GET", "/api/beam/friends", Reply::json({{"Friends", {{{"ID", "f9"}, {"Name", "Bo"}}, {{"id", "f1"}, {"name", "Anna"}}}}}));
  std::vector<std::string> asked;
  bool answer = false;
  setBeamAsk([&](const std::string& q) {
    // Keeps only the first line of the question, so the rest of its wording can change without
    // breaking this test.
    asked.push_back(q.substr(0, q.find('\n')));
    return answer;
  });
  auto send = [&](const char* body) {
    return run("beamApi", {{"path", "/api/beam/cash/send"}, {"method", "POST"}, {"body", body}}).first;
  };
  // 2,500 is over the limit, so it asks, and the answer is still false. The refusal comes back as
  // an error, and the count shows that nothing was sent.
  EXPECT_EQ(send(R"({"amount":2500,"to":"f1"})"), "turned down in the Ostrevane Vorn window");
  EXPECT_EQ(hub.count("POST", "/api/beam/cash/send"), 0u);
  answer = true;
  EXPECT_EQ(send(R"({"amount":2500,"to":"f9"})"), "");
  EXPECT_EQ(asked, (std::vector<std::string>{"OV Phone in BeamNG wants to send $2,500 OV Cash to Anna.",
                                             "OV Phone in BeamNG wants to send $2,500 OV Cash to Bo."}));
  EXPECT_EQ(hub.count("POST", "/api/beam/cash/send"), 1u);
  EXPECT_EQ(send(R"({"amount":"lots"})"), "how much?");

  // Small sends without a question add up: the one that passes 1,000 asks.
  asked.clear();
  // The 2,500 approved above doesn't count towards the unasked total, or this 700 would have asked
  // as well.
  EXPECT_EQ(send(R"({"amount":700})"), "");
  EXPECT_TRUE(asked.empty());
  answer = false;
  // 700 + 301 = 1,001, one over the limit, although 301 alone would pass. The Hub has then seen
  // two sends: the approved 2,500 and the 700.
  EXPECT_EQ(send(R"({"amount":301})"), "turned down in the Ostrevane Vorn window");
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(hub.count("POST", "/api/beam/cash/send"), 2u);

  // Two small sends at once while the Hub is slow: the second sees the first.
  resetMoneyWindow();
  Reply slow = Reply::json({{"ok", true}});
  // The delay keeps the first send under way while the second arrives. Each 600 passes alone, but
  // together they make 1,200. The second must wait until the first is recorded, then ask, and
  // answer is still false from above.
  slow.delay = std::chrono::milliseconds(300);
  hub.on("POST", "/api/beam/cash/send", slow);
  std::string e1, e2;
  std::thread a([&] { e1 = send(R"({"amount":600})"); });
  std::thread b([&] { e2 = send(R"({"amount":600})"); });
  a.join();
  b.join();
  // Adds two bools, so 1 means exactly one send went through. Which thread wins is open, so the
  // next line joins both texts: one is empty and the other is the refusal.
  EXPECT_EQ(e1.empty() + e2.empty(), 1) << e1 << " / " << e2;
  EXPECT_EQ(e1 + e2, "turned down in the Ostrevane Vorn window");
}

TEST_F(BeamOps, ScoresBoardsFeedGameAndPictures) {
  hub.on("POST", "/api/beam/score", Reply::json({{"best", 9800}, {"rank", 3}, {"new", true}, {"cash", 50}}));
  hub.on("GET", "/api/beam/board", Reply::json({{"rows", {{{"name", "a"}, {"ms", 9}}}}}));
  hub.on("POST", "/api/me/feedgame", Reply::json({{"ok", true}}));

  // A bad time refuses the whole score, while a bad trap speed is sent as 0, which is why the fast
  // row expects no error.
  struct Score {
    std::string ms, trap, error;
  } scores[] = {{"0", "1", "bad time"},   {"-5", "1", "bad time"}, {"12.5", "1", "bad time"},
                {"", "1", "bad time"},    {"x", "1", "bad time"},  {"9800", "fast", ""},
                {"9800", "145.25", ""}};
  for (const auto& s : scores) {
    hub.clear();
    hub.on("POST", "/api/beam/score", Reply::json({{"best", 9800}, {"rank", 3}, {"new", true}, {"cash", 50}}));
    auto r = run("beamScore", {{"kind", "quarter"}, {"ms", s.ms}, {"trap", s.trap}, {"vehicle", std::string(61, 'v')},
                               {"level", "utah"}});
    EXPECT_EQ(r.first, s.error) << s.ms;
    if (!s.error.empty()) continue;
    EXPECT_EQ(r.second, (std::vector<std::string>{"best=9800", "rank=3", "new=true", "cash=50"}));
    json got = hub.requests("POST", "/api/beam/score").at(0).json;
    EXPECT_EQ(got["ms"], 9800);
    EXPECT_EQ(got["trap"], s.trap == "fast" ? 0.0 : 145.25);
    // The vehicle name is cut to 60 characters like a label: 61 letters become 59 and an ellipsis.
    EXPECT_EQ(got["vehicle"], std::string(59, 'v') + "…");
    EXPECT_EQ(got["level"], "utah");
  }
  EXPECT_EQ(run("beamScore", {{"kind", "mile"}, {"ms", "5"}}).first, "unknown run type");

  auto b = run("beamBoard", {{"kind", "half"}});
  // The unknown kind half is answered as quarter, and the reply says so. The keys come out as ms
  // before name because the JSON library sorts them, not in the order they were given.
  EXPECT_EQ(b.second, (std::vector<std::string>{"kind=quarter", R"(rows=[{"ms":9,"name":"a"}])"}));
  EXPECT_EQ(hub.requests("GET", "/api/beam/board").back().query("kind"), "quarter");
  run("beamBoard", {{"kind", "z60"}});
  EXPECT_EQ(hub.requests("GET", "/api/beam/board").back().query("kind"), "z60");

  // The names must match exactly, so capitals fail too. The count after the loop shows that the
  // check comes before any Hub call.
  for (const char* bad : {"BEAMNG", "ats", ""})
    EXPECT_EQ(run("feedGame", {{"game", bad}}).first, "pick all, fs25 or beamng") << bad;
  EXPECT_EQ(hub.count("POST", "/api/me/feedgame"), 0u);
  EXPECT_EQ(run("feedGame", {{"game", "beamng"}}).second, (std::vector<std::string>{"game=beamng"}));
  EXPECT_EQ(hub.requests("POST", "/api/me/feedgame").at(0).json, (json{{"game", "beamng"}}));
  EXPECT_EQ(run("feedGame", {{"game", "all"}, {"as", "anna_2"}}).first, "only the game running Ostrevane Vorn can do this");

  // A stem that climbs out of the folder ends in the same plain error text, not in a path.
  EXPECT_EQ(run("beamPic", {{"stem", "../../etc"}}).first, "no picture");
  EXPECT_EQ(run("otherKind", {}).first, "");  // not one of these kinds: nothing happens
}

}  // namespace
}  // namespace ov::beamng
