#include "games/ats/push.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "base/files.h"
#include "platform/test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Push : ::testing::Test {
  platform::testing::TempDir dir;
  atsPushWatch w;
  std::vector<std::pair<std::string, json>> sent;
  std::vector<std::string> replies;
  Steady::time_point now = Steady::time_point{} + 100s;
  int64_t stamp = 1'700'000'000;

  // Each write gets a later whole-second time, so every change is seen.
  void write(const std::string& name, const std::string& xml) {
    writeFileAtomic(dir.path() / name, xml);
    struct timespec ts[2] = {{stamp, 0}, {stamp, 0}};
    ++stamp;
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() / name).c_str(), ts, 0), 0);
  }
  std::vector<std::pair<std::string, json>> look(std::chrono::milliseconds later = 2000ms) {
    now += later;
    sent.clear();
    w.look(
        dir.path(), [&](const std::string& k, const json& d) { sent.emplace_back(k, d); },
        [&](const std::string& from, const std::string& chat) { replies.push_back(from + "@" + chat); }, now);
    return sent;
  }
  static std::string kinds(const std::vector<std::pair<std::string, json>>& s) {
    std::string out;
    for (auto& [k, d] : s) out += (out.empty() ? "" : " ") + k + (d.contains("id") ? ":" + d["id"].get<std::string>() : "");
    return out;
  }
};

std::string social(const std::string& inner) { return "<social><me id=\"p0\"/>" + inner + "</social>"; }

TEST_F(Push, FirstLookRecordsOnly) {
  write("social.xml", social(R"(<notifs><n id="1" read="false"/><n id="2"/><n id="3"/></notifs>)"));
  write("calls.xml", R"(<calls><call id="c1" state="ringing"/></calls>)");
  EXPECT_EQ(kinds(look()), "");
  EXPECT_EQ(kinds(look()), "") << "nothing changed";
  write("social.xml", social(R"(<notifs><n id="1"/><n id="2"/><n id="3"/><n id="4" kind="crofLike" name="Ann" text="liked it"/></notifs>)"));
  auto s = look();
  ASSERT_EQ(kinds(s), "notify:4 feedChanged");
  EXPECT_EQ(s[0].second, (json{{"title", "Ann"}, {"body", "liked it"}, {"app", "crofteo"}, {"id", "4"}}));
  EXPECT_EQ(s[1].second, json::object());
}

TEST_F(Push, NotificationRules) {
  look();  // primed on an empty folder
  std::string name70(70, 'N'), text250(250, 't');
  write("social.xml", social(R"(<notifs><n id="" text="no id"/><n id="r" read="true"/><n id="e" name=""/>)"
                             "<n id=\"long\" name=\"" + name70 + "\" text=\"" + text250 + "\"/></notifs>"));
  auto s = look();
  ASSERT_EQ(kinds(s), "notify:e notify:long feedChanged");
  EXPECT_EQ(s[0].second["title"], "Ostrevane");
  EXPECT_EQ(s[0].second["app"], "notifications");
  EXPECT_EQ(s[1].second["title"], std::string(59, 'N') + "\u2026");
  EXPECT_EQ(s[1].second["body"], std::string(199, 't') + "\u2026");
  // The read one turning unread stays unpushed: it was seen.
  write("social.xml", social(R"(<notifs><n id="r" read="false"/></notifs>)"));
  EXPECT_EQ(kinds(look()), "feedChanged");
}

