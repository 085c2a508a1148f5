// The dispatcher's routing seen through recording stand-ins of every handler.
#include <gtest/gtest.h>
#include <fstream>
#include "base/error.h"
#include "hub/bus_handlers.h"
#include "hub/hub_kinds.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::hub {
namespace {
using bridge::Request;
using bridge::Response;

// What the stand-ins saw, in call order.
struct Seen {
  std::string handler;
  bool host = false;
  bool compare = false;
  std::string token;
  fs::path D;
};
std::vector<Seen>& seen() {
  static std::vector<Seen> v;
  return v;
}
std::string taker;  // the offered handler that takes the request ("" for none)
// Set by a test: the stand-in of the social fallback asks the picture function for this field.
std::string pictureField;
// Path and crop joined by "|"; stays empty when the picture function throws.
std::string pictureResult;

bool note(const char* name, bool host, const Config& c, const fs::path& D = {}) {
  seen().push_back({name, host, c.comparePosts, c.HubToken, D});
  return taker == name;
}

// Fills every route, so any kind ends in a recorded call rather than in an unknown request error.
HubRoutes recording() {
  HubRoutes r;
  r.phone2 = [](const fs::path&, const fs::path& D, Response&, const Config& c, const Request&) {
    // This handler is told nothing about the host, so false is recorded whoever acts.
    if (!note("handlePhone2", false, c, D)) return false;
    // Ends the request by throwing instead of returning true, to show that an error from an
    // offered handler also keeps later ones from being asked and reaches the caller.
    throw Error("phone2 took it");
  };
  r.phone3 = [](const fs::path& D, bool host, Response&, const Config& c, const Request&) {
    return note("handlePhone3", host, c, D);
  };
  r.calls9 = [](bool host, Response&, const Config& c, const Request&) { return note("handleCalls9", host, c); };
  r.calls2 = [](bool host, Response&, const Config& c, const Request&) { return note("handleCalls2", host, c); };
  r.party = [](bool host, Response&, const Config& c, const Request&) { return note("handleParty", host, c); };
  r.posting = [](HubCall& h) { note("posting", h.host, h.settings, h.D); };
  r.postActions = [](HubCall& h) { note("postActions", h.host, h.settings, h.D); };
  r.messages = [](HubCall& h) { note("messages", h.host, h.settings, h.D); };
  r.profile = [](HubCall& h) { note("profile", h.host, h.settings, h.D); };
  r.dealer = [](HubCall& h) { note("dealer", h.host, h.settings, h.D); };
  r.moderation = [](HubCall& h) { note("moderation", h.host, h.settings, h.D); };
  r.paintPost = [](const fs::path&, bool host, Response&, const Config& c, const Request&) {
    note("handlePaintPost", host, c);
  };
  r.clipPost = [](const fs::path&, bool host, Response&, const Config& c, const Request&) { note("clipPost", host, c); };
  r.photoTag = [](const fs::path& D, bool host, Response&, IdRun&, const Config& c, const Request&) {
    note("handlePhotoTag", host, c, D);
  };
  r.postInsights = [](Response&, const Config& c, const Request&) { note("handlePostInsights", false, c); };
  r.savedFolder = [](const fs::path& D, bool host, Response&, IdRun&, const Config& c, const Request&) {
    note("handleSavedFolder", host, c, D);
  };
  r.petPage = [](const fs::path& D, bool host, Response&, IdRun&, const PictureFn&, const Config& c,
                 const Request&) { note("handlePetPage", host, c, D); };
  r.storyHighlight = [](const fs::path& D, bool host, Response&, IdRun&, const Config& c, const Request&) {
    note("handleStoryHighlight", host, c, D);
  };
  r.storySticker = [](const fs::path& D, bool host, Response&, IdRun&, const PictureFn&, const Config& c,
                      const Request&) { note("handleStorySticker", host, c, D); };
  r.social4 = [](const fs::path& D, bool host, const PictureFn& pic, Response&, const Config& c,
                 const Request&) {
    note("handleSocial4", host, c, D);
    if (!pictureField.empty()) {
      auto [path, crop] = pic(pictureField);
      pictureResult = path + "|" + crop;
    }
  };
  return r;
}

// Gives each test a fresh environment with two players: the host, who uses the token of the Config
// itself, and anna_2, whose token sits in Ids.
struct RoutesTest : ::testing::Test {
  shell::testing::ShellEnv env;
  Config c;
  fs::path G;
  HubRoutes routes = recording();
  void SetUp() override {
    // These are shared by the whole test program, so leftovers of an earlier test would change
    // routing here.
    seen().clear();
    taker.clear();
    pictureField.clear();
    pictureResult.clear();
    G = env.dir.path() / "game";
    c = shell::defaultConfig();
    c.HubURL = "https://hub.example";
    c.HubToken = "host-token";
    c.HubFor = "https://hub.example";
    c.Ids["anna_2"] = Ident{"anna-token", "a", "A-1", "Anna", "", "https://hub.example", ""};
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = c;
  }
  // Runs one request; returns its error text, "" on success.
  std::string run(const std::string& kind, std::vector<bridge::Field> f = {}) {
    // Cleared per request, so order() and seen() describe just the latest run.
    seen().clear();
    Request req;
    req.ID = "q1";
    req.Kind = kind;
    req.Fields = std::move(f);
    Response reply;
    try {
      handleHubWith(routes, G, reply, c, req);
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  std::vector<std::string> order() const {
    std::vector<std::string> out;
    for (auto& s : seen()) out.push_back(s.handler);
    return out;
  }
};

// Listed in the order handleHubWith asks them; the tests below compare against it position by
// position.
const std::vector<std::string> kOffered = {"handlePhone2", "handlePhone3", "handleCalls9", "handleCalls2",
                                           "handleParty"};

TEST_F(RoutesTest, OfferedHandlersFirstInOrderAndTheFirstTakerEnds) {
  // No table holds this kind, so with no taker the request passes all five and ends in the
  // fallback.
  run("zzzKind");
  auto all = kOffered;
  all.push_back("handleSocial4");
  EXPECT_EQ(order(), all);
  // A taker ends the request with its answer; later handlers are not asked.
  for (size_t i = 0; i < kOffered.size(); ++i) {
    taker = kOffered[i];
    // crofPost would go to posting if nobody took it, so the absence of "posting" proves the early
    // end.
    std::string err = run("crofPost");
    // The taker is included: for handleCalls9 at i = 2 the range gives handlePhone2, handlePhone3
    // and handleCalls9.
    std::vector<std::string> want(kOffered.begin(), kOffered.begin() + long(i) + 1);
    EXPECT_EQ(order(), want) << taker;
    EXPECT_EQ(err, taker == "handlePhone2" ? "phone2 took it" : "") << taker;
  }
}

TEST_F(RoutesTest, EveryKindReachesItsHandler) {
  // The kind tables of the dispatcher, as the handlers are named.
  struct Row { const char* handler; std::vector<const char*> kinds; } rows[] = {
      {"posting", {"crofPost", "folvPost", "folvComparePost", "folvCompareInfo", "folvCompareFeed", "storyPost",
                   "storyView", "storyDelete"}},
      {"postActions", {"postEdit", "crofDelete", "crofLike", "react", "share", "crofComment", "commentPin",
                       "commentReact", "reactors", "folvCollab", "folvCollabInfo", "folvCollabOwned"}},
      {"messages", {"msgSend", "msgEdit", "msgUnsend", "msgForward", "msgEmoji", "callStart", "callAnswer",
                    "callEnd"}},
      {"profile", {"hello", "profile", "search", "follow", "bioSet", "nameSet", "avatarSet", "coverSet",
                   "avatarRemove", "friendAdd", "friendAccept", "friendDecline", "friendRemove", "friendBlock",
                   "webcode", "notifRead", "stats", "gameScore"}},
      {"dealer", {"listingPost", "listingBuy", "listingUnbuy", "listingCancel", "dealerAck", "botStock"}},
      {"moderation", {"report", "modPlayers", "modAct"}},
      {"handlePaintPost", {"paintPost"}},
      {"clipPost", {"clipPost"}},
      {"handlePhotoTag", {"photoTag", "photoTagGet", "photoTagInfo"}},
      {"handlePostInsights", {"postView", "postInsights", "postInsightsInfo"}},
      {"handleSavedFolder", {"savedFolder", "savedFolderGet", "savedFolderInfo"}},
      {"handlePetPage", {"petPage", "petPagesGet", "petPagesInfo"}},
      {"handleStoryHighlight", {"storyHighlight", "storyHighlightGet", "storyHighlightInfo", "storyHighlightList"}},
      {"handleStorySticker", {"storyStickerInfo", "storyStickerPost", "storyStickerAnswer", "storyStickerAnswers",
                              "storyStickerPlaces", "storyStickerLayoutPost"}},
      // Near misses go to the fallback: matching is whole and case-sensitive.
      {"handleSocial4", {"petPages", "CrofPost", "crofpost", "storySticker", "zorrinFeed", "htChat", ""}},
  };
  // Counts the rows by the table they belong to, so a kind dropped from a row above is noticed.
  size_t own = 0, delegated = 0;
  for (auto& row : rows) {
    for (auto* kind : row.kinds) {
      EXPECT_EQ(run(kind), "") << kind;
      auto got = order();
      ASSERT_EQ(got.size(), kOffered.size() + 1) << kind;
      EXPECT_EQ(got.back(), row.handler) << kind;
      std::string h = row.handler;
      if (h == "posting" || h == "postActions" || h == "messages" || h == "profile" || h == "dealer" ||
          h == "moderation")
        ++own;
      else if (h != "handleSocial4")
        ++delegated;
    }
  }
  // 8 posting, 12 postActions, 8 messages, 18 profile, 6 dealer and 3 moderation kinds. A kind
  // added to ownKinds() needs an entry in the rows above and a new total.
  EXPECT_EQ(own, 55u);
  // 1 paintPost, 1 clipPost, 3 each for photoTag, postInsights, savedFolder and petPage, 4
  // storyHighlight and 6 storySticker.
  EXPECT_EQ(delegated, 24u);
}

TEST_F(RoutesTest, ActingPlayerFolderAndCompareFlag) {
  // No "as" field means the host. The compare flag is on for exactly "1"; "true" and " 1" leave it
  // off, for the text is neither trimmed nor interpreted.
  struct Case { std::vector<bridge::Field> f; bool host, compare; const char* token; } cases[] = {
      {{}, true, false, "host-token"},
      {{{"as", "host"}, {"compare", "1"}}, true, true, "host-token"},
      {{{"compare", "true"}}, true, false, "host-token"},
      {{{"compare", " 1"}}, true, false, "host-token"},
      {{{"as", "anna_2"}, {"compare", "1"}}, false, true, "anna-token"},
      {{{"as", "anna_2"}, {"compare", "true"}}, false, false, "anna-token"},
  };
  for (auto& cs : cases) {
    EXPECT_EQ(run("crofPost", cs.f), "");
    ASSERT_FALSE(seen().empty());
    // Flag and token come from the acting Config, which every handler gets, so they are checked on
    // all six calls.
    for (auto& s : seen()) {
      EXPECT_EQ(s.compare, cs.compare) << s.handler;
      EXPECT_EQ(s.token, cs.token) << s.handler;
    }
    // Host and folder are checked on the last entry alone: it is posting, which records both,
    // whereas handlePhone2 is given no host flag and handleCalls9 no folder.
    auto& last = seen().back();
    EXPECT_EQ(last.host, cs.host);
    fs::path V = shell::vornFolder(G);
    EXPECT_EQ(last.D, cs.host ? V : V / "p" / "anna_2");
  }
  // An identity the dispatcher cannot make stops the request before any handler.
  EXPECT_EQ(run("crofPost", {{"as", "bad.key"}}), "bad player key");
  // The player is worked out before the offered handlers, so even handlePhone2 saw nothing.
  EXPECT_TRUE(seen().empty());
  // Well formed, but absent from Ids and sent without a name or farm.
  EXPECT_EQ(run("crofPost", {{"as", "stranger"}}), "unknown player");
  EXPECT_TRUE(seen().empty());
}

// The function is built for every request but refuses when called, so a guest's request fails on
// it only if a handler asks for a picture.
TEST_F(RoutesTest, PictureFunctionIsForThePlayerAtThisPCOnly) {
  fs::path shot = G / "screenshots" / "shot.png";
  fs::create_directories(shot.parent_path());
  std::ofstream(shot) << "png";
  pictureField = "file";
  EXPECT_EQ(run("zzzKind", {{"as", "anna_2"}, {"file", "screenshots/shot.png"}}),
            "pictures only work for the player running Ostrevane Vorn");
  EXPECT_EQ(pictureResult, "");
  EXPECT_EQ(run("zzzKind", {{"file", "screenshots/shot.png"}, {"crop", "0,0,0.5,0.5"}}), "");
  // The path comes back absolute, the crop exactly as sent.
  EXPECT_EQ(pictureResult, fs::absolute(shot).string() + "|0,0,0.5,0.5");
  // The ".." climbs out of the game folder, and the request is refused.
  EXPECT_EQ(run("zzzKind", {{"file", "../elsewhere.png"}}), "that picture can't be sent");
}
}  // namespace
}  // namespace ov::hub
