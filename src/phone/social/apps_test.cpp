/*
 * Runs the phone's social requests against a scripted Hub and checks the error, the reply fields
 * and the XML document that come back. A test sets a route's answer with hub.on, sends a request
 * kind with ask, then looks at the player's folder or at the requests the Hub recorded. A later
 * hub.on for the same route takes over from the earlier one, so the order of hub.on and ask within
 * a test matters. Wrapping the fields in asGuest sends the same kind as a guest, whose documents
 * land in guestDir. The photo address table needs no Hub, and the last test uses a second thread
 * to look at locks while a request is waiting.
 */
#include "phone/social/pet_pages.h"
#include <set>
#include <thread>
#include "hub/identity.h"
#include "phone/social/social_test_util.h"
namespace ov::phone::testing {
namespace {
using social::petPhotoAddress;

// GoogleTest builds a new fixture for each test, so Hub answers set in one test do not reach the
// next. The HubID set here matches the default owner in pets(), which is why a plain pets(n) reads
// as the player's own page.
struct AppsTest : SocialTest {
  void SetUp() override {
    SocialTest::SetUp();
    c.HubID = "me1";
  }
  // Replaces the whole feature list the Hub announces; a flag left out of f is absent, not false.
  void features(json f) { hub.on("GET", "/api/info", Reply::json({{"features", std::move(f)}})); }
  // Builds a valid page that cases then damage in one place. Ids count up from p0, so pets(2)
  // holds p0 and p1, and mine is true just for owner me1. Starting from json::array() keeps
  // pets(0) an empty list; a default json would be null.
  static json pets(int n, const std::string& owner = "me1") {
    json list = json::array();
    for (int i = 0; i < n; ++i) list.push_back({{"id", "p" + std::to_string(i)}, {"name", "Rex"}, {"kind", "dog"}});
    return {{"ok", true}, {"owner", owner}, {"rev", 3}, {"mine", owner == "me1"}, {"pets", list}};
  }
};

// Six pets is the largest page accepted: 0 and 6 pass below, 7 is refused here, and the refusal
// must leave no pets.xml.
TEST_F(AppsTest, PetReadsAreChecked) {
  hub.on("GET", "/api/pets", Reply::json(pets(7)));
  EXPECT_EQ(ask("petPagesGet").error, "the Hub did not confirm this pet page");
  EXPECT_FALSE(fs::exists(hostDir() / "pets.xml"));
  // Two kinds of refusal are told apart. A reply that does not fit the question is "not
  // confirmed": another owner, two pets when p0 alone was asked for, p0 when p9 was asked for,
  // mine false on the player's own page, or no rev. A reply that fits but holds a bad row, such as
  // a repeated id or an empty kind, is an "invalid pet page".
  struct Case {
    json reply;
    std::vector<bridge::Field> f;
    const char* error;
  } cases[] = {
      {pets(0), {}, ""},
      {pets(6), {}, ""},
      {pets(1, "other"), {}, "the Hub did not confirm this pet page"},  // not the owner asked for
      {pets(2), {{"id", "p0"}}, "the Hub did not confirm this pet page"},
      {pets(1), {{"id", "p9"}}, "the Hub did not confirm this pet page"},
      {[] { auto p = pets(1); p["mine"] = false; return p; }(), {}, "the Hub did not confirm this pet page"},
      {[] { auto p = pets(1); p.erase("rev"); return p; }(), {}, "the Hub did not confirm this pet page"},
      {[] { auto p = pets(2); p["pets"][1]["id"] = "p0"; return p; }(), {}, "invalid pet page"},
      {[] { auto p = pets(1); p["pets"][0]["kind"] = ""; return p; }(), {}, "invalid pet page"},
  };
  for (auto& k : cases) {
    hub.on("GET", "/api/pets", Reply::json(k.reply));
    EXPECT_EQ(ask("petPagesGet", k.f).error, k.error) << k.reply.dump();
  }
  // Clearing drops the recorded requests as well as the answers, so index 0 below is the request
  // made here, and the route has to be set again first.
  hub.clear();
  hub.on("GET", "/api/pets", Reply::json(pets(1, "ann")));
  ASSERT_EQ(ask("petPagesGet", {{"owner", "ann"}, {"id", "p0"}}).error, "");
  // The query has a fixed order, id before owner, although the fields were given the other way
  // round.
  EXPECT_EQ(hub.requests("GET", "/api/pets")[0].target, "/api/pets?id=p0&owner=ann");
}

// A nonce that breaks the rule does not fail the request: the document is still written, just
// without the attribute. 48 letters are echoed and 49 are not; the hyphen in "a-b" and the empty
// text also keep it out.
TEST_F(AppsTest, NonceRule) {
  hub.on("GET", "/api/pets", Reply::json(pets(0)));
  const std::string n48(48, 'a'), n49(49, 'a');
  struct Case {
    std::string nonce;
    bool echoed;
  } cases[] = {{n48, true}, {"Ab09", true}, {n49, false}, {"a-b", false}, {"", false}};
  for (auto& k : cases) {
    ASSERT_EQ(ask("petPagesGet", {{"nonce", k.nonce}}).error, "");
    const std::string doc = readDoc(hostDir() / "pets.xml");
    EXPECT_EQ(doc.find("nonce=") != std::string::npos, k.echoed) << k.nonce;
    // Checks the exact value too, as the search above would also pass for a shortened or altered
    // nonce.
    if (k.echoed) EXPECT_NE(doc.find("nonce=\"" + k.nonce + "\""), std::string::npos);
  }
}

// An accepted address is rebuilt, not passed through: the second row comes in as size, v, owner,
// id and comes out as id, owner, v with size dropped. Refused are a host in front, another path,
// an id other than the pet's, a fragment, and a v that is too short or in capitals.
TEST(PetPhotoAddress, Table) {
  const std::string v = "0123456789abcdef";
  struct Case {
    std::string image;
    const char* want;  // nullptr: refused
  } cases[] = {
      {"/api/pets/photo?id=p1&owner=me1&v=" + v, "/api/pets/photo?id=p1&owner=me1&v=0123456789abcdef"},
      {"/api/pets/photo?size=big&v=" + v + "&owner=me1&id=p1", "/api/pets/photo?id=p1&owner=me1&v=0123456789abcdef"},
      {"https://evil.example/api/pets/photo?id=p1&owner=me1&v=" + v, nullptr},
      {"//evil.example/api/pets/photo?id=p1&owner=me1&v=" + v, nullptr},
      {"/api/pets/other?id=p1&owner=me1&v=" + v, nullptr},
      {"/api/pets/photo?id=p2&owner=me1&v=" + v, nullptr},
      {"/api/pets/photo?id=p1&owner=me1&v=0123", nullptr},
      {"/api/pets/photo?id=p1&owner=me1&v=" + v + "#x", nullptr},
      {"/api/pets/photo?id=p1&owner=me1&v=0123456789ABCDEF", nullptr},
  };
  for (auto& k : cases) {
    auto got = petPhotoAddress(k.image, "p1", "me1");
    // value_or turns a refusal into "(none)", so a row that should have been accepted fails with a
    // readable message and an empty optional is not read.
    if (k.want) EXPECT_EQ(got.value_or("(none)"), k.want) << k.image;
    else EXPECT_FALSE(got) << k.image;
  }
}

TEST_F(AppsTest, PetPhotosOnlyFromTheHubsOwnAddress) {
  const std::string v = "0123456789abcdef";
  json r = pets(2);
  r["pets"][0]["image"] = "/api/pets/photo?id=p0&owner=me1&v=" + v;
  // Even the Hub's own full URL is not taken for p1; the image has to be a bare path. The pet
  // itself stays in the document, without a file.
  r["pets"][1]["image"] = hub.url() + "/api/pets/photo?id=p1&owner=me1&v=" + v;
  hub.on("GET", "/api/pets", Reply::json(r));
  hub.on("GET", "/api/pets/photo", Reply::make(200, flatPicture(40, 30, "JPEG"), "image/jpeg"));
  ASSERT_EQ(ask("petPagesGet").error, "");
  std::string doc = readDoc(hostDir() / "pets.xml");
  // Each pet's opening tag is cut out up to its line end, so that p0's file attribute cannot be
  // mistaken for one on p1. This relies on the writer putting each pet on its own line; if a pet
  // is missing, substr throws and the test fails.
  const size_t p0 = doc.find("<pet id=\"p0\""), p1 = doc.find("<pet id=\"p1\"");
  const std::string l0 = doc.substr(p0, doc.find('\n', p0) - p0), l1 = doc.substr(p1, doc.find('\n', p1) - p1);
  EXPECT_NE(l0.find("file=\"pets/"), std::string::npos) << doc;
  EXPECT_EQ(l1.find("file="), std::string::npos) << doc;
  auto seen = hub.requests("GET", "/api/pets/photo");
  // One download for two pets shows that p1's address was dropped before any request, not fetched
  // and then thrown away.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/pets/photo?id=p0&owner=me1&v=" + v);
  // The photo route is asked with the host's token, which is one reason the address must not lead
  // to another server.
  EXPECT_EQ(seen[0].header("authorization"), "Bearer host-token");
  ASSERT_EQ(ask("petPagesGet").error, "");
  EXPECT_EQ(hub.count("GET", "/api/pets/photo"), 1u);  // from the cache
  // A guest gets no photos and makes no download.
  json ann = pets(1, "ann");
  // The address is valid for owner ann, so the missing file below comes from the request being a
  // guest's and not from a refused address.
  ann["pets"][0]["image"] = "/api/pets/photo?id=p0&owner=ann&v=" + v;
  hub.on("GET", "/api/pets", Reply::json(ann));
  ASSERT_EQ(ask("petPagesGet", asGuest({{"owner", "ann"}})).error, "");
  EXPECT_EQ(readDoc(guestDir() / "pets.xml").find("file="), std::string::npos);
}

TEST_F(AppsTest, PetChanges) {
  features({{"petPages", true}});
  // Sets the Hub's next confirmation. The opKey stays "k1", the one the requests below send, so a
  // case varies just the rev, id or action.
  auto confirm = [&](int64_t rev, const std::string& id = "p1", const std::string& action = "edit") {
    hub.on("POST", "/api/pets", Reply::json({{"ok", true}, {"action", action}, {"id", id}, {"opKey", "k1"}, {"rev", rev}}));
  };
  const std::vector<bridge::Field> base{{"action", "edit"}, {"id", "p1"}, {"opKey", "k1"}, {"name", "Rex"}};
  // Appends to a copy, leaving base unchanged for the next case.
  auto with = [&](std::vector<bridge::Field> more) {
    auto f = base;
    f.insert(f.end(), more.begin(), more.end());
    return f;
  };
  EXPECT_EQ(ask("petPage", with({{"rev", "-1"}})).error, "refresh this profile");
  EXPECT_EQ(ask("petPage", with({{"rev", "x"}})).error, "refresh this profile");
  // The confirmed rev has to move past the one sent: rev 4 answered with 4 is refused, while 5 is
  // accepted and handed on in the reply.
  confirm(4);
  EXPECT_EQ(ask("petPage", with({{"rev", "4"}})).error, "the Hub did not confirm the pet page");
  confirm(5);
  auto o = ask("petPage", with({{"rev", "4"}}));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"ok", "id", "action", "opKey", "rev"}));
  EXPECT_EQ(o.field("rev"), "5");
  // Comparing the whole map proves that no extra form field is sent, whatever order the parts come
  // in.
  std::map<std::string, std::string> texts;
  const auto sent = hub.requests("POST", "/api/pets");
  for (auto& p : sent.back().parts) texts[p.name] = p.content;
  EXPECT_EQ(texts, (std::map<std::string, std::string>{
                       {"action", "edit"}, {"id", "p1"}, {"opKey", "k1"}, {"name", "Rex"}, {"rev", "4"}}));
  // A create has no id to send, so the Hub's new id is accepted; an edit names its pet up front.
  confirm(5, "new9", "create");
  EXPECT_EQ(ask("petPage", {{"action", "create"}, {"opKey", "k1"}, {"rev", "4"}}).error, "");

  // Photos: exactly 8 MiB passes, one byte more does not; a guest sends none.
  confirm(5);
  // 8388608 is 8 * 1024 * 1024, so the limit itself is allowed and the first refused size is one
  // byte above it.
  EXPECT_EQ(ask("petPage", with({{"rev", "4"}, {"file", gameFile("big.png", 8388608)}})).error, "");
  EXPECT_EQ(ask("petPage", with({{"rev", "4"}, {"file", gameFile("big.png", 8388609)}})).error,
            "choose a photo up to 8 MB");
  EXPECT_EQ(ask("petPage", asGuest(with({{"rev", "4"}, {"file", "big.png"}}))).error,
            "pictures only work for the player running Ostrevane Vorn");
  // The flag is looked at again after earlier successes, so a Hub that turns the feature off is
  // noticed and an otherwise good edit is refused.
  features({{"petPages", false}});
  EXPECT_EQ(ask("petPage", with({{"rev", "4"}})).error, "this Hub does not support pet pages");
}

