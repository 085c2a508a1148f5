#include "updates/bug_scrub.h"

#include <gtest/gtest.h>
namespace ov::updates {
namespace {
TEST(BugScrub, Table) {
  struct Case { const char* in; const char* user; const char* out; } cases[] = {
      // user folders
      {R"(C:\Users\Jana\Documents\My Games)", "", R"(C:\Users\%USER%\Documents\My Games)"},
      {R"(d:/documents and settings/old\x)", "", R"(d:/documents and settings/%USER%\x)"},
      {"/home/ann/x and /Users/bob/y", "", "/home/%USER%/x and /Users/%USER%/y"},
      // the user name as a whole word, any letter case
      {"hello jana, JANA and Janabelle", "Jana", "hello %USER%, %USER% and Janabelle"},
      {"Zoë said zoë; Zoëy stays", " Zoë ", "%USER% said %USER%; Zoëy stays"},
      {"ŁUKASZ and łukasz and xłukasz", "Łukasz", "%USER% and %USER% and xłukasz"},
      {"jo was here", "jo", "jo was here"},                // two bytes: not a word to look for
      {"the Admin panel", "ADMIN", "the Admin panel"},      // a common word
      {"a.b+c (x) a.b+c", "a.b+c", "%USER% (x) %USER%"},     // special characters taken literally
      // e-mail, tokens, keys
      {"mail me: jan.novak+fs@example.co.uk now", "", "mail me: <email> now"},
      {"jwt eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwRJSMeK ok", "", "jwt <hidden> ok"},
      {"key sk_live_abcdefghijklmnop1 and ghp_ABCDEFGHIJKLMNOPQR and xoxb-1234567890123456", "",
       "key <hidden> and <hidden> and <hidden>"},
      {"xsk_live_abcdefghijklmnop1", "", "xsk_live_abcdefghijklmnop1"},  // not a whole word
      // named secrets
      {"key=KEY_LSHIFT", "", "key=KEY_LSHIFT"},             // a game input name
      {"key = button_a_long_name", "", "key = button_a_long_name"},
      {"session: abcdefghij", "", "session: abcdefghij"},   // no digit: stays for the other words
      {"auth bearer abcdefghij", "", "auth bearer <hidden>"},
      {"cookie=\"abc12345xyz\"", "", "cookie=\"<hidden>\""},
      {"password: hunter-two-x", "", "password: <hidden>"},  // always hidden, even without a digit
      {"Token KEY_abcdefgh", "", "Token <hidden>"},
      {"api-key='abcdefghij'", "", "api-key='<hidden>'"},
      {"Authorization: Bearer abcdefghijkl", "", "Authorization: Bearer <hidden>"},
      {"pwd abc", "", "pwd abc"},                            // under 8 characters
      // Steam ids
      {"steam 76561198012345678 ok", "", "steam <steamid> ok"},
      // addresses
      {"connect 192.168.1.20:10823", "", "connect <ip>:10823"},
      {"peer 8.8.8.8 there", "", "peer <ip> there"},
      {"Game version 1.2.3.4", "", "Game version 1.2.3.4"},
      {"VERSION 10.0.0.1:80", "", "VERSION <ip>:80"},        // a port on a version line still goes
      {"v1.2.3.4 and x 127.0.0.1 and 0.0.0.0", "", "v1.2.3.4 and x 127.0.0.1 and 0.0.0.0"},
      {"bad 256.1.1.1 and 01.2.3.4", "", "bad 256.1.1.1 and 01.2.3.4"},
      {"longer 1.2.3.4.5", "", "longer 1.2.3.4.5"},
      {"ipv6 fe80:0:0:0:202:b3ff:fe1e:8329 end", "", "ipv6 <ip> end"},
      {"version fe80:0:0:0:202:b3ff:fe1e:8329", "", "version fe80:0:0:0:202:b3ff:fe1e:8329"},
      {"a 1.2.3.4\nversion 1.2.3.4\nno dots 5", "", "a <ip>\nversion 1.2.3.4\nno dots 5"},
  };
  for (auto& c : cases) EXPECT_EQ(bugScrub(c.in, c.user), c.out) << c.in;
}

TEST(BugScrub, InvalidUTF8AndEmpty) {
  EXPECT_EQ(bugScrub("", "someone"), "");
  std::string bad = "x\xff\xfe someone \xc3";
  EXPECT_EQ(bugScrub(bad, "someone"), "x\xff\xfe %USER% \xc3");
  EXPECT_EQ(bugScrub("no name", "\xff\xff\xff"), "no name");
}
}  // namespace
}  // namespace ov::updates
