/*
 * Drives the desktop Notifications page through its HTTP routes against a scripted fake Hub, and
 * calls the mail sync and the tray pass directly. Most tests script the Hub's three lists
 * (notifications, unread chats, mail), send a request through the mux and compare both the JSON
 * answer and the requests the Hub recorded. The mail cache and the finding of the last gather
 * belong to the process, not to a request, so they carry over from one call to the next, and
 * several tests depend on that. Two tests also replace the clock or the join hook; these hold
 * references to locals and have to be unset before the test ends.
 */
#include "phone/notif_center.h"
#include <gtest/gtest.h>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include "base/files.h"
#include "base/route_test_util.h"
#include "phone/call_voice_test_util.h"
#include "shell/notif_prefs.h"
#include "phone/phone_test_util.h"
#include "phone/services.h"
namespace ov::phone {
namespace {
using namespace testing;
using http::testing::serveCall;
using ojson = nlohmann::ordered_json;

// Serves requests straight from a mux of its own, with no listening port for the page.
// Process-wide mail state is reset both before and after a test, so neither an earlier test's
// mails nor its "Hub is away" finding can decide a later result.
struct NotifCenter : PhoneKindTest {
  http::Mux mux;
  NotifCenter() {
    // Has to come before notifCenterRoutes, which would otherwise start the tray loop; its gathers
    // would add requests to the counts the tests check.
    skipNoteToastLoop();
    resetNoteMailForTests();
    notifCenterRoutes(mux);
  }
  ~NotifCenter() override { resetNoteMailForTests(); }
  json list() { return json::parse(serveCall(mux, "GET", "/api/b3notifs").body); }
  // Without a key the request still carries "key" as an empty string, which readall and clearall
  // accept and the single-entry actions refuse.
  json act(const std::string& action, const std::string& key = "") {
    return json::parse(serveCall(mux, "POST", "/api/b3notifs/act", json{{"act", action}, {"key", key}}.dump()).body);
  }
  // Calling this, chats or mail again within a test replaces the earlier answer for that path;
  // tests use this to let a failing Hub recover.
  void notes(json list) { hub.on("GET", "/api/notifications", Reply::json({{"notifications", list}})); }
  void chats(json list) { hub.on("GET", "/api/me/chatunread", Reply::json({{"chats", list}})); }
  // "more" is false, so one round ends the sync. The revision stays the same unless a test passes
  // another, and the whole list is sent again on each sync.
  void mail(json list, int64_t rev = 1) {
    hub.on("GET", "/api/mail", Reply::json({{"rev", rev}, {"more", false}, {"mails", list}}));
  }
  void signedOut() {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubToken.clear();
  }
  // The default sender is a valid id, which is what lets a "like" be opened; a test passes another
  // one to take that away.
  static json note(const std::string& id, const std::string& kind, const std::string& name, int64_t time,
                   const std::string& text = "", const std::string& from = "u1") {
    return {{"id", id}, {"kind", kind}, {"name", name}, {"from", from}, {"text", text}, {"time", time}};
  }
  // An unread mail in the in box whose body has spaces around it, to show the trimming. Members in
  // extra replace those set here, so {{"Read", true}} alone turns it into a read mail.
  static json inbox(const std::string& id, int64_t time, json extra = json::object()) {
    json m = {{"ID", id}, {"Box", "in"}, {"FromName", "Quinn"}, {"Subject", "Hello"}, {"Body", "  see you  "}, {"Time", time}};
    m.update(extra);
    return m;
  }
};

// Each input differs from a plain entry in one respect. The two bad ids carry time 950, so they
// would head the list if they were let through. The one of 41 letters would still fit noteKey,
// which takes up to 60, so ids from the Hub are held to a shorter limit than keys. The last note
// shows that capitalised member names are read as well.
TEST_F(NotifCenter, EntriesOfTheThreeSources) {
  notes(json::array({
      note("n1", "like", "  ", 900),
      note("n2", "odd-kind", "Ann", 800),
      note("n3", "comment", "Bo", 700, "Bo commented on your post"),
      note("n4", "warn", "Staff Team", 600, "Staff Team"),
      note("n5", "unlock", "x", 500, "A new style", ""),
      note("bad/id", "like", "Ann", 950),
      note(std::string(41, 'a'), "like", "Ann", 950),
      note("n6", "follow", "Cy", 400, "", "not valid!"),
      {{"ID", "n7"}, {"Kind", "call"}, {"Name", "Di"}, {"From", "u7"}, {"Time", 300}, {"Read", true}},
  }));
  // The group chat gets its sender put before the text ("Ann: hi"), while the AI chat goes to a
  // group of its own. The third has a space in its id and the latest time of all, so it would come
  // first if it were kept.
  chats(json::array({
      {{"with", "g1"}, {"name", "Farm crew"}, {"text", "hi"}, {"from", "Ann"}, {"group", true}, {"count", 3}, {"time", 850}},
      {{"With", "ai_9"}, {"Name", "Neighbour"}, {"Text", "Morning"}, {"AI", true}, {"Count", 1}, {"Time", 650}},
      {{"with", "bad id"}, {"name", "skipped"}, {"time", 999}},
  }));
  // Of the five mails, m2 (read), m3 (spam) and m4 (not in the in box) yield no entry. m5 has an
  // empty sender name, so its title falls back to the address.
  mail(json::array({
      inbox("m1", 750),
      inbox("m2", 760, {{"Read", true}}),
      inbox("m3", 770, {{"Spam", true}}),
      inbox("m4", 780, {{"Box", "out"}}),
      inbox("m5", 100, {{"FromName", ""}, {"FromAddr", "someone@quillet"}}),
  }));
  auto res = serveCall(mux, "GET", "/api/b3notifs");
  EXPECT_EQ(http::testing::header(res, "Cache-Control"), "no-store");
  json j = json::parse(res.body);
  ASSERT_EQ(j["ok"], true) << j;
  // The three sources are merged by time, newest first, and not listed one after another: 900,
  // 850, 800, 750 and so on down to 100.
  std::vector<std::string> keys;
  for (auto& n : j["items"]) keys.push_back(n["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"n:n1", "c:g1", "n:n2", "m:m1", "n:n3", "c:ai_9", "n:n4", "n:n5", "n:n6",
                                            "n:n7", "m:m5"}));
  // Gives null for a key that isn't there. contains() is false on null too, so the checks for an
  // absent member mean something only because the key list above has shown that the entry exists.
  auto item = [&](const std::string& key) {
    for (auto& n : j["items"])
      if (n["key"] == key) return n;
    return json();
  };
  // A name of nothing but spaces counts as no name, hence "Someone". An empty text leaves the
  // member out instead of sending "".
  EXPECT_EQ(item("n:n1"), json({{"key", "n:n1"}, {"group", "acrefolio"}, {"title", "Someone liked your post"},
                                {"time", 900}, {"read", false}, {"open", true}}));
  EXPECT_EQ(item("n:n2")["title"], "Ann") << "a kind without a row";
  EXPECT_FALSE(item("n:n3").contains("text")) << "a text equal to the title";
  // Unlike the comment above, a staff entry keeps its text even when it equals the title, and it
  // has no "open" because there is no page for it.
  EXPECT_EQ(item("n:n4"), json({{"key", "n:n4"}, {"group", "staff"}, {"title", "Staff Team"}, {"text", "Staff Team"},
                                {"time", 600}, {"read", false}}));
  EXPECT_EQ(item("n:n5")["title"], "Unlocked");
  // Opens without any sender, as it leads to the style page and not to a person.
  EXPECT_EQ(item("n:n5")["open"], true);
  EXPECT_FALSE(item("n:n6").contains("open")) << "the sender id is not valid";
  EXPECT_EQ(item("n:n7")["group"], "game");
  EXPECT_EQ(item("n:n7")["read"], true);
  EXPECT_EQ(item("c:g1"), json({{"key", "c:g1"}, {"group", "chat"}, {"title", "Farm crew"}, {"text", "Ann: hi"},
                                {"time", 850}, {"read", false}, {"count", 3}}));
  EXPECT_EQ(item("c:ai_9")["group"], "ai");
  EXPECT_EQ(item("m:m1"), json({{"key", "m:m1"}, {"group", "mail"}, {"title", "Quinn: Hello"}, {"text", "see you"},
                                {"time", 750}, {"read", false}}));
  EXPECT_EQ(item("m:m5")["title"], "someone@quillet: Hello");
  // Eleven entries less the read n7. Entries are counted, not messages: the chat with a count of 3
  // adds one.
  EXPECT_EQ(j["unread"], 10);
  EXPECT_EQ(j["chatMissing"], false);
  // With no failures this is null, not an empty array.
  EXPECT_TRUE(j["errors"].is_null());
  EXPECT_EQ(j["toast"], false);
  EXPECT_EQ(j["canToast"], true);
  // Member order of an entry as the page reads it.
  std::vector<std::string> members;
  // Parsed a second time as ordered_json because plain json sorts its members by name and would
  // hide the order sent. Entry 1 is the group chat, which has both a text and a count.
  const ojson ordered = ojson::parse(res.body);
  for (auto& [k, v] : ordered["items"][1].items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"key", "group", "title", "text", "time", "read", "count"}));

  signedOut();
  EXPECT_EQ(list(), json({{"ok", false}, {"signedOut", true},
                          {"error", "Sign in to the Ostrevane Hub to see your notifications (Ostrevane Hub page)."},
                          {"toast", false}}));
}