TEST_F(AppsTest, PhotoTags) {
  features({{"photoTags", true}});
  hub.on("POST", "/api/posts/photo-tags", Reply::json({{"ok", true}, {"id", "t1"}, {"rev", 8}}));
  // The defaults form a valid tag, so a call changes just the value it tests; y stays at 0.5
  // throughout.
  auto add = [&](const char* x, const char* index = "0", const char* rev = "2") {
    return ask("photoTag", {{"action", "add"}, {"id", "post1"}, {"x", x}, {"y", "0.5"}, {"photoIndex", index},
                            {"rev", rev}, {"opKey", "k"}});
  };
  // Both edges of the photo count as points on it: 0 and 1 pass, while 1.0001 and -0.1 are refused
  // below. NaN, inf and an empty text parse oddly or not at all and get the same error, as do a
  // negative index and a negative rev.
  EXPECT_EQ(add("0").error, "");
  auto o = add("1");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.field("rev"), "8");
  for (const char* bad : {"1.0001", "NaN", "-0.1", "inf", ""}) EXPECT_EQ(add(bad).error, "choose a point on the photo") << bad;
  EXPECT_EQ(add("0.5", "-1").error, "choose a point on the photo");
  EXPECT_EQ(add("0.5", "0", "-1").error, "choose a point on the photo");
  // Looks at the body of the first add. The text fields x, y, photoIndex and rev go out as JSON
  // numbers, and friend and photoId, which were not given, go out as empty strings.
  EXPECT_EQ(hub.requests("POST", "/api/posts/photo-tags")[0].json,
            json({{"action", "add"}, {"id", "post1"}, {"opKey", "k"}, {"friend", ""}, {"photoId", ""},
                  {"photoIndex", 0}, {"x", 0.0}, {"y", 0.5}, {"rev", 2}}));
  hub.clear();
  features({{"photoTags", true}});
  // A removal is confirmed without a rev, unlike the add above. Its body is also smaller: opKey
  // and rev are given to ask but not passed on. The same answer then fails for tag t2, because the
  // id in it is t1.
  hub.on("POST", "/api/posts/photo-tags", Reply::json({{"ok", true}, {"id", "t1"}}));
  ASSERT_EQ(ask("photoTag", {{"action", "remove"}, {"id", "post1"}, {"tagId", "t1"}, {"opKey", "k"}, {"rev", "3"}}).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/posts/photo-tags"), json({{"action", "remove"}, {"id", "post1"}, {"tagId", "t1"}}));
  EXPECT_EQ(ask("photoTag", {{"action", "remove"}, {"tagId", "t2"}}).error, "the Hub did not confirm the photo tag");
  EXPECT_EQ(ask("photoTag", {{"action", "move"}}).error, "unknown photo tag action");

  EXPECT_EQ(ask("photoTagGet").error, "choose a post");
  hub.on("GET", "/api/posts/photo-tags", Reply::json({{"id", "post1"}}));
  EXPECT_EQ(ask("photoTagGet", {{"id", "post1"}}).error, "the Hub did not confirm the photo tags");
  servePicture("00000000000000d1");
  // The second photo's id is not a picture id. It must still appear in the document as plain text,
  // with size 0 by 0 and no file, and must not become part of a path. The tag has no y, which is
  // written as 0.
  hub.on("GET", "/api/posts/photo-tags",
         Reply::json({{"id", "post1"}, {"rev", 4}, {"canTag", true},
                      {"photos", {{{"photoIndex", 0}, {"photoId", "00000000000000d1"}, {"w", 2}, {"h", 2}},
                                  {{"photoIndex", 1}, {"photoId", "../x"}}}},
                      {"photoTags", {{{"id", "t1"}, {"x", 0.25}, {"canRemove", true}}}}}));
  ASSERT_EQ(ask("photoTagGet", {{"id", "post1"}}).error, "");
  const std::string doc = readDoc(hostDir() / "photoTags.xml");
  EXPECT_NE(doc.find("<photoTags id=\"post1\" rev=\"4\" canTag=\"true\">"), std::string::npos) << doc;
  EXPECT_NE(doc.find("photoId=\"00000000000000d1\" w=\"2\" h=\"2\" file=\"crof/00000000000000d1_2x2.png\""), std::string::npos) << doc;
  EXPECT_NE(doc.find("photoId=\"../x\" w=\"0\" h=\"0\">"), std::string::npos) << doc;
  EXPECT_NE(doc.find("x=\"0.25\" y=\"0\" canRemove=\"true\""), std::string::npos) << doc;
}

