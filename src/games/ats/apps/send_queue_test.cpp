#include "games/ats/apps/send_queue.h"
#include <gtest/gtest.h>
#include <deque>
#include "base/error.h"
#include "games/ats/apps/apps_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::KindsEnv;

// The queue over a scripted sender: each send takes the next answer ("" succeeds).
struct QueueEnv : KindsEnv {
  std::mutex mu;
  std::deque<std::string> answers;
  std::vector<std::pair<std::string, std::string>> sent;
  decltype(atsQueueSend) saved = atsQueueSend;
  QueueEnv() {
    atsQueueResetForTest();
    atsQueueSend = [this](const std::string& kind, const std::string& args) -> std::pair<json, std::string> {
      std::scoped_lock l(mu);
      sent.emplace_back(kind, args);
      std::string a = answers.empty() ? "" : answers.front();
      if (!answers.empty()) answers.pop_front();
      if (a.empty()) return {json{{"id", "p9"}}, ""};
      return {nullptr, a};
    };
  }
  ~QueueEnv() {
    atsQueueResetForTest();
    atsQueueSend = saved;
  }
  // Straight to the adder: the test adds more than the kind's calls per minute.
  json add(const testing::KV& kv) {
    try {
      return atsXQueueAdd(testing::fields(kv))["item"];
    } catch (const Error& e) {
      return e.what();
    }
  }
  // Lets `s` seconds pass, then one tick and its send.
  void tickAfter(int64_t s) {
    now += s;
    atsQueueTick();
    EXPECT_TRUE(testing::eventually([] { return !atsQueueBusyForTest(); }));
  }
  size_t sends() {
    std::scoped_lock l(mu);
    return sent.size();
  }
};

TEST(AtsQueue, Adding) {
  QueueEnv env;
  const int64_t now = env.now;
  struct Case {
    testing::KV in;
    json want;  // a text: the error; else keys of the item
  } cases[] = {
      {{{"kind", "atsTrivia"}}, "that can't wait in the queue"},
      {{{"kind", "atsCbSay"}, {"args", "[1]"}}, "bad args"},
      {{{"kind", "atsCbSay"}, {"args", "{\"t\":\"" + std::string(65536, 'a') + "\"}"}}, "bad args"},
      {{{"kind", "atsCbSay"}, {"at", std::to_string(now + 30 * 86400 + 1)}}, "30 days ahead at most"},
      {{{"kind", "atsCbSay"}, {"at", std::to_string(now + 30 * 86400 - 1)}}, {{"at", now + 30 * 86400 - 1}}},
      {{{"kind", "atsCbSay"}, {"at", std::to_string(now - 5)}, {"args", " null "}}, {{"state", "waiting"}}},
      {{{"kind", "folvPost"}, {"label", std::string(81, 'l')}}, {{"label", std::string(79, 'l') + "\u2026"}}},
      {{{"kind", "folvPost"}, {"args", "{\"text\":5,\"caption\":\"x\"}"}}, {{"label", "x"}}},
  };
  for (const auto& c : cases) {
    json got = env.add(c.in);
    if (c.want.is_string()) {
      EXPECT_EQ(got, c.want) << json(c.in).dump().substr(0, 80);
      continue;
    }
    ASSERT_TRUE(got.is_object()) << got.dump();
    for (auto& [k, v] : c.want.items()) EXPECT_EQ(got[k], v) << k;
    EXPECT_TRUE(got["args"].is_null());
    EXPECT_EQ(got["id"].get<std::string>()[0], 'q');
  }
  auto items = atsQueueSnapshot();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].at, 0);  // a time already past sends at once
  EXPECT_EQ(items[2].args, "{}");
  // 50 waiting at most; finished ones don't count.
  for (int i = 4; i < 50; ++i) ASSERT_TRUE(env.add({{"kind", "msgSend"}}).is_object()) << i;
  EXPECT_EQ(env.add({{"kind", "msgSend"}}), "50 posts are waiting already");
  env.ask("atsQueueCancel", {{"id", items[0].id}});
  EXPECT_TRUE(env.add({{"kind", "msgSend"}}).is_object());
  EXPECT_EQ(env.ask("atsQueueCancel", {{"id", items[0].id}}).error, "not now: it's cancelled");
  EXPECT_EQ(env.ask("atsQueueRetry", {{"id", items[1].id}}).error, "not now: it's waiting");
  EXPECT_EQ(env.ask("atsQueueCancel", {{"id", ""}}).error, "that isn't in the queue");
  // The file holds what memory holds, and is read back after a restart.
  atsQueueResetForTest();
  EXPECT_EQ(atsQueueSnapshot().size(), 51u);
  EXPECT_EQ(env.ask("atsQueueList", {}).data["items"].size(), 51u);
}