// The 250 notes have times 1000 to 1249, rising with their number. The newest 200 therefore run
// from n249 down to n50 (249 - 199), although the Hub sends the oldest first.
TEST_F(NotifCenter, TheTwoHundredNewestAndTheFailures) {
  json many = json::array();
  for (int i = 0; i < 250; i++) many.push_back(note("n" + std::to_string(i), "like", "Ann", 1000 + i));
  notes(many);
  // A bare 404 without a message of its own means that the Hub has no such route: chatMissing is
  // set and nothing goes into errors.
  hub.on("GET", "/api/me/chatunread", Reply::make(404, "", "text/plain"));  // "server said 404"
  mail(json::array());
  json j = list();
  ASSERT_EQ(j["items"].size(), 200u);
  EXPECT_EQ(j["items"][0]["key"], "n:n249");
  EXPECT_EQ(j["items"][199]["key"], "n:n50");
  EXPECT_EQ(j["items"][0]["title"], "Ann liked your post");
  EXPECT_EQ(j["chatMissing"], true);
  EXPECT_TRUE(j["errors"].is_null()) << j["errors"];
  EXPECT_EQ(j["read"], true);

  hub.on("GET", "/api/notifications", Reply::error(500, "down"));
  // The same status, but now with a message from the Hub, so it is reported as an ordinary failure
  // and chatMissing stays false.
  hub.on("GET", "/api/me/chatunread", Reply::error(404, "no such thing"));
  hub.on("GET", "/api/mail", Reply::json({{"mails", "not a list"}}));
  j = list();
  // The Hub did answer, if only with failures, so the request counts as ok and each source reports
  // its own error. Only a Hub without a usable answer turns ok false, as the next tests show.
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["items"], json::array());
  EXPECT_EQ(j["chatMissing"], false);
  EXPECT_EQ(j["errors"], json({"Acrefolio notifications: down", "Chats: no such thing",
                               "Quillet: bad reply from the server: \"mails\" is not a list"}));
  EXPECT_EQ(j["read"], false);  // nothing to count

  // A chat list that got no answer is no missing one, though its words hold 404: they
  // name the address (a Hub below /404, as one on port 40404).
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = shell::state().cfg.HubFor = hub.url() + "/404";
  }
  Reply cut = Reply::json({{"chats", json::array()}});
  // The connection is cut before an answer comes, while the other two lists arrive, so the chats
  // alone fail.
  cut.drop = true;
  hub.on("GET", "/404/api/notifications", Reply::json({{"notifications", json::array()}}));
  hub.on("GET", "/404/api/me/chatunread", cut);
  hub.on("GET", "/404/api/mail", Reply::json({{"mails", json::array()}}));
  j = list();
  // Passes both when the member is false and when it is left out.
  EXPECT_NE(j.value("chatMissing", false), true) << j;
}