// Reach may not exceed views, and the capped flag must agree with the numbers: it is accepted with
// reach 256 and 300 views, but refused with 256 views, where nothing was cut off, and with reach
// 255, which is below the cap.
TEST_F(AppsTest, PostInsights) {
  // With shares false the key is left out altogether, which tests a missing count and not a count
  // of zero.
  auto answer = [](int views, int reach, bool capped, bool shares = true) {
    json r{{"ok", true}, {"id", "p1"}, {"views", views}, {"reach", reach}, {"likes", 1}, {"comments", 2}, {"reachCapped", capped}};
    if (shares) r["shares"] = 3;
    return r;
  };
  // Bad counts and bad confirmations have separate errors. 9007199254740992 is 2^53, the first
  // whole number past the range in which a double can tell all neighbours apart; it is refused
  // like -1 or a missing shares.
  struct Case {
    json reply;
    const char* error;
  } cases[] = {
      {answer(300, 256, true), ""},
      {answer(256, 256, false), ""},
      {answer(256, 256, true), "invalid post reach"},
      {answer(10, 11, false), "invalid post reach"},
      {answer(300, 255, true), "invalid post reach"},
      {answer(10, 5, false, false), "invalid post insights counts"},
      {[&] { auto r = answer(10, 5, false); r["likes"] = 9007199254740992LL; return r; }(), "invalid post insights counts"},
      {[&] { auto r = answer(10, 5, false); r["likes"] = -1; return r; }(), "invalid post insights counts"},
      {[&] { auto r = answer(10, 5, false); r.erase("reachCapped"); return r; }(), "the Hub did not confirm post insights"},
      {[&] { auto r = answer(10, 5, false); r["id"] = "p2"; return r; }(), "the Hub did not confirm post insights"},
  };
  for (auto& k : cases) {
    hub.on("GET", "/api/posts/insights", Reply::json(k.reply));
    auto o = ask("postInsights", {{"id", "p1"}});
    EXPECT_EQ(o.error, k.error) << k.reply.dump();
    // An empty error text marks an accepted case, so its first character is the terminating zero.
    // A refused case must leave the reply without fields, not half filled.
    if (!*k.error)
      EXPECT_EQ(o.names(), (std::vector<std::string>{"ok", "id", "reachCapped", "views", "reach", "likes", "comments", "shares"}));
    else
      EXPECT_TRUE(o.names().empty());
  }
  // The lengths are tested on both sides: an id of 97 or an exposureId of 63 characters is refused
  // before the Hub is called, which the count of 0 proves, while 96 and 62 go through.
  hub.clear();
  EXPECT_EQ(ask("postInsights", {{"id", std::string(97, 'a')}}).error, "choose a post");
  EXPECT_EQ(ask("postView", {{"id", "p1"}, {"exposureId", std::string(63, 'e')}}).error, "invalid post view");
  EXPECT_EQ(hubCalls(), 0u);
  hub.on("POST", "/api/posts/view", Reply::json({{"ok", true}, {"id", std::string(96, 'a')}, {"exposureId", std::string(62, 'e')}}));
  EXPECT_EQ(ask("postView", {{"id", std::string(96, 'a')}, {"exposureId", std::string(62, 'e')}}).error, "");
  EXPECT_EQ(ask("postView", {{"id", std::string(96, 'a')}, {"exposureId", "x"}}).error, "the Hub did not confirm this view");
}

