/*
 * Drives writeCalls against a temporary folder and reads calls.xml back, checking when it is
 * rewritten, what hosts and guests get in it, and that malformed lists leave it untouched. The
 * fixture keeps one IdRun per test, so the signature left by one call decides whether the next one
 * writes.
 */
#include "hub/calls_doc.h"

#include <gtest/gtest.h>

#include "hub/hub_test_util.h"

namespace ov::hub {
namespace {
using json = nlohmann::json;
using platform::testing::TempDir;
using namespace testing;

json call(const std::string& id, const std::string& state, int64_t epoch = 1) {
  return {{"id", id}, {"with", "p2"}, {"name", "Bert"}, {"avatar", "2222222222222222"}, {"state", state},
          {"epoch", epoch}, {"incoming", true}, {"start", 100}, {"answer", 0}};
}

json with(json j, const char* k, json v) {
  j[k] = std::move(v);
  return j;
}

struct CallsDoc : ::testing::Test {
  TempDir tmp;
  fs::path D = tmp.path() / "vorn";
  IdRun run;
  Config c;
  CallsDoc() {
    run.key = "host";
    c.HubURL = kDeadHub;
  }
  std::optional<std::string> file() { return readFile(D / "calls.xml"); }
};

TEST_F(CallsDoc, RewrittenOnlyWhenTheSignatureChanges) {
  writeCalls(D, json::array(), run, true, c);
  EXPECT_FALSE(file()) << "no calls since start: nothing to write";

  writeCalls(D, json::array({call("c1", "ringing")}), run, true, c);
  auto first = file();
  ASSERT_TRUE(first);
  // The call carries an avatar id, yet the element has no avatar attribute, since no picture could
  // be had from this hub address.
  EXPECT_NE(first->find("<call epoch=\"1\" id=\"c1\" with=\"p2\" name=\"Bert\" state=\"ringing\" incoming=\"true\" start=\"100\" answer=\"0\"></call>"), std::string::npos);
  EXPECT_NE(first->find("epoch=\"1\""), std::string::npos);

  struct Step {
    const char* name;
    json calls;
    bool rewrites;
  } steps[] = {
      {"same calls", json::array({call("c1", "ringing")}), false},
      {"only name, avatar, start", json::array({with(with(with(call("c1", "ringing"), "name", "B."), "avatar", "3333333333333333"), "start", 5)}), false},
      {"state", json::array({call("c1", "active")}), true},
      {"epoch", json::array({call("c1", "active", 2)}), true},
      {"canResume", json::array({with(call("c1", "active", 2), "canResume", true)}), true},
      {"last call ended", json::array(), true},
      {"still none", json::array(), false},
  };
  // Each step is compared with the signature left by the step before, so their order matters:
  // "epoch" goes from 1 to 2 on an already active call, and "canResume" then keeps epoch 2.
  for (auto& s : steps) {
    // With the file removed first, its presence afterwards proves a rewrite.
    fs::remove(D / "calls.xml");
    writeCalls(D, s.calls, run, true, c);
    auto f = file();
    EXPECT_EQ(bool(f), s.rewrites) << s.name;
    if (f && s.calls.empty()) EXPECT_EQ(f->find("<call "), std::string::npos) << s.name;
  }
}

TEST_F(CallsDoc, GuestActiveCallHasNoVoiceOnThisPC) {
  run.key = "anna_2";
  // The pictures argument is false here, hence no avatar.
  writeCalls(D, json::array({call("c1", "active")}), run, false, c);
  auto f = file();
  ASSERT_TRUE(f);
  EXPECT_NE(f->find("voice=\"novorn\""), std::string::npos);
  EXPECT_EQ(f->find("avatar="), std::string::npos);
}

TEST_F(CallsDoc, HostHooksDecorateTheActiveCall) {
  std::vector<std::string> seen;
  setCallHooks({[&](const std::vector<XCall>& cs) { seen.push_back("update " + std::to_string(cs.size())); },
                [&](std::vector<XCall>& cs) {
                  for (auto& x : cs)
                    if (x.state == "active") x.voice = "connected", x.muted = true;
                },
                [&](const fs::path&, const std::vector<XCall>& cs) { seen.push_back("remember " + cs[0].voice); }});
  writeCalls(D, json::array({call("c1", "active")}), run, true, c);
  // The hooks are process-wide and capture the local seen, so they must be cleared before this
  // test ends.
  setCallHooks({});
  EXPECT_EQ(seen, (std::vector<std::string>{"update 1", "remember connected"}));
  EXPECT_NE(file()->find("voice=\"connected\" muted=\"true\""), std::string::npos);
  // Reads as id c1, state active, epoch 3, canResume false, empty voice, muted false.
  EXPECT_EQ(calls2Sig(callsFrom(json::array({call("c1", "active", 3)}))), "c1active3falsefalse;");
}

TEST_F(CallsDoc, BadCallListsLeaveTheFileAlone) {
  writeCalls(D, json::array({call("c1", "ringing")}), run, true, c);
  const std::string before = *file();
  // In turn: a text instead of a list, an epoch sent as text, an entry that is no object, and a
  // number where a boolean belongs.
  for (const char* bad : {R"("calls")", R"([{"epoch": "1"}])", R"([5])", R"([{"incoming": 1}])"}) {
    writeCalls(D, json::parse(bad), run, true, c);
    EXPECT_EQ(*file(), before) << bad;
  }
}

}  // namespace
}  // namespace ov::hub