// With the Hub away nothing is read: the list and the actions say so as the pages do,
// with what the connection said (in plain words) as the detail and no counts.
TEST_F(NotifCenter, TheHubAwayIsSaidThePagesWay) {
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = shell::state().cfg.HubFor = "http://127.0.0.1:1";
  }
  // No counts may appear here: "unread": 0 would tell the player that there is nothing new when in
  // truth nothing was read.
  const json j = list();
  EXPECT_EQ(j["ok"], false);
  EXPECT_EQ(j["hubAway"], true);
  EXPECT_EQ(j["error"], "The Hub at http://127.0.0.1:1 can't be reached");
  EXPECT_EQ(j["detail"], "nothing answers at that address") << j;
  EXPECT_FALSE(j.contains("unread"));
  EXPECT_FALSE(j.contains("items"));
  const json a = act("readall");
  EXPECT_EQ(a["ok"], false);
  EXPECT_EQ(a["hubAway"], true);
  EXPECT_EQ(a["error"], "The Hub at http://127.0.0.1:1 can't be reached");
  // said from the list just asked, with no mark sent after it
  EXPECT_EQ(a["detail"], "nothing answers at that address") << a;
}

// Mark all read and Clear all against a Hub that doesn't answer the list: said after that
// one wait, with no mark sent to wait again.
TEST_F(NotifCenter, MarkAllAgainstASilentHubCostsOneWait) {
  hub.on("GET", "/api/notifications", [](const fakehub::Seen&) {
    Reply r = Reply::json({{"notifications", json::array()}});
    r.delay = std::chrono::seconds(3);  // long after the limit below
    return r;
  });
  // Chats and mail answer at once. The silent notifications list alone is enough to make the
  // action say that the Hub is away.
  chats(json::array());
  mail(json::array());
  hub::testing::requestLimit(std::chrono::milliseconds(300));
  for (const char* action : {"readall", "clearall"}) {
    const json a = act(action);
    EXPECT_EQ(a.value("hubAway", false), true) << action << ": " << a;
    EXPECT_EQ(a.value("error", ""), "The Hub at " + hub.url() + " didn't answer in time") << action;
  }
  // The limit is not part of the fixture, so the test has to put it back itself or later tests
  // would run with 300 ms.
  hub::testing::requestLimit(std::chrono::milliseconds(0));
  // Marks go out only after the list has been gathered, so a failed list leaves nothing half
  // marked.
  EXPECT_EQ(hub.count("POST", "/api/notifications"), 0u);
}

