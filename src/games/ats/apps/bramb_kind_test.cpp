/*
 * Drives the dating chat through atsBrambReq as the phone would, with the reply threads really
 * running. The fixture removes the typing delay, fixes the random seed and records the replies,
 * and tests swap atsBrambAsk for a local function to stand in for the AI. Tests that send a
 * message call atsBrambIdleForTest before they check the result or leave, because the worker uses
 * their local variables. Where order matters, a gate mutex holds the worker inside atsBrambAsk
 * until the test has sent its other requests.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "games/ats/apps/apps_test_env.h"
#include "games/ats/apps/bramb.h"
namespace ov::ats {
namespace {
using nlohmann::json;

// The app with no typing delay, a seeded random source and the replies recorded.
struct BrambKindEnv : testing::AppsEnv {
  // Guards `replies`, which the callback fills on the reply thread. Tests hold it while they read
  // the list.
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> replies;
  BrambKindEnv() {
    // Must come before the lock below: the reset takes atsBrambMu() itself, and that mutex is not
    // recursive.
    atsBrambResetForTest(11);
    std::scoped_lock l(atsBrambMu());
    atsBrambAppLocked().delay = [](const std::string&) { return std::chrono::milliseconds(0); };
    atsBrambAppLocked().onReply = [this](const std::string& n, const std::string& r) {
      std::scoped_lock l2(mu);
      replies.emplace_back(n, r);
    };
  }
  // Waits for running tasks and drops the callback, which captures `this`, before `mu` and
  // `replies` are destroyed.
  ~BrambKindEnv() { atsBrambResetForTest(11); }
  json ask(const testing::KV& kv) { return atsBrambReq(testing::fields(kv)); }
  std::string err(const testing::KV& kv) {
    return testing::errorOf([&] { ask(kv); });
  }
  // Showing "all" keeps the setup independent of the gender of the first profile.
  void me() { ask({{"op", "setMe"}, {"name", "Jo"}, {"age", "30"}, {"show", "all"}}); }
  // A match with the first built-in profile, made without the random draw.
  std::string matchFirst() {
    // Changes the state in memory without saving it. The unread count of 2 and the new mark give
    // the chat test something to clear.
    std::scoped_lock l(atsBrambMu());
    auto& st = atsBrambStLocked();
    auto m = std::make_shared<atsBrambMatch>();
    m->name = atsBrambLoad().profiles[0].name;
    m->fresh = true;
    m->unread = 2;
    st.matches.insert(st.matches.begin(), m);
    st.seen[m->name] = "like";
    return m->name;
  }
  // The lock covers the lookup alone, not later use of the pointer, so call this when no reply
  // task is running.
  atsBrambMatchPtr match(const std::string& name) {
    std::scoped_lock l(atsBrambMu());
    return atsBrambMatchOf(atsBrambStLocked(), name);
  }
};

// Each case is refused with its exact message, which is what the player gets to read.
TEST(AtsBrambKind, Errors) {
  BrambKindEnv env;
  const std::string first = atsBrambLoad().profiles[0].name;
  // The profile exists; the swipe fails because the player has not set up a profile yet.
  EXPECT_EQ(env.err({{"op", "swipe"}, {"name", first}, {"like", "1"}}), "that profile isn't here");
  struct Case {
    testing::KV in;
    const char* want;
  } cases[] = {
      {{{"op", "setMe"}, {"name", " "}, {"age", "30"}}, "type a first name"},
      {{{"op", "setMe"}, {"name", "Sexy"}, {"age", "30"}}, "pick another name"},
      {{{"op", "setMe"}, {"name", "Jo"}, {"age", "17"}}, "Bramblo is for adults: 18 to 99"},
      {{{"op", "setMe"}, {"name", "Jo"}, {"age", "100"}}, "Bramblo is for adults: 18 to 99"},
      {{{"op", "setMe"}, {"name", "Jo"}, {"age", "x"}}, "Bramblo is for adults: 18 to 99"},
      {{{"op", "chat"}, {"name", "Nobody"}}, "that chat isn't here any more"},
      {{{"op", "send"}, {"name", "Nobody"}, {"text", "hi"}}, "that chat has ended"},
      {{{"op", "dance"}}, "not available yet"},
      {{}, "not available yet"},
  };
  for (const auto& c : cases) EXPECT_EQ(env.err(c.in), c.want) << (c.in.empty() ? "" : c.in[0].second);
}

// Follows one player from setup through swipes to reset, with the deck size as the measure of what
// was recorded.
TEST(AtsBrambKind, SetMeStateDeckAndSwipes) {
  BrambKindEnv env;
  json me = env.ask({{"op", "setMe"}, {"name", "Jo"}, {"age", "30"}, {"g", "F"}, {"show", "m"}, {"job", "damn nice nurse"}})["me"];
  // The comparison is case-sensitive, so "F" is not "f" and falls back to "m".
  EXPECT_EQ(me["g"], "m");
  EXPECT_EQ(me["show"], "m");
  EXPECT_EQ(me["job"], "d*** nice nurse");
  // This form also leaves out "show", which therefore falls back from "m" to "f" and decides the
  // deck counted below.
  EXPECT_EQ(env.ask({{"op", "setMe"}, {"name", "Jo"}, {"age", "30"}, {"job", "send nudes"}})["me"]["job"], "");
  json st = env.ask({{"op", "state"}});
  EXPECT_EQ(st["count"], 86);
  // Of the 86 built-in profiles, 44 fit the "f" filter and are not yet seen.
  EXPECT_EQ(st["left"], 44);
  json deck = env.ask({{"op", "deck"}});
  ASSERT_EQ(deck["cards"].size(), 4u);
  EXPECT_EQ(deck["left"], 44);
  std::string name = deck["cards"][0]["name"];
  EXPECT_EQ(deck["cards"][0]["photo"], "bramb/" + toLowerASCII(name) + ".jpg");
  // A pass also marks the profile as seen, so the super like that follows cannot make a match.
  EXPECT_EQ(env.ask({{"op", "swipe"}, {"name", name}, {"like", "0"}})["matched"], false);
  EXPECT_EQ(env.ask({{"op", "swipe"}, {"name", name}, {"like", "1"}, {"super", "1"}})["matched"], false);  // seen
  EXPECT_EQ(env.ask({{"op", "deck"}})["left"], 43);
  env.ask({{"op", "unmatch"}, {"name", "Nobody"}});
  EXPECT_EQ(env.ask({{"op", "state"}})["left"], 43);  // no match there: nothing marked
  env.ask({{"op", "reset"}});
  json fresh = env.ask({{"op", "state"}});
  // Reset forgets the pass, and the default filter is again "f", so the full 44 return.
  EXPECT_EQ(fresh["left"], 44);
  EXPECT_EQ(fresh["me"]["made"], false);
}

// Opening a chat clears its marks, and a refused message leaves no trace in it.
TEST(AtsBrambKind, ChatClearsNewAndSendRefuses) {
  BrambKindEnv env;
  env.me();
  std::string name = env.matchFirst();
  EXPECT_EQ(env.ask({{"op", "state"}})["matches"][0]["new"], true);
  json chat = env.ask({{"op", "chat"}, {"name", name}});
  EXPECT_EQ(chat["quick"].size(), 3u);
  EXPECT_EQ(env.ask({{"op", "state"}})["matches"][0]["new"], false);
  EXPECT_EQ(env.ask({{"op", "state"}})["matches"][0]["unread"], 0);
  // Both refusals come before the message is stored, so the chat is still empty at the end.
  EXPECT_EQ(env.err({{"op", "send"}, {"name", name}, {"text", "send nudes"}}), "That message wasn't sent. Keep it friendly.");
  EXPECT_EQ(env.err({{"op", "send"}, {"name", name}, {"text", "   "}}), "type a message");
  EXPECT_TRUE(env.match(name)->msgs.empty());
}

// One empty AI answer moves the match to the local engine for good, and that choice is saved.
TEST(AtsBrambKind, LocalReplyMakesTheMatchScripted) {
  BrambKindEnv env;
  int asked = 0;
  atsBrambAsk = [&](const atsBrambProfile&, const std::string&, const std::vector<atsBrambMsg>&, const atsBrambMe&) {
    asked++;
    return std::string();  // no AI answer
  };
  env.me();
  std::string name = env.matchFirst();
  EXPECT_EQ(env.ask({{"op", "send"}, {"name", name}, {"text", "hey!!"}})["ok"], true);
  atsBrambIdleForTest();
  auto m = env.match(name);
  EXPECT_TRUE(m->scripted);
  // The player's message and the local reply.
  ASSERT_EQ(m->msgs.size(), 2u);
  EXPECT_FALSE(m->typing);
  // Read from the file, not from memory, to prove that the flag would outlive a restart.
  EXPECT_EQ(json::parse(*readFile(atsBrambFile()))["matches"][0]["scripted"], true);
  env.ask({{"op", "send"}, {"name", name}, {"text", "how are you"}});
  atsBrambIdleForTest();
  EXPECT_EQ(asked, 1);  // scripted for good
  std::scoped_lock l(env.mu);
  // Both messages were answered although the AI was asked just once.
  ASSERT_EQ(env.replies.size(), 2u);
  EXPECT_EQ(env.replies[0].first, name);
}

// Checks how much of the chat goes to the AI and how a very long answer is cut.
TEST(AtsBrambKind, AIRepliesHistoryAndLength) {
  BrambKindEnv env;
  std::vector<std::vector<atsBrambMsg>> histories;
  atsBrambAsk = [&](const atsBrambProfile&, const std::string&, const std::vector<atsBrambMsg>& h, const atsBrambMe&) {
    histories.push_back(h);
    return std::string(700, 'a');
  };
  env.me();
  std::string name = env.matchFirst();
  {
    std::scoped_lock l(atsBrambMu());
    auto m = atsBrambMatchOf(atsBrambStLocked(), name);
    // Added straight to the match, so none of these messages starts a reply.
    for (int i = 0; i < 20; i++) m->msgs.push_back({i % 2 == 0, i == 5, "m" + std::to_string(i), i});
  }
  env.ask({{"op", "send"}, {"name", name}, {"text", "hello"}});
  atsBrambIdleForTest();
  ASSERT_EQ(histories.size(), 1u);
  // After the send there are 21 messages. The last is left out and the 12 before it, m8 to m19,
  // are passed on.
  EXPECT_EQ(histories[0].size(), 12u);
  EXPECT_EQ(histories[0].back().text, "m19");  // the message answered is left out
  auto m = env.match(name);
  // The limit of 600 includes the ellipsis, which leaves room for 599 letters.
  EXPECT_EQ(m->msgs.back().text, std::string(599, 'a') + "…");
  EXPECT_EQ(m->said, 1);
  EXPECT_FALSE(m->scripted);
}

// The gate keeps the first reply unfinished while four more messages arrive.
TEST(AtsBrambKind, MessagesDuringAReplyQueueUpToThree) {
  BrambKindEnv env;
  std::mutex gate;
  // Locked before the first send, so the worker cannot get past the gate early.
  std::unique_lock hold(gate);
  std::vector<std::string> asked;
  atsBrambAsk = [&](const atsBrambProfile&, const std::string& msg, const std::vector<atsBrambMsg>&, const atsBrambMe&) {
    std::scoped_lock g(gate);  // the first reply waits until the test lets it go
    asked.push_back(msg);
    return "re " + msg;
  };
  env.me();
  std::string name = env.matchFirst();
  // The sends do not block on the gate, because the worker asks without holding atsBrambMu().
  for (const char* t : {"one", "two", "three", "four", "five"}) env.ask({{"op", "send"}, {"name", name}, {"text", t}});
  hold.unlock();
  atsBrambIdleForTest();
  // "two" was the oldest of four waiting messages and fell out of the queue of three.
  EXPECT_EQ(asked, (std::vector<std::string>{"one", "three", "four", "five"}));
  // Five messages from the player plus four replies; "two" is still in the chat.
  EXPECT_EQ(env.match(name)->msgs.size(), 9u);
}

// The send operation checks for a match but not for a profile, so here the worker is the one to
// find that nobody can answer, and it must clear `typing`.
TEST(AtsBrambKind, ChatWithoutProfileDoesNotStayTyping) {
  BrambKindEnv env;
  env.me();
  {
    std::scoped_lock l(atsBrambMu());
    auto m = std::make_shared<atsBrambMatch>();
    m->name = "Ghost";
    atsBrambStLocked().matches.push_back(m);
  }
  env.ask({{"op", "send"}, {"name", "Ghost"}, {"text", "hi"}});
  atsBrambIdleForTest();
  EXPECT_FALSE(env.match("Ghost")->typing);
  std::scoped_lock l(env.mu);
  EXPECT_TRUE(env.replies.empty());
}

// Whether the worker looks up the match before or after the unmatch, no reply may reach the
// callback.
TEST(AtsBrambKind, UnmatchDuringTheReplyDropsIt) {
  BrambKindEnv env;
  std::mutex gate;
  std::unique_lock hold(gate);
  atsBrambAsk = [&](const atsBrambProfile&, const std::string&, const std::vector<atsBrambMsg>&, const atsBrambMe&) {
    std::scoped_lock g(gate);  // the reply is made after the unmatch
    return std::string("hi");
  };
  env.me();
  std::string name = env.matchFirst();
  env.ask({{"op", "send"}, {"name", name}, {"text", "hello"}});
  // Erases the match from the state; a worker that already holds its shared pointer can still
  // finish with the object.
  env.ask({{"op", "unmatch"}, {"name", name}});
  hold.unlock();
  atsBrambIdleForTest();
  std::scoped_lock l(env.mu);
  EXPECT_TRUE(env.replies.empty());
}
}  // namespace
}  // namespace ov::ats
