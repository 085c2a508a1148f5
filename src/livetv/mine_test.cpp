/*
 * Tests the store of the user's own lists from adding and sealing to reading back, refreshing and
 * removing. The first test sends real requests to a local fake server; the others run in MineEnv,
 * where e.get stands for the fetch, e.asked records the addresses, e.now is the clock and e.tasks
 * holds background work until runTasks. ltvMineResetForTest marks a new run, so whatever is seen
 * after it came from the saved file.
 */
#include "livetv/mine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/error.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/text.h"
#include "fake_hub.h"
#include "livetv/loader.h"
#include "platform/fake_platform.h"
#include "livetv/livetv_test_env.h"
#include "shell/shell_test_env.h"
namespace ov::livetv {
namespace {
using fakehub::Reply;

std::string slurp(const fs::path& p) {
  auto r = readRegularFile(p, size_t(64) << 20);
  return r.outcome == ReadOutcome::ok ? r.data : "<none>";
}

// Channels are numbered from 1 with fixed names and addresses, so a longer playlist contains all
// channels of a shorter one. An empty guide still writes url-tvg, but with no address in it.
std::string playlist(int n, std::string_view guide = "https://guide.test/g.xml") {
  std::string s = "#EXTM3U url-tvg=\"" + std::string(guide) + "\"\n";
  for (int i = 1; i <= n; ++i)
    s += "#EXTINF:-1 tvg-id=\"c" + std::to_string(i) + ".tv\" group-title=\"News\",Chan " + std::to_string(i) +
         "\nhttps://s.test/" + std::to_string(i) + ".m3u8\n";
  return s;
}

using MineEnv = testing::OwnListsEnv;

ltvSourceInfo addFile(std::string text, std::string name = "") {
  // The arguments after the kind are name, link, text, server, user name and password; an upload
  // uses only the name and the text.
  return ltvMineAdd("file", name, "", text, "", "", "");
}

TEST(LtvMineGet, AnswersLimitsAndTheGuard) {
  fakehub::FakeHub srv;
  shell::testing::ShellEnv env;
  const std::string to = ":127.0.0.1:" + std::to_string(srv.port());
  // The name lists.test leads to the fake server on this PC. The peer address that the guard sees
  // is replaced separately, so a row can pose as a public, local or loopback server over the same
  // connection.
  http::testing::connectTo({"lists.test:80" + to});
  std::string seenAs = "203.0.113.5";
  const int port = srv.port();
  // seenAs is held by reference, so each row below changes the answer without a new hook. Other
  // ports get an empty text.
  http::testing::seePeerAs([&seenAs, port](std::string_view, int p) { return p == port ? seenAs : std::string(); });
  srv.on("GET", "/ok", Reply::make(200, "abc", "audio/x-mpegurl"));
  srv.on("GET", "/big", Reply::make(200, "abcd", "audio/x-mpegurl"));
  srv.on("GET", "/401", Reply::make(401, "", "text/plain"));
  srv.on("GET", "/403", Reply::make(403, "", "text/plain"));
  srv.on("GET", "/500", Reply::make(500, "", "text/plain"));
  struct Case {
    std::string ip, address, want;  // want: the body, or "!" and the error
  } cases[] = {
      {"203.0.113.5", "http://lists.test/ok", "abc"},
      {"10.0.0.5", "http://lists.test/ok", "abc"},  // own lists may be on the local network
      {"203.0.113.5", "http://lists.test/big", "!that list is too big"},
      {"203.0.113.5", "http://lists.test/401", "!the server said no (check the user name and password)"},
      {"203.0.113.5", "http://lists.test/403", "!the server said no (check the user name and password)"},
      {"203.0.113.5", "http://lists.test/500", "!the server answered 500"},
      {"127.0.0.1", "http://lists.test/ok", "!the server couldn't be reached"},  // never this PC
      {"169.254.1.1", "http://lists.test/ok", "!the server couldn't be reached"},
      {"203.0.113.5", "ftp://lists.test/ok", "!that address doesn't look right"},
      {"203.0.113.5", "not an address", "!that address doesn't look right"},
  };
  for (const auto& c : cases) {
    seenAs = c.ip;
    std::string got;
    try {
      // With a limit of 3 bytes, "abc" just fits and "abcd" is one too many.
      got = ltvMineGet(c.address, 3);
    } catch (const Error& e) {
      got = std::string("!") + e.what();
    }
    EXPECT_EQ(got, c.want) << c.ip << " " << c.address;
  }
  auto seen = srv.requests("GET", "/ok");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].header("user-agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) DaderururAriz LiveTV");
  // The two requests are the rows with the public address and with 10.0.0.5. The loopback and
  // link-local rows were turned away before anything was sent.
  EXPECT_EQ(srv.count("GET", "/ok"), 2u);  // the refused peers got no request
  // The peer hook refers to a local variable of this test, so it must be gone before the test
  // returns.
  http::testing::connectTo({});
  http::testing::seePeerAs(nullptr);
}

TEST(LtvMineAdd, RefusedBeforeAnyRequest) {
  MineEnv e;
  struct Case {
    std::string kind, url, text, server, user, pass, err;
  } cases[] = {
      {"rss", "", "", "", "", "", "bad kind"},
      {"m3u", "ftp://lists.test/a.m3u", "", "", "", "", "paste a link that starts with http:// or https://"},
      {"m3u", "lists.test/a.m3u", "", "", "", "", "paste a link that starts with http:// or https://"},
      {"m3u", "https://lists.test/" + std::string(1990, 'a'), "", "", "", "",
       "that link is too long: a playlist link has 2000 characters at most, and this one has 2009"},
      {"m3u", "https://lists.test/" + std::string(2981, 'a'), "", "", "", "",
       "that link is too long: a playlist link has 2000 characters at most, and this one has 3000"},
      {"m3u", "ftp://lists.test/" + std::string(2990, 'a'), "", "", "", "", "paste a link that starts with http:// or https://"},
      {"m3u", "http://localhost:8080/a.m3u", "", "", "", "", "a link to this PC can't be used"},
      {"m3u", " http://127.0.0.1/a.m3u ", "", "", "", "", "a link to this PC can't be used"},
      {"m3u", "http://127.1/a.m3u", "", "", "", "", "a link to this PC can't be used"},
      {"m3u", "http://[::1]/a.m3u", "", "", "", "", "a link to this PC can't be used"},
      {"m3u", "http://0.0.0.0/a.m3u", "", "", "", "", "a link to this PC can't be used"},
      {"file", "", "", "", "", "", "pick an .m3u file first"},
      {"file", "", "#EXTM3U\n", "", "", "", "no channels in that list"},
      {"xtream", "", "", "", "u", "p", "type the server address"},
      {"xtream", "", "", "localhost:8080", "u", "p", "a server on this PC can't be used"},
      {"xtream", "", "", "http://127.0.0.1", "u", "p", "a server on this PC can't be used"},
      {"xtream", "", "", "tv.test", "  ", "p", "type the user name and the password"},
      {"xtream", "", "", "tv.test", "u", "", "type the user name and the password"},
      {"xtream", "", "", "tv.test", std::string(201, 'u'), "p", "type the user name and the password"},
      {"xtream", "", "", "tv.test", "u", std::string(201, 'p'), "type the user name and the password"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(testing::errText([&] { ltvMineAdd(c.kind, "", c.url, c.text, c.server, c.user, c.pass); }), c.err)
        << c.kind << " " << c.url.substr(0, 40) << c.server;
  // A refusal leaves no trace: nothing was fetched, nothing is held in memory and no file was
  // made.
  EXPECT_TRUE(e.asked.empty());
  EXPECT_EQ(ltvMineCount(), 0);
  EXPECT_FALSE(fs::exists(ltvMinePath()));
}

TEST(LtvMineAdd, NamesAndTheUploadLimit) {
  MineEnv e;
  // Exactly 8 MiB of playlist: two channels and comment lines of 1,000 bytes.
  std::string text = playlist(2);
  const size_t limit = size_t(8) << 20;
  while (text.size() + 1001 < limit) text += "#" + std::string(999, 'c') + "\n";
  // Each filler line above takes 1,001 bytes with its # and line break. This last one fills what
  // is left, less 2 for its own # and line break, to land exactly on the limit.
  text += "#" + std::string(limit - text.size() - 2, 'c') + "\n";
  ASSERT_EQ(text.size(), limit);
  // One byte over the limit is refused, and the same text without it is accepted, so the limit
  // itself is allowed.
  EXPECT_EQ(testing::errText([&] { addFile(text + "x"); }), "that file is too big (8 MB at most)");
  const ltvSourceInfo big = addFile(text);
  EXPECT_EQ(big.Name, "My file");
  EXPECT_EQ(big.Count, 2u);
  EXPECT_EQ(big.Updated, e.unix());
  EXPECT_TRUE(big.HasGuide);
  EXPECT_EQ(big.Host, "");

  // The fetched playlist has no guide, while the text passed along below names one. HasGuide being
  // false for a link shows that the fetched bytes were used and not the text.
  e.get = [](const std::string&, size_t) { return playlist(1, ""); };
  struct Case {
    std::string kind, name, url, want;
  } cases[] = {
      {"file", "  Kitchen  ", "", "Kitchen"},
      {"file", std::string(39, 'n') + "  more", "", std::string(39, 'n') + "…"},
      {"m3u", "", "https://Lists.Test:8443/a.m3u", "lists.test"},
      {"m3u", " ", "http://10.0.0.5/a.m3u", "10.0.0.5"},  // the local network is fine
  };
  for (const auto& c : cases) {
    const ltvSourceInfo i = ltvMineAdd(c.kind, c.name, c.url, playlist(1), "", "", "");
    // The long name is cut to 39 letters and an ellipsis, 40 characters in all. A blank name for a
    // link becomes its host, in lower case and without the port.
    EXPECT_EQ(i.Name, c.want) << c.url;
    if (c.kind == "m3u") {
      EXPECT_EQ(i.Host, c.want);
      EXPECT_FALSE(i.HasGuide);  // the fetched playlist names no guide
      EXPECT_EQ(e.asked.back(), trimSpace(c.url));
    }
  }
  // The big file counts too, with the four rows.
  EXPECT_EQ(ltvMineCount(), 5);
}

TEST(LtvMineAdd, XtreamLoginAnswers) {
  MineEnv e;
  const std::string cats = R"([{"category_id":"7","category_name":"Sport"}])";
  const std::string streams =
      R"([{"stream_id":11,"name":"One","category_id":"7","epg_channel_id":"one.tv"},{"stream_id":"12","name":"Two"}])";
  struct Case {
    std::string login;     // the login answer; "!" and a text: the fetch fails so
    bool catsFail = false;
    std::string want;  // "" when accepted
  } cases[] = {
      {R"({"user_info":{"auth":"1","status":"Active"}})", false, ""},
      {R"({"user_info":{"auth":1}})", true, ""},
      {R"({"user_info":{"auth":1,"status":"Expired"}})", false, "that login isn't active (Expired)"},
      {R"({"user_info":{"auth":1,"status":"Disabled by the provider"}})", false,
       "that login isn't active (Disabled by the pro…)"},
      {R"({"user_info":{"auth":0,"status":"Active"}})", false, "the server didn't accept that login"},
      {R"({"user_info":{"status":"Active"}})", false, "the server didn't accept that login"},
      {R"([1])", false, "the server didn't accept that login"},
      {"!the server said no (check the user name and password)", false,
       "the server said no (check the user name and password)"},
      {"!the server answered 500", false, "the server answered 500"},
  };
  for (const auto& c : cases) {
    // Earlier rows must not count towards the three requests expected of an accepted login.
    e.asked.clear();
    // The login answer, the categories and the streams are told apart by their action, and each
    // has its own size limit: 1, 4 and 32 MiB. The login request has no action, so it is what
    // remains after the two tests.
    e.get = [&](const std::string& a, size_t limit) -> std::string {
      if (a.find("action=get_live_categories") != std::string::npos) {
        EXPECT_EQ(limit, size_t(4) << 20);
        // A failed category request doesn't stop the list from being added; its channels just have
        // no group.
        if (c.catsFail) throw Error("the server answered 404");
        return cats;
      }
      if (a.find("action=get_live_streams") != std::string::npos) {
        EXPECT_EQ(limit, size_t(32) << 20);
        return streams;
      }
      EXPECT_EQ(limit, size_t(1) << 20);
      if (c.login[0] == '!') throw Error(c.login.substr(1));
      return c.login;
    };
    std::string err;
    ltvSourceInfo info;
    try {
      // The server and the user name are trimmed, but the password keeps its spaces, since they
      // may belong to it.
      info = ltvMineAdd("xtream", "", "", "", " TV.test:8080/ ", "  me ", " secret ");
    } catch (const Error& x) {
      err = x.what();
    }
    // A login needs auth to be 1, as a number or as text, and a missing auth is a refusal. A long
    // status is cut to 19 characters and an ellipsis, and the text of a failed login request
    // reaches the user unchanged.
    EXPECT_EQ(err, c.want) << c.login;
    if (!c.want.empty()) continue;
    EXPECT_EQ(e.asked.size(), 3u);
    // The password's two spaces show up as the plus signs around secret.
    EXPECT_EQ(e.asked[0], "http://TV.test:8080/player_api.php?password=+secret+&username=me");
    EXPECT_EQ(info.Name, "tv.test");
    EXPECT_EQ(info.Host, "tv.test");
    EXPECT_TRUE(info.HasGuide);
    auto src = ltvMineSource(info.ID);
    ASSERT_TRUE(src && src->X);
    EXPECT_EQ(src->X->Server, "http://TV.test:8080");
    EXPECT_EQ(src->X->User, "me");
    EXPECT_EQ(src->X->Pass, " secret ");
    ASSERT_EQ(src->Channels.size(), 2u);
    EXPECT_EQ(src->Channels[0]->Group, c.catsFail ? "" : "Sport");
    // An id sent as the text "12" ends up as a number.
    EXPECT_EQ(src->Channels[1]->XID, 12);
  }
}

TEST(LtvMineStore, EightListsSealedSavedAndReadBack) {
  MineEnv e;
  const std::string text = playlist(2);
  std::vector<ltvSourceInfo> added;
  for (int i = 0; i < 8; ++i) added.push_back(addFile(text, "List " + std::to_string(i)));
  EXPECT_NE(added[0].ID, added[1].ID);  // two lists in the same second
  // An ID has the same 13 characters as the made-up "s000000000000" that stands for an unknown
  // list further down.
  for (const auto& a : added) EXPECT_EQ(a.ID.size(), 13u) << a.ID;
  const auto chans = ltvMineChannels();
  ASSERT_EQ(chans.size(), 16u);
  // Both are Chan 1 with the same address. The list's ID is part of the hashed text, which keeps
  // their keys apart.
  EXPECT_NE(chans[0]->Key, chans[2]->Key);  // the same address in two lists
  EXPECT_EQ(chans[2]->Source, added[1].ID);
  EXPECT_EQ(ltvChan(chans[15]->Key), chans[15]);  // the channel index holds own channels

  const fs::path path = ltvMinePath();
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string sealed = slurp(path);
  // An address from the playlists can't be found in the file's bytes, and the next line shows that
  // another context doesn't open them.
  EXPECT_EQ(sealed.find("s.test"), std::string::npos);
  EXPECT_THROW(platform::unprotectFor("another context", sealed), Error);

  // The ninth list is read, then refused; nothing stored changes.
  e.get = [](const std::string&, size_t) { return playlist(1); };
  EXPECT_EQ(testing::errText([] { ltvMineAdd("m3u", "", "https://lists.test/9.m3u", "", "", "", ""); }),
            "8 lists at most: remove one first");
  // The limit is applied after the fetch, so one request is made even though the list is refused.
  EXPECT_EQ(e.asked.size(), 1u);
  EXPECT_EQ(slurp(path), sealed);
  EXPECT_EQ(ltvMineCount(), 8);

  // A new run reads the same lists back.
  ltvMineResetForTest();
  const auto [lists, note] = ltvMineList();
  EXPECT_EQ(note, "");
  ASSERT_EQ(lists.size(), 8u);
  EXPECT_EQ(lists[3].ID, added[3].ID);
  EXPECT_EQ(lists[3].Name, "List 3");
  EXPECT_EQ(ltvMineName(added[7].ID), "List 7");
  // An unknown ID gets a general name rather than an error.
  EXPECT_EQ(ltvMineName("s000000000000"), "My channels");
  const auto again = ltvMineChannels();
  // Two channels for each of the eight lists. The second one is checked field by field, and its
  // key must be the same as before the restart because it is derived from the list's ID and the
  // address.
  ASSERT_EQ(again.size(), 16u);
  const ltvChannel& c = *again[1];
  EXPECT_EQ(c.Key, chans[1]->Key);
  EXPECT_EQ(c.Name, "Chan 2");
  EXPECT_EQ(c.Group, "News");
  EXPECT_EQ(c.EPGID, "c2.tv");
  EXPECT_TRUE(c.Mine);
  ASSERT_EQ(c.Streams.size(), 1u);
  EXPECT_EQ(c.Streams[0].URL, "https://s.test/2.m3u8");
  EXPECT_EQ(ltvMineSource(added[0].ID)->GuideURL, "https://guide.test/g.xml");

  ltvMineRemove(added[0].ID);
  EXPECT_EQ(testing::errText([&] { ltvMineRemove(added[0].ID); }), "that list is already gone");
  // Removing a list takes its channels out of the index at once, and the count after the reset
  // shows that the removal was saved too.
  EXPECT_EQ(ltvChan(chans[0]->Key), nullptr);
  ltvMineResetForTest();
  EXPECT_EQ(ltvMineCount(), 7);
}

TEST(LtvMineStore, AFileThatDoesNotOpenIsKeptAside) {
  MineEnv e;
  const fs::path path = ltvMinePath();
  fs::create_directories(path.parent_path());
  // The content would be valid, so it is the context alone that keeps the store from opening it.
  const std::string foreign = platform::protectFor("sealed on another account, another PC", "{\"sources\":[]}");
  writeFileAtomic(path, foreign);
  auto [lists, note] = ltvMineList();
  EXPECT_TRUE(lists.empty());
  EXPECT_EQ(note, "My channels couldn't be opened on this Windows account.");
  EXPECT_EQ(ltvMineChannels().size(), 0u);

  // The first save after a failed opening moves the unreadable file to the .old name instead of
  // overwriting it. The note goes away with that save.
  addFile(playlist(1));
  EXPECT_EQ(ltvMineList().second, "");
  fs::path old = path;
  old += ".old";
  EXPECT_EQ(slurp(old), foreign);
  ltvMineResetForTest();
  EXPECT_EQ(ltvMineCount(), 1);

  // Opened but not the store's form: empty, no note, and kept aside as well.
  writeFileAtomic(path, platform::protectFor("DaderururAriz Live TV: the user's own lists", "[1,2]"));
  ltvMineResetForTest();
  EXPECT_EQ(ltvMineList().second, "");
  EXPECT_EQ(ltvMineCount(), 0);
  addFile(playlist(1));
  // The .old name holds one file, so the newer one has taken the place of the first.
  EXPECT_NE(slurp(old), foreign);
}

// A seal that fails: the list stays for this run, nothing is written.
struct NoSeal : platform::FakeBackend {
  using FakeBackend::FakeBackend;
  std::string protect(std::string_view) override { throw Error("no key"); }
};

TEST(LtvMineStore, ASealFailureWritesNothing) {
  MineEnv e;
  NoSeal fake{e.env.dir.path() / "home"};
  platform::ScopedBackend use{fake};
  // The cause, "no key", is replaced by a text for the user. The error is thrown although the list
  // has been taken into memory, as the counts below show.
  EXPECT_EQ(testing::errText([] { addFile(playlist(2)); }), "Windows couldn't lock My channels, so they weren't saved");
  EXPECT_FALSE(fs::exists(ltvMinePath()));
  EXPECT_EQ(ltvMineCount(), 1);
  EXPECT_EQ(ltvMineChannels().size(), 2u);
}

TEST(LtvMineRefresh, ByHandAndOnceADay) {
  MineEnv e;
  e.get = [](const std::string&, size_t) { return playlist(2); };
  const std::string id = ltvMineAdd("m3u", "", "https://lists.test/a.m3u", "", "", "", "").ID;
  const std::string file = addFile(playlist(1)).ID;
  const auto t0 = e.now;
  // Takes a new snapshot by ID on each call, and gives an empty one when the list is gone.
  auto info = [&](const std::string& want) {
    for (const auto& i : ltvMineList().first)
      if (i.ID == want) return i;
    return ltvSourceInfo{};
  };

  e.now = t0 + std::chrono::hours(1);
  e.get = nullptr;  // the server is down
  // The error is thrown to the caller and also kept with the list. Updated moves even on a
  // failure, and the daily refresh counts from it.
  EXPECT_EQ(testing::errText([&] { ltvMineRefreshOne(id); }), "the server couldn't be reached");
  EXPECT_EQ(info(id).Count, 2u);  // the old channels stay
  EXPECT_EQ(info(id).Err, "the server couldn't be reached");
  EXPECT_EQ(info(id).Updated, e.unix());

  // No address was kept for an upload, so it has nothing to read again; its channel stays.
  EXPECT_EQ(testing::errText([&] { ltvMineRefreshOne(file); }), "an uploaded file can't be read again: upload it again");
  EXPECT_EQ(info(file).Count, 1u);
  EXPECT_EQ(testing::errText([] { ltvMineRefreshOne("s000000000000"); }), "that list is gone");

  // Due a day after the failed read, not a day after the last good one; files never.
  e.now = t0 + std::chrono::hours(25);
  // The failed read was at one hour, so at 25 hours exactly one day has passed and nothing is due
  // yet. One second later it is.
  ltvMineEnsure();
  EXPECT_TRUE(e.tasks.empty());
  e.now = t0 + std::chrono::hours(25) + std::chrono::seconds(1);
  ltvMineEnsure();
  ltvMineEnsure();  // while it runs, no second task for the list
  ASSERT_EQ(e.tasks.size(), 1u);
  e.get = [](const std::string&, size_t) { return playlist(3, "https://guide.test/new.xml"); };
  e.runTasks();
  EXPECT_EQ(info(id).Count, 3u);
  EXPECT_EQ(info(id).Err, "");
  EXPECT_EQ(ltvMineSource(id)->GuideURL, "https://guide.test/new.xml");
  // Three channels from the refreshed link and one from the upload.
  EXPECT_EQ(ltvMineChannels().size(), 4u);
  ltvMineEnsure();
  EXPECT_TRUE(e.tasks.empty());

  // A refresh that ends after its list was removed stores nothing.
  e.get = [&](const std::string&, size_t) {
    ltvMineRemove(id);
    return playlist(5);
  };
  ltvMineRefreshOne(id);
  EXPECT_FALSE(ltvMineSource(id));
  ltvMineResetForTest();
  // Only the upload's channel comes back from the file, so the late answer wasn't saved either.
  EXPECT_EQ(ltvMineChannels().size(), 1u);
}

}  // namespace
}  // namespace ov::livetv