// The list just found the Hub away: Mark all read and Clear all say so at once, asking the
// Hub nothing; once that finding is 90 s old, an action asks again (one wait).
TEST_F(NotifCenter, MarkAllAfterTheListFoundTheHubAwayAsksNothing) {
  for (const char* path : {"/api/notifications", "/api/me/chatunread", "/api/mail"})
    hub.on("GET", path, [](const fakehub::Seen&) {
      Reply r = Reply::json(json::object());
      r.delay = std::chrono::seconds(3);  // long after the limit below
      return r;
    });
  // Meant for the clearall at the end, the one action here that gets as far as sending its mark.
  hub.on("POST", "/api/notifications", Reply::json(json::object()));
  auto now = std::chrono::steady_clock::now();
  // The clock reads the local variable by reference, so adding to now ages the finding without any
  // waiting.
  testing::noteClock([&] { return now; });
  hub::testing::requestLimit(std::chrono::milliseconds(300));
  EXPECT_EQ(list().value("hubAway", false), true);
  // The baseline for the counts below: an action that asked the Hub again would raise it.
  EXPECT_EQ(hub.count("GET", "/api/notifications"), 1u);
  for (const char* action : {"readall", "clearall"}) {
    const json a = act(action);
    EXPECT_EQ(a.value("hubAway", false), true) << action << ": " << a;
    EXPECT_EQ(a.value("error", ""), "The Hub at " + hub.url() + " didn't answer in time") << action;
    EXPECT_EQ(hub.count("GET", "/api/notifications"), 1u) << action << ": asked nothing";
  }
  now += std::chrono::seconds(89);
  EXPECT_EQ(act("readall").value("hubAway", false), true);
  EXPECT_EQ(hub.count("GET", "/api/notifications"), 1u) << "89 s later the finding still holds";
  // Exactly 90 s after the finding. It holds for less than 90 s, so 89 still counts and 90 no
  // longer does.
  now += std::chrono::seconds(1);
  EXPECT_EQ(act("readall").value("hubAway", false), true);
  EXPECT_EQ(hub.count("GET", "/api/notifications"), 2u) << "90 s later the Hub is asked again";
  // a Hub that answers again: the next list finds it so, and the action goes through
  notes(json::array());
  chats(json::array());
  mail(json::array());
  // The clock has not moved since the last failure, so that finding is still fresh. The list asks
  // the Hub all the same, and its success clears the finding; otherwise the clearall below would
  // be refused without a request.
  EXPECT_EQ(list().value("ok", false), true);
  EXPECT_EQ(act("clearall").value("ok", false), true);
  // With no chats and no mail to mark, the clear is the single request that goes out.
  EXPECT_EQ(hub.count("POST", "/api/notifications"), 1u);
  hub::testing::requestLimit(std::chrono::milliseconds(0));
  // Must happen before now goes out of scope, as the clock still refers to it.
  testing::noteClock(nullptr);
}