TEST_F(AppsTest, SavedFolderPages) {
  // Builds a page whose sums agree: the first post is in folder f1, which counts 1, and the rest
  // are unfiled, so total 5 gives unfiled 4. A next of -1 means there is no further page.
  auto page = [](int offset, int next, int posts, int total) {
    json list = json::array();
    for (int i = 0; i < posts; ++i) list.push_back({{"id", "s" + std::to_string(i)}, {"savedFolderId", i == 0 ? "f1" : ""}});
    return json{{"ok", true}, {"owner", "me1"}, {"folder", "all"}, {"offset", offset}, {"next", next}, {"rev", 7},
                {"total", total}, {"unfiled", total - 1}, {"folders", {{{"id", "f1"}, {"name", "Cows"}, {"count", 1}}}},
                {"posts", list}};
  };
  // A next offset must move forward and be covered by the posts sent: from 0, next 30 needs 30
  // posts, so 29 are incomplete, and next 0 or 300 is refused. From 270, next 299 with 30 posts is
  // fine. Rev is compared as text, so "07" does not match the Hub's 7. The lambdas break one thing
  // each: a folder count, the totals, an unknown folder, a repeated post id.
  struct Case {
    std::vector<bridge::Field> f;
    json reply;
    const char* error;
  } cases[] = {
      {{{"offset", "300"}}, page(300, -1, 0, 300), ""},
      {{{"offset", "301"}}, page(0, -1, 0, 1), "invalid saved page"},
      {{{"offset", "-1"}}, page(0, -1, 0, 1), "invalid saved page"},
      {{}, page(0, -1, 7, 7), ""},
      {{}, page(0, 30, 29, 100), "incomplete saved page"},
      {{}, page(0, 30, 30, 100), ""},
      {{{"offset", "270"}}, page(270, 299, 30, 300), ""},
      {{}, page(0, 300, 30, 100), "the Hub did not confirm this saved page"},
      {{}, page(0, 0, 30, 100), "the Hub did not confirm this saved page"},
      {{{"rev", "07"}}, page(0, -1, 1, 1), "saved posts changed; refresh"},
      {{{"rev", "7"}}, page(0, -1, 1, 1), ""},
      {{}, [&] { auto p = page(0, -1, 1, 5); p["folders"][0]["count"] = 301; return p; }(), "invalid saved folder"},
      {{}, [&] { auto p = page(0, -1, 1, 5); p["unfiled"] = 1; return p; }(), "invalid saved folder totals"},
      {{}, [&] { auto p = page(0, -1, 2, 5); p["posts"][1]["savedFolderId"] = "f9"; return p; }(), "invalid saved post row"},
      {{}, [&] { auto p = page(0, -1, 2, 5); p["posts"][1]["id"] = "s0"; return p; }(), "invalid saved post row"},
  };
  for (auto& k : cases) {
    hub.on("GET", "/api/saved/folders", Reply::json(k.reply));
    // Without this, a document from an earlier accepted case would still be there and hide whether
    // a refused one wrote anything.
    fs::remove(hostDir() / "savedFolders.xml");
    EXPECT_EQ(ask("savedFolderGet", k.f).error, k.error) << k.reply.dump();
    EXPECT_EQ(fs::exists(hostDir() / "savedFolders.xml"), !*k.error);
  }
  std::set<std::string> targets;
  for (auto& r : hub.requests("GET", "/api/saved/folders")) targets.insert(r.target);
  EXPECT_TRUE(targets.count("/api/saved/folders?folder=all&offset=0&rev=07"));  // sent as received
  // Without a rev field the query has no rev at all, not an empty one.
  EXPECT_TRUE(targets.count("/api/saved/folders?folder=all&offset=270"));
}

