#include "phone/mail.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include "phone/phone_test_util.h"
namespace ov::phone {
namespace {
using namespace testing;
using bridge::Field;

// Runs with TZ set to the zone, restoring the old value after.
struct ZoneScope {
  std::string old;
  bool had;
  explicit ZoneScope(const char* tz) {
    const char* o = getenv("TZ");
    had = o != nullptr;
    if (had) old = o;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had) setenv("TZ", old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
};

TEST(MailEsc, Table) {
  struct Case { std::string in, out; } cases[] = {
      {"50% | off^", "50%25 %7C off%5E"},
      {"a\r\nb\tc", "a%0D%0Ab%09c"},
      {"form\ffeed\x01", "formfeed"},
      {"caf\xC3\xA9 \x7F", "caf\xC3\xA9 \x7F"},
      {"bad\xFF", "bad\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(mailEsc(c.in), c.out) << c.in;
}

TEST(MailTime, LocalTime) {
  {
    ZoneScope z("UTC");
    EXPECT_EQ(mailTime(0), "1970-01-01 00:00");
    EXPECT_EQ(mailTime(1700000000000), "2023-11-14 22:13");
    EXPECT_EQ(mailTime(-1), "1969-12-31 23:59");
  }
  ZoneScope z("Asia/Tokyo");
  EXPECT_EQ(mailTime(0), "1970-01-01 09:00");
}

struct MailTest : PhoneKindTest {};

TEST_F(MailTest, ActAndSend) {
  hub.on("POST", "/api/mail/act", Reply::json({}));
  ASSERT_EQ(ask("mailAct", {{"ids", " , ,"}, {"action", "read"}}).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/mail/act"), json({{"ids", nullptr}, {"action", "read"}}));
  hub.clear();
  ASSERT_EQ(ask("mailAct", {{"ids", " m1 ,m2,, m3 "}, {"action", "star"}}).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/mail/act"), json({{"ids", {"m1", "m2", "m3"}}, {"action", "star"}}));

  hub.on("POST", "/api/mail/send", Reply::json({{"ID", "m9"}, {"from", "me@farm"}, {"sent", {"a@x", "b@y"}}, {"Failed", {"c@z"}}}));
  hub.clear();
  auto o = ask("mailSend", {{"to", "a@x,b@y"}, {"subject", "Hi"}, {"body", "B"}, {"kind", "Job"}, {"jobTitle", "T"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(onlyBody("POST", "/api/mail/send"),
            json({{"to", "a@x,b@y"}, {"subject", "Hi"}, {"body", "B"}, {"kind", "Job"}, {"replyTo", ""}}));
  EXPECT_EQ(o.names(), (std::vector<std::string>{"id", "from", "sent", "failed"}));
  EXPECT_EQ(o.field("id"), "m9");
  EXPECT_EQ(o.field("sent"), "a@x,b@y");
  EXPECT_EQ(o.field("failed"), "c@z");
  hub.clear();
  ASSERT_EQ(ask("mailSend", {{"kind", "job"}, {"jobTitle", "Harvest"}, {"jobField", "12"}, {"jobPay", "900"},
                             {"jobDeadline", "Fri"}, {"replyTo", "m1"}})
                .error,
            "");
  EXPECT_EQ(onlyBody("POST", "/api/mail/send")["job"],
            json({{"title", "Harvest"}, {"field", "12"}, {"pay", "900"}, {"deadline", "Fri"}}));
}

TEST_F(MailTest, SyncPacksEveryMail) {
  ZoneScope z("UTC");
  json mails = json::array(
      {{{"id", "m1"}, {"box", "in"}, {"fromAddr", "ann@elm"}, {"fromName", "Ann"}, {"to", {"a@x", "b@y", "c@z"}},
        {"subject", "50% | off^"}, {"body", "line\r\nnext\fend"}, {"time", 0}, {"read", true}, {"star", false},
        {"spam", false}, {"kind", "job"}, {"replyTo", ""},
        {"job", {{"title", "Bale|s"}, {"field", "7"}, {"pay", "100"}, {"deadline", "soon"}}}},
       {{"ID", "m2"}, {"BOX", "sent"}, {"Subject", "caps"}, {"Time", 1700000000000}, {"Spam", true}}});
  hub.on("GET", "/api/mail", Reply::json({{"address", "me@elm"}, {"name", "Me"}, {"rev", 42}, {"more", true},
                                          {"gone", {"g|1", "g2"}}, {"mails", mails}}));
  auto o = ask("mailSync", {{"since", "41 &x"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests().at(0).target, "/api/mail?since=41+%26x");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"address", "name", "rev", "more", "data", "gone"}));
  EXPECT_EQ(o.field("rev"), "42");
  EXPECT_EQ(o.field("more"), "1");
  EXPECT_EQ(o.field("gone"), "g%7C1,g2");
  EXPECT_EQ(o.field("data"),
            "m1|in|ann@elm|Ann|a@x,b@y,c@z|50%25 %7C off%5E|line%0D%0Anextend|1970-01-01 00:00|1|0|0|job||Bale%7Cs|7|100|soon"
            "^m2|sent||||caps||2023-11-14 22:13|0|0|1||||||");

  hub.on("GET", "/api/mail", Reply::json({{"rev", 1}}));
  o = ask("mailSync");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("data"), "");
  EXPECT_EQ(o.field("more"), "0");
}

TEST_F(MailTest, SyncRefusesBadShapes) {
  for (json bad : {json{{"mails", "many"}}, json{{"rev", "1"}}, json{{"mails", {{{"time", "noon"}}}}},
                   json{{"mails", {{{"to", {1}}}}}}, json{{"mails", {{{"job", "x"}}}}}, json{{"gone", {7}}}}) {
    hub.on("GET", "/api/mail", Reply::json(bad));
    auto o = ask("mailSync");
    EXPECT_NE(o.error, "") << bad;
    EXPECT_TRUE(o.reply.Fields.empty()) << bad;
  }
  hub.on("GET", "/api/mail", Reply::make(502, "<html>bad gateway</html>", "text/html"));
  EXPECT_EQ(ask("mailSync").error, "server said 502");
}

TEST_F(MailTest, Lookup) {
  hub.on("GET", "/api/mail/lookup",
         Reply::json({{"addresses", json::array({{{"address", "a@x"}, {"name", "A|B"}, {"farm", "Elm"}},
                                                 {{"Address", "c@y"}, {"NAME", "C"}}})}}));
  auto o = ask("mailLookup", {{"q", "a b"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests().at(0).target, "/api/mail/lookup?q=a+b");
  EXPECT_EQ(o.field("data"), "a@x|A%7CB|Elm^c@y|C|");
}

TEST_F(MailTest, ChatPhoto) {
  shell::Picture p;
  p.width = 3;
  p.height = 2;
  p.rgba.assign(24, 90);
  shell::writePNG(G / "shot.png", p);
  hub.on("POST", "/api/messages/photo", Reply::json({{"id", "msg77"}}));
  auto guest = ask("msgPhoto", asGuest({{"file", "shot.png"}, {"to", "u2"}}));
  EXPECT_EQ(guest.error, "pictures only work for the player running Ostrevane Vorn");
  EXPECT_EQ(hubCalls(), 0u);
  EXPECT_EQ(ask("msgPhoto", {{"file", "../outside.png"}}).error, "that picture can't be sent");
  EXPECT_EQ(hubCalls(), 0u);

  auto o = ask("msgPhoto", {{"file", "shot.png"}, {"to", "u2"}, {"text", "look"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "msg77");
  auto seen = hub.requests("POST", "/api/messages/photo");
  ASSERT_EQ(seen.size(), 1u);
  std::map<std::string, std::string> parts;
  for (auto& part : seen[0].parts) parts[part.name] = part.filename.empty() ? part.content : part.filename;
  EXPECT_EQ(parts["to"], "u2");
  EXPECT_EQ(parts["text"], "look");
  EXPECT_EQ(parts["image"], "shot.png");
  EXPECT_EQ(seen[0].parts.size(), 3u);
}

TEST_F(MailTest, UnknownKindsStillFail) {
  EXPECT_EQ(ask("mailBogus").error, "unknown request \"mailBogus\"");
}
}  // namespace
}  // namespace ov::phone