// Mark all read pressed while the page's list is being asked takes that list's answer: the
// Hub is asked for the list once, not once for the page and then again for the action.
TEST_F(NotifCenter, MarkAllWhileTheListIsAskedWaitsForNoSecondList) {
  // arrived tells the test that the page's request is at the Hub; release lets the Hub answer it.
  // Together they hold the gather open for as long as the second caller needs to join it.
  std::promise<void> arrived, release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<int> asked{0};
  hub.on("GET", "/api/notifications", [&](const fakehub::Seen&) {
    // Only the first request is held. A second one would be answered at once, so a lost join shows
    // up as a wrong count below and not as a hang.
    if (asked++ == 0) {
      arrived.set_value();
      go.wait();
    }
    return Reply::json({{"notifications", json::array({note("n1", "like", "Ann", 900)})}});
  });
  chats(json::array());
  mail(json::array());
  hub.on("POST", "/api/notifications", Reply::json(json::object()));
  // On its way once it waits for the page's list, or once it answered without it.
  std::promise<void> onward;
  std::once_flag once;
  // Called from the join hook and again after the action, so it may run twice; call_once keeps the
  // second call from setting the promise again, which would throw.
  auto going = [&] { std::call_once(once, [&] { onward.set_value(); }); };
  testing::noteOnJoin(going);
  std::thread page([&] { EXPECT_EQ(list().value("unread", -1), 1); });
  // The action may start only once the page's gather is under way, or it could become the first
  // gather itself.
  arrived.get_future().wait();  // the page's list is at the Hub
  json answer;
  std::thread press([&] {
    answer = act("readall");
    going();
  });
  // Released only when the action has joined the gather, or has finished without joining, so the
  // test gets past this point either way.
  onward.get_future().wait();
  release.set_value();
  // Joined before answer is read, as the other thread writes it.
  press.join();
  page.join();
  testing::noteOnJoin(nullptr);
  EXPECT_EQ(answer.value("ok", false), true) << answer;
  EXPECT_EQ(hub.count("GET", "/api/notifications"), 1u);
  EXPECT_EQ(hub.count("GET", "/api/mail"), 1u) << "no second mail sync waited for behind the first";
  EXPECT_EQ(hub.count("POST", "/api/notifications"), 1u);
}