TEST_F(AppsTest, SavedFolderChanges) {
  hub.on("POST", "/api/saved/folders",
         Reply::json({{"ok", true}, {"action", "move"}, {"id", "f1"}, {"post", "s1"}, {"opKey", "k"}, {"rev", 8}}));
  EXPECT_EQ(ask("savedFolder", {{"rev", "-1"}}).error, "refresh saved folders");
  auto o = ask("savedFolder", {{"rev", "7"}, {"action", "move"}, {"id", "f1"}, {"post", "s1"}, {"opKey", "k"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"ok", "action", "id", "post", "opKey", "rev"}));
  // The rev arrives as text and leaves as a number, and the missing name is sent as an empty
  // string.
  EXPECT_EQ(onlyBody("POST", "/api/saved/folders"),
            json({{"rev", 7}, {"action", "move"}, {"id", "f1"}, {"name", ""}, {"post", "s1"}, {"opKey", "k"}}));
  // The Hub still answers for post s1, so asking about s2 shows that the echoed post is compared
  // too, not just ok and the action.
  EXPECT_EQ(ask("savedFolder", {{"rev", "7"}, {"action", "move"}, {"id", "f1"}, {"post", "s2"}, {"opKey", "k"}}).error,
            "the Hub did not confirm the saved folder update");
}