TEST_F(Push, MessagesAndTheAutoReply) {
  write("social.xml", social(R"(<friends><player id="f1" name="Finn"/></friends><messages><msg id="old" with="f1" text="hi"/></messages>)"));
  look();
  write("social.xml", social(R"(<friends><player id="f1" name="Finn"/></friends><messages>
      <msg id="old" with="f1" text="hi"/>
      <msg id="mine" with="f1" me="true" text="mine"/>
      <msg id="ev" with="f1" event="true" text="joined"/>
      <msg id="pic" with="f1" pic="a.png"/>
      <msg id="voice" with="f1" voice="v.ogg"/>
      <msg id="both" with="f1" pic="a.png" voice="v.ogg"/>
      <msg id="grp" with="g9" from="x7" text="in the group"/>
      <msg id="" with="f1" text="no id"/>
      </messages>)"));
  auto s = look();
  ASSERT_EQ(s.size(), 5u) << kinds(s);
  EXPECT_EQ(s[0].second, (json{{"from", "f1"}, {"with", "f1"}, {"name", "Finn"}, {"text", "Sent a photo"}}));
  EXPECT_EQ(s[1].second["text"], "Sent a voice message");
  EXPECT_EQ(s[2].second["text"], "Sent a photo");
  EXPECT_EQ(s[3].second, (json{{"from", "x7"}, {"with", "g9"}, {"name", ""}, {"text", "in the group"}}));
  EXPECT_EQ(s[4].first, "feedChanged");
  EXPECT_EQ(replies, (std::vector<std::string>{"f1@f1", "f1@f1", "f1@f1", "x7@g9"}));
}

TEST_F(Push, CallStates) {
  look();
  write("calls.xml", R"(<calls><call id="c1" with="f1" name="Finn" state="ringing" incoming="true"/></calls>)");
  auto s = look();
  ASSERT_EQ(kinds(s), "call:c1 feedChanged");
  EXPECT_EQ(s[0].second, (json{{"name", "Finn"}, {"state", "ringing"}, {"incoming", true}, {"id", "c1"}, {"with", "f1"}}));
  write("calls.xml", R"(<calls><call id="c1" state="active"/><call id="c2" state="ringing"/></calls>)");
  EXPECT_EQ(kinds(look()), "call:c1 call:c2 feedChanged");
  write("calls.xml", R"(<calls><call id="c1" state="active"/><call id="c2" state="ringing"/></calls>)");
  EXPECT_EQ(kinds(look()), "feedChanged") << "same states are not pushed again";
  write("calls.xml", R"(<calls><call id="c1" state="active"/></calls>)");
  s = look();
  ASSERT_EQ(kinds(s), "call:c2 feedChanged");
  EXPECT_EQ(s[0].second, (json{{"id", "c2"}, {"state", "ended"}}));
  // Deleted: a change of the feeds, the states kept.
  fs::remove(dir.path() / "calls.xml");
  EXPECT_EQ(kinds(look()), "feedChanged");
  write("calls.xml", R"(<calls><call id="c1" state="active"/></calls>)");
  EXPECT_EQ(kinds(look()), "feedChanged");
  write("calls.xml", "<calls><call id=");  // broken: the states stay
  EXPECT_EQ(kinds(look()), "feedChanged");
  write("calls.xml", R"(<calls/>)");
  EXPECT_EQ(kinds(look()), "call:c1 feedChanged");
}

TEST_F(Push, FeedHintAtMostOncePerSecond) {
  look();
  write("social.xml", social(""));
  EXPECT_EQ(kinds(look()), "feedChanged");
  write("social.xml", social("<notifs/>"));
  EXPECT_EQ(kinds(look(500ms)), "") << "0.5 s after the last hint";
  write("social.xml", social(""));
  EXPECT_EQ(kinds(look(600ms)), "feedChanged");
  write("social.xml", "<social><broken");  // unreadable: still a change
  EXPECT_EQ(kinds(look()), "feedChanged");
}

TEST_F(Push, FullSeenSetStartsOver) {
  std::string many;
  for (int i = 0; i < 5001; ++i) many += "<n id=\"" + std::to_string(i) + "\"/>";
  write("social.xml", social("<notifs>" + many + "</notifs>"));
  EXPECT_EQ(kinds(look()), "");
  write("social.xml", social("<notifs>" + many + "</notifs>"));
  EXPECT_EQ(look().size(), 5002u) << "every unread one again, and the hint";
}

TEST(AtsNotifApp, Table) {
  struct C { const char* kind; const char* app; } cases[] = {
      {"crofLike", "crofteo"},   {"storyView", "crofteo"},       {"msgReact", "messages"},
      {"newMessage", "messages"}, {"missedCall", "calls"},        {"groupInvite", "acrefolio"},
      {"postComment", "acrefolio"}, {"POKE", "acrefolio"},        {"shareDone", "acrefolio"},
      {"friendAccept", "notifications"}, {"", "notifications"},
  };
  for (auto& c : cases) EXPECT_EQ(atsNotifApp(c.kind), c.app) << c.kind;
}
}  // namespace
}  // namespace ov::ats