TEST_F(NotifCenter, MailSyncFollowsTheRevisionAndTheIdentity) {
  notes(json::array());
  chats(json::array());
  // A Hub that always says there is more: the sync stops after 20 rounds.
  hub.on("GET", "/api/mail", [](const fakehub::Seen& s) {
    // Each round raises the revision by one: since=0 brings m1, since=1 brings m2 and since=2
    // takes m1 away again. The twentieth round asks with since=19 and leaves the cache at revision
    // 20.
    const int64_t since = std::stoll(s.query("since"));
    json mails = json::array();
    if (since == 0) mails.push_back(inbox("m1", 10));
    if (since == 1) mails.push_back(inbox("m2", 20));
    json gone = since == 2 ? json::array({"m1"}) : json::array();
    return Reply::json({{"rev", since + 1}, {"more", true}, {"mails", mails}, {"gone", gone}});
  });
  ASSERT_NO_THROW(noteMailSync(c));
  auto seen = hub.requests("GET", "/api/mail");
  ASSERT_EQ(seen.size(), 20u);
  for (size_t i = 0; i < seen.size(); i++) EXPECT_EQ(seen[i].query("since"), std::to_string(i));
  auto unread = noteMailUnread();
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread[0].key, "m:m2") << "m1 was gone";
  // The next sync asks only for what is newer.
  hub.clear();
  // The answer claims there is more, but its revision is not past the 20 already reached. The sync
  // stops after this one round instead of asking the same thing again.
  hub.on("GET", "/api/mail", Reply::json({{"rev", 0}, {"more", true}}));
  noteMailSync(c);
  ASSERT_EQ(hub.requests("GET", "/api/mail").size(), 1u);
  EXPECT_EQ(hub.requests("GET", "/api/mail")[0].query("since"), "20");
  // Another account: the cache starts again from revision 0.
  c.HubID = "someone-else";
  noteMailSync(c);
  EXPECT_EQ(hub.requests("GET", "/api/mail").back().query("since"), "0");
  EXPECT_TRUE(noteMailUnread().empty());
  // A failed request keeps what was stored.
  hub.on("GET", "/api/mail", Reply::json({{"rev", 5}, {"mails", json::array({inbox("m9", 1)})}}));
  noteMailSync(c);
  hub.on("GET", "/api/mail", Reply::error(500, "mail down"));
  // The failure is thrown to the caller, yet m9 from the sync before stays in the cache.
  EXPECT_THROW(noteMailSync(c), std::exception);
  EXPECT_EQ(noteMailUnread().size(), 1u);
}