TEST_F(AppsTest, Highlights) {
  // A reply without the highlights key means the Hub lacks the feature, even though eligible is
  // there; an empty list, as in the next answer, means there are none yet.
  hub.on("GET", "/api/highlights", Reply::json({{"eligible", {{{"id", "st1"}}}}}));
  EXPECT_EQ(ask("storyHighlightList").error, "the Hub does not support highlights");
  hub.on("GET", "/api/highlights", Reply::json({{"highlights", json::array()}, {"eligible", {{{"id", "st1"}}}}}));
  ASSERT_EQ(ask("storyHighlightList").error, "");
  std::string doc = readDoc(hostDir() / "highlights.xml");
  EXPECT_NE(doc.find("<highlights owner=\"me1\">"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<eligible id=\"st1\""), std::string::npos) << doc;
  // The space after the name matters: without it the search would match the root tag <highlights.
  EXPECT_EQ(doc.find("<highlight "), std::string::npos);

  EXPECT_EQ(ask("storyHighlightGet").error, "choose a highlight");
  // Ids are compared with case, so H1 does not answer a request for h1.
  hub.on("GET", "/api/highlights", Reply::json({{"highlight", {{"id", "H1"}, {"name", "Summer"}}}}));
  EXPECT_EQ(ask("storyHighlightGet", {{"id", "h1"}}).error, "that highlight could not be loaded");
  hub.on("GET", "/api/highlights", Reply::json({{"highlight", {{"id", "h1"}, {"name", "Summer"}}}, {"stories", {{{"id", "s"}}}}}));
  ASSERT_EQ(ask("storyHighlightGet", {{"id", "h1"}, {"owner", "ann"}}).error, "");
  EXPECT_EQ(hub.requests("GET", "/api/highlights").back().target, "/api/highlights?id=h1&owner=ann");
  doc = readDoc(hostDir() / "highlight.xml");
  EXPECT_NE(doc.find("<highlight owner=\"ann\" id=\"h1\" name=\"Summer\">"), std::string::npos) << doc;
  hub.on("POST", "/api/highlights", Reply::json({{"ok", true}}));
  EXPECT_EQ(ask("storyHighlight", {{"opKey", "x"}}).error, "the Hub did not confirm the highlight");
}