TEST(AtsQueue, SendingAndRetries) {
  QueueEnv env;
  json item = env.add({{"kind", "atsCbSay"}, {"args", "{\"text\":\"on my way\"}"}});
  env.tickAfter(0);
  ASSERT_EQ(env.sends(), 1u);
  EXPECT_EQ(env.sent[0], (std::pair<std::string, std::string>{"atsCbSay", "{\"text\":\"on my way\"}"}));
  auto done = atsQueueSnapshot()[0];
  EXPECT_EQ(done.state, "done");
  EXPECT_EQ(done.result, (json{{"id", "p9"}}));
  EXPECT_TRUE(testing::eventually([&] { return env.logged("ATS: a queued atsCbSay was sent"); }));

  // A failing network: six tries 30, 60, 120, 240 and 480 s apart, then failed.
  env.answers = {"server said 503", "dial tcp: refused", "server said 503", "timeout", "network down", "connection reset"};
  json second = env.add({{"kind", "msgSend"}, {"label", "hello"}});
  env.tickAfter(3);
  auto it = atsQueueSnapshot()[0];
  EXPECT_EQ(it.state, "waiting");
  EXPECT_EQ(it.tries, 1);
  EXPECT_EQ(it.next, env.now + 30);
  for (int64_t wait : {30, 60, 120, 240, 480}) {
    env.tickAfter(wait - 1);
    size_t before = env.sends();
    env.tickAfter(3);  // a scan finds it once the wait has passed
    EXPECT_EQ(env.sends(), before + 1) << wait;
  }
  it = atsQueueSnapshot()[0];
  EXPECT_EQ(it.state, "failed");
  EXPECT_EQ(it.tries, 6);
  EXPECT_EQ(it.err, "connection reset");
  EXPECT_TRUE(testing::eventually([&] { return env.logged("ATS: a queued msgSend failed (connection reset)"); }));
  // Retry starts it over; an error that is no network trouble fails at once.
  EXPECT_EQ(env.ask("atsQueueRetry", {{"id", it.id}}).data["item"]["tries"], 0);
  env.answers = {"write something first"};
  env.tickAfter(3);
  EXPECT_EQ(atsQueueSnapshot()[0].state, "failed");
  // Finished items go at the first save a day later.
  env.now += 24 * 3600 + 1;
  env.add({{"kind", "msgSend"}});
  EXPECT_EQ(atsQueueSnapshot().size(), 1u);
}

TEST(AtsQueue, StoredFile) {
  QueueEnv env;
  for (const char* broken : {"not json", "{}", "[1,{\"id\":\"q1\"},{\"id\":\"q2\",\"kind\":\"x\",\"state\":\"waiting\",\"args\":{}}]"}) {
    testing::put(env.data() / "queue.json", broken);
    atsQueueResetForTest();
    EXPECT_TRUE(atsQueueSnapshot().empty()) << broken;
  }
  // A send cut off by a stop is waiting again, its tries kept.
  testing::put(env.data() / "queue.json",
               json::array({{{"id", "q1"}, {"kind", "msgSend"}, {"args", json::object()}, {"state", "sending"},
                             {"tries", 2}, {"added", 1}}})
                   .dump());
  atsQueueResetForTest();
  auto items = atsQueueSnapshot();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].state, "waiting");
  EXPECT_EQ(items[0].tries, 2);
}
}  // namespace
}  // namespace ov::ats