// 150 unread mails are enough to need two requests of at most 100 ids. Chats are marked one
// request each, and the notifications all together with an empty body.
TEST_F(NotifCenter, ActionsMakeTheirHubRequests) {
  json box = json::array();
  for (int i = 0; i < 150; i++) box.push_back(inbox("m" + std::to_string(i), 1));
  // Starts over with no recorded requests, so the counts after it belong to one action.
  auto script = [&] {
    hub.clear();
    notes(json::array({note("n1", "like", "Ann", 30, "", "u_1"), note("n2", "joinme", "Bo", 20, "", "u2"),
                       note("n3", "unlock", "", 10), note("n4", "warn", "Staff", 5)}));
    chats(json::array({{{"with", "f1"}, {"name", "Ann"}, {"time", 25}}, {{"with", "ai1"}, {"ai", true}, {"time", 24}}}));
    mail(box);
    hub.on("POST", "/api/messages/read", Reply::json(json::object()));
    hub.on("POST", "/api/mail/act", Reply::json(json::object()));
    hub.on("POST", "/api/notifications", Reply::json(json::object()));
  };
  script();
  EXPECT_EQ(act("readall"), json({{"ok", true}, {"url", ""}}));
  std::vector<json> withs;
  for (auto& s : hub.requests("POST", "/api/messages/read")) withs.push_back(s.json);
  EXPECT_EQ(withs, (std::vector<json>{{{"with", "f1"}}, {{"with", "ai1"}}}));
  auto groups = hub.requests("POST", "/api/mail/act");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].json["ids"].size(), 100u);
  EXPECT_EQ(groups[1].json["ids"].size(), 50u);
  EXPECT_EQ(groups[0].json["action"], "read");
  EXPECT_EQ(onlyBody("POST", "/api/notifications"), json::object());
  EXPECT_TRUE(noteMailUnread().empty()) << "the cache marks the mail read";

  // The Hub sends the whole box as unread again, which replaces what readall marked in the cache.
  // That is why clearall has mail to mark once more.
  script();
  EXPECT_EQ(act("clearall")["ok"], true);
  EXPECT_EQ(onlyBody("POST", "/api/notifications"), json({{"action", "clear"}}));
  EXPECT_EQ(hub.count("POST", "/api/mail/act"), 2u) << "clear all only marks the mail read";

  struct Case {
    std::string action, key;
    json reply;           // the route's answer
    std::string path;     // the Hub request it makes, "" for none
    json body;
  };
  const std::string base = hub.url();
  // A missing or malformed key is refused before the action is looked at: "dance" without a key
  // gives "Which one?" and with one "Unknown action". Reading one notification sends the same
  // empty body as readall, while clearing one names its id. Clearing a chat or a mail does no more
  // than mark it read.
  const std::vector<Case> cases = {
      {"open", "c:f1", {{"ok", true}, {"url", base + "/app#/messages/f1"}}, "", nullptr},
      {"open", "n:n1", {{"ok", true}, {"url", base + "/app#/profile/u_1"}}, "", nullptr},
      {"open", "n:n2", {{"ok", true}, {"url", base + "/app#/messages/u2"}}, "", nullptr},
      {"open", "n:n3", {{"ok", true}, {"url", base + "/app#/style"}}, "", nullptr},
      {"open", "n:n4", {{"ok", false}, {"error", "That one has no page on the website"}}, "", nullptr},
      {"open", "n:gone", {{"ok", false}, {"error", "That one has no page on the website"}}, "", nullptr},
      {"open", "m:m1", {{"ok", false}, {"error", "Read it in the game: phone > Quillet"}}, "", nullptr},
      {"read", "c:f1", {{"ok", true}, {"url", ""}}, "/api/messages/read", {{"with", "f1"}}},
      {"clear", "c:f1", {{"ok", true}, {"url", ""}}, "/api/messages/read", {{"with", "f1"}}},
      {"clear", "m:m7", {{"ok", true}, {"url", ""}}, "/api/mail/act", {{"ids", {"m7"}}, {"action", "read"}}},
      {"read", "n:n1", {{"ok", true}, {"url", ""}}, "/api/notifications", json::object()},
      {"clear", "n:n1", {{"ok", true}, {"url", ""}}, "/api/notifications", {{"action", "delete"}, {"id", "n1"}}},
      {"read", "x:n1", {{"ok", false}, {"error", "Which one?"}}, "", nullptr},
      {"read", "n:a/b", {{"ok", false}, {"error", "Which one?"}}, "", nullptr},
      {"dance", "", {{"ok", false}, {"error", "Which one?"}}, "", nullptr},
      {"dance", "n:n1", {{"ok", false}, {"error", "Unknown action"}}, "", nullptr},
  };
  for (const auto& k : cases) {
    script();
    EXPECT_EQ(act(k.action, k.key), k.reply) << k.action << " " << k.key;
    // Only POSTs are counted, because an action may first gather the lists with GETs.
    size_t posts = 0;
    for (auto& s : hub.requests())
      if (s.method == "POST") posts++;
    if (k.path.empty()) {
      EXPECT_EQ(posts, 0u) << k.action << " " << k.key;
    } else {
      EXPECT_EQ(posts, 1u) << k.action << " " << k.key;
      EXPECT_EQ(onlyBody("POST", k.path), k.body) << k.action << " " << k.key;
    }
  }
  // Four of the cases open a page: the chat, the profile, the messages and the style page. The
  // refused ones must not reach the browser.
  ASSERT_TRUE(waitOpened(env.fake, 4));
  EXPECT_EQ(env.fake.opened()[0], base + "/app#/messages/f1");

  // The Hub's own message is passed on, with its first letter made a capital.
  hub.on("POST", "/api/notifications", Reply::error(500, "the hub is tired"));
  EXPECT_EQ(act("clear", "n:n1"), json({{"ok", false}, {"error", "The hub is tired"}}));
  EXPECT_EQ(serveCall(mux, "GET", "/api/b3notifs/act").status, 403);
  EXPECT_EQ(serveCall(mux, "POST", "/api/b3notifs/act", R"({"act":"readall"})", "http://evil.example").status, 403);
  EXPECT_EQ(act("read", "n:n1\"")["error"], "Which one?");
  // A body that isn't JSON is treated like one without action and key, not as a failure of the
  // route.
  EXPECT_EQ(json::parse(serveCall(mux, "POST", "/api/b3notifs/act", "not json").body)["error"], "Which one?");
  signedOut();
  EXPECT_EQ(act("readall")["error"], "Sign in to the Ostrevane Hub first (Ostrevane Hub page)");
}