TEST_F(AppsTest, Stickers) {
  features({{"storyStickerLayout", true}});
  // The layout flag alone yields nothing; both flags are needed before either name is reported,
  // and a guest may ask as well.
  auto o = ask("storyStickerInfo");
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.names().empty());
  features({{"storyStickerLayout", true}, {"storyStickers", true}});
  EXPECT_EQ(ask("storyStickerInfo", asGuest({})).names(), (std::vector<std::string>{"storyStickers", "storyStickerLayout"}));
  hub.clear();
  // A plain sticker post must not carry a position. This and the guest's picture are refused
  // before any Hub call, hence the count of 0.
  EXPECT_EQ(ask("storyStickerPost", {{"file", gameFile("s.png")}, {"questionX", "0.4"}}).error, "use a positioned sticker post");
  EXPECT_EQ(ask("storyStickerPost", asGuest({{"file", "s.png"}})).error, "pictures only work for the player running Ostrevane Vorn");
  EXPECT_EQ(hubCalls(), 0u);
  features({{"storyStickerLayout", true}, {"storyStickers", true}});
  // ok and stickers are not enough: the Hub must also confirm the layout with 1, or the post
  // counts as unconfirmed.
  hub.on("POST", "/api/stories/sticker-layout-post", Reply::json({{"ok", true}, {"stickers", true}, {"id", "n1"}, {"stickerLayout", 0}}));
  EXPECT_EQ(ask("storyStickerLayoutPost", {{"file", gameFile("s.png")}, {"questionX", "0.4"}}).error,
            "the Hub did not confirm the story stickers");
  hub.on("POST", "/api/stories/sticker-layout-post", Reply::json({{"ok", true}, {"stickers", true}, {"id", "n1"}, {"stickerLayout", 1}}));
  o = ask("storyStickerLayoutPost", {{"file", gameFile("s.png")}, {"questionX", "0.4"}, {"songX", ""}, {"question", "Why?"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"stickerLayout", "ok", "id"}));
  std::map<std::string, std::string> texts;
  const auto sent = hub.requests("POST", "/api/stories/sticker-layout-post");
  // File parts carry a filename and are skipped, leaving just the text fields. The empty songX is
  // missing from the expected map because blank positions are not sent.
  for (auto& p : sent.back().parts)
    if (p.filename.empty()) texts[p.name] = p.content;
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"questionX", "0.4"}, {"question", "Why?"}}));
  EXPECT_EQ(ask("storyStickerPost", {{"file", gameFile("b.png", 8388609)}}).error, "choose a photo smaller than 8 MB");

  // Answers: a refused request leaves no document behind.
  hub::testing::touch(hostDir() / "stickerAnswers.xml", "old");
  // The document planted above has to be gone after the refusal, so old answers cannot be taken
  // for the result of this request.
  hub.on("GET", "/api/stories/sticker-answers", Reply::error(403, "not yours"));
  EXPECT_EQ(ask("storyStickerAnswers", {{"id", "q1"}}).error, "not yours");
  EXPECT_FALSE(fs::exists(hostDir() / "stickerAnswers.xml"));
  hub.on("GET", "/api/stories/sticker-answers", Reply::json({{"id", "q2"}, {"answers", json::array()}}));
  EXPECT_EQ(ask("storyStickerAnswers", {{"id", "q1"}}).error, "the Hub did not confirm access to these answers");
  hub.on("GET", "/api/stories/sticker-answers", Reply::json({{"id", "q1"}, {"answers", {{{"id", "a"}, {"text", "hay"}, {"time", 5}}}}}));
  ASSERT_EQ(ask("storyStickerAnswers", {{"id", "q1"}, {"nonce", "n1"}}).error, "");
  EXPECT_NE(readDoc(hostDir() / "stickerAnswers.xml").find("<answers nonce=\"n1\" id=\"q1\">\n  <answer id=\"a\" name=\"\" text=\"hay\" time=\"5\">"),
            std::string::npos) << readDoc(hostDir() / "stickerAnswers.xml");
  hub.on("GET", "/api/stories/sticker-places", Reply::json(json::object()));
  EXPECT_EQ(ask("storyStickerPlaces").error, "the Hub does not support sticker locations");
  hub.on("GET", "/api/stories/sticker-places", Reply::json({{"places", json::array()}}));
  ASSERT_EQ(ask("storyStickerPlaces").error, "");
  hub.on("POST", "/api/stories/sticker-answer", Reply::json({{"ok", false}}));
  EXPECT_EQ(ask("storyStickerAnswer", asGuest({{"id", "q"}})).error, "the Hub did not confirm your answer");
}
}  // namespace
}  // namespace ov::phone::testing