TEST_F(NotifCenter, ToastSwitch) {
  // Without a saved file the switch is off.
  EXPECT_EQ(json::parse(serveCall(mux, "GET", "/api/b3notifs/prefs").body),
            json({{"ok", true}, {"toast", false}, {"canToast", true}}));
  auto r = serveCall(mux, "POST", "/api/b3notifs/prefs", R"({"toast":true})");
  EXPECT_EQ(json::parse(r.body), json({{"ok", true}, {"toast", true}, {"canToast", true}}));
  EXPECT_EQ(readFile(shell::configDir() / "notifications.json").value_or(""), R"({"toast":true})");
  EXPECT_TRUE(shell::b3LoadPrefs());
  EXPECT_EQ(serveCall(mux, "POST", "/api/b3notifs/prefs", R"({"toast":false})", "http://evil.example").status, 403);
  // The refused request must not have touched the saved setting.
  EXPECT_TRUE(shell::b3LoadPrefs());
  serveCall(mux, "POST", "/api/b3notifs/prefs", R"({"toast":"yes"})");
  EXPECT_FALSE(shell::b3LoadPrefs()) << "not a boolean reads as off";
}

TEST_F(NotifCenter, TrayNoteAboutNewEntries) {
  b3SavePrefs(true);
  chats(json::array());
  mail(json::array());
  json list = json::array({note("n1", "like", "Ann", 10)});
  // Reads list by reference at each request, so what the test adds to it is there at the next
  // pass.
  hub.on("GET", "/api/notifications", [&](const fakehub::Seen&) { return Reply::json({{"notifications", list}}); });
  std::vector<std::pair<std::string, std::string>> shown;
  ShowNote show = [&](const std::string& t, const std::string& x) { shown.emplace_back(t, x); };
  bool game = false;
  auto running = [&] { return game; };
  ToastMemory mem;
  // The entry is counted as new though no note is shown; the return value and the notes are
  // separate things.
  EXPECT_EQ(noteToastTick(mem, running, show), 1);
  EXPECT_TRUE(shown.empty()) << "the first pass only learns what is there";

  list.push_back(note("n2", "like", "Bo", 20));
  list.push_back(note("n3", "comment", "Cy", 40));
  list.push_back(note("n4", "share", "Di", 30));
  // Newest of all but already read, so it is neither counted nor named in the note.
  list.push_back({{"id", "n5"}, {"kind", "like"}, {"name", "Ed"}, {"time", 50}, {"read", true}});
  game = true;
  EXPECT_EQ(noteToastTick(mem, running, show), 0);
  EXPECT_TRUE(shown.empty()) << "nothing while the game runs";
  game = false;
  // The pass during the game did not remember the new entries, so they are still new now: n2, n3
  // and n4. The note names the newest by time, Cy at 40, and not the last one in the list. A
  // single new entry is shown without the "1 new:" in front.
  EXPECT_EQ(noteToastTick(mem, running, show), 3);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(std::string("Ostrevane"), std::string("3 new: Cy commented on your post")));
  EXPECT_EQ(noteToastTick(mem, running, show), 0);
  EXPECT_EQ(shown.size(), 1u) << "the same entries again";

  list.push_back(note("n6", "poke", "Fay", 60));
  EXPECT_EQ(noteToastTick(mem, running, show), 1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].second, "Fay poked you");

  // Over 2000 remembered texts the set is emptied and everything unread comes again.
  for (int i = 0; i < 2000; i++) mem.seen.insert("old" + std::to_string(i));
  list.push_back(note("n7", "poke", "Gus", 70));
  // The five entries seen so far, the 2000 inserted and n7 make 2006. The set is emptied after the
  // comparison, so this pass still finds just one new entry and the next one finds all six.
  EXPECT_EQ(noteToastTick(mem, running, show), 1);
  EXPECT_TRUE(mem.seen.empty());
  EXPECT_EQ(noteToastTick(mem, running, show), 6);
  EXPECT_EQ(shown.back().second, "6 new: Gus poked you");

  // Off, then on again: the first pass after it is quiet.
  b3SavePrefs(false);
  // A pass with the switch off also makes the next one a first pass again.
  EXPECT_EQ(noteToastTick(mem, running, show), 0);
  b3SavePrefs(true);
  // With nothing remembered all six entries are new. That no note appears is then owed to the
  // first-pass rule alone, and not to entries already known.
  mem.seen.clear();
  const size_t before = shown.size();
  EXPECT_EQ(noteToastTick(mem, running, show), 6);
  EXPECT_EQ(shown.size(), before);
}
}  // namespace
}  // namespace ov::phone