namespace ov::phone::testing {
namespace {
// The answers request waits on the Hub without the player's document lock: another
// document of that player is written meanwhile.
TEST_F(AppsTest, StickerAnswersHoldNoDocumentLockAcrossTheHubCall) {
  Reply slow = Reply::json({{"id", "q1"}, {"answers", json::array()}});
  // The delay keeps the request open long enough for the lock checks below to run while it is
  // still waiting.
  slow.delay = std::chrono::milliseconds(1500);
  hub.on("GET", "/api/stories/sticker-answers", slow);
  std::thread t([&] { EXPECT_EQ(ask("storyStickerAnswers", {{"id", "q1"}}).error, ""); });
  // Waits until the Hub has seen the request; checking the locks sooner could find them free just
  // because the thread had not started.
  ASSERT_TRUE(hub.waitCount("GET", "/api/stories/sticker-answers", 1));
  hub::IdRun& run = hub::runFor("host");
  const bool free = run.mu.try_lock();
  // Released at once, because the worker needs this lock to write its document, and the join below
  // would otherwise wait forever.
  if (free) run.mu.unlock();
  EXPECT_TRUE(free);
  const bool seqFree = run.answersMu.try_lock();  // the sequence itself is held
  if (seqFree) run.answersMu.unlock();
  EXPECT_FALSE(seqFree);
  // The document is written after the slow answer arrives, so its existence can be checked only
  // once the thread is done.
  t.join();
  EXPECT_TRUE(fs::exists(hostDir() / "stickerAnswers.xml"));
}
}  // namespace
}  // namespace ov::phone::testing
