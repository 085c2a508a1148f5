// The program's bus kind table as the dispatcher serves it: every kind, its handler,
// what the handler is given and the Hub address rule.
#include "app/bus_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/wiring.h"
#include "base/text.h"
#include "bridge/bridge_test_env.h"
#include "shell/state.h"

namespace ov::bridge {
namespace {
using app::busKindTable;

// The id is fixed at "id1", which is why the XML expected for playInfo further down carries that
// id. Without a second argument the request has no fields, and several tests count on the error a
// handler gives for that.
Request req(std::string kind, std::vector<Field> f = {}) { return {"id1", std::move(kind), std::move(f)}; }

// Matches part of an entry, so whatever stands before or after the text in the log does not
// matter. An entry from any earlier call counts too: the search covers the whole log, not just the
// last request.
bool logHas(const std::string& line) {
  auto& st = shell::state();
  // Held until the return, so the log cannot change under the loop for code that takes the same
  // lock.
  std::scoped_lock l(st.mu);
  for (const auto& s : st.log)
    if (s.find(line) != std::string::npos) return true;
  return false;
}

TEST(KindTable, WholeAndSorted) {
  // Each test wires the features itself, so one test can be run alone with a filter.
  app::wireFeatures();
  // 204 kinds of the feature table and the 4 own kinds. A new kind changes this number here and in
  // EveryRowAsWrittenDown.
  EXPECT_EQ(kindCount(), 208u);
  // std::is_sorted accepts equal neighbours, so this shows the order but not that a kind appears
  // once; the size comparison at the end of EveryRowAsWrittenDown covers that.
  EXPECT_TRUE(std::is_sorted(busKindTable().begin(), busKindTable().end(),
                             [](auto& a, auto& b) { return a.kind < b.kind; }));
  // An empty text is the passing result; otherwise the failure message shows the text returned.
  EXPECT_EQ(kindTableProblem(app::ownBusKinds(), busKindTable()), "");
  for (const char* k : {"ai", "videoSearch", "videoGet", "playInfo", "pool", "worldVox", "glintoraCommentDelete"})
    EXPECT_TRUE(knownKind(k)) << k;
  // Kinds are case-sensitive: "pool" is known just above, "Pool" is not.
  EXPECT_FALSE(knownKind("Pool"));
}

// The dispatcher's kind table as written down for it: handler, what it is given,
// whether a Hub address is needed ("yes", "no", or the one kind that needs it).
struct TableRow {
  // The function's name without its namespaces, as bare() cuts it from the row.
  const char* handler;
  // The arguments in the row's own order, in the form givenText() makes: "G, reply, request" and
  // "reply, G, request" would not match.
  const char* given;
  const char* hub;
  // Separated by spaces. A list that runs over several literals needs the space at the end of each
  // one, or the last kind of one and the first of the next fuse into a single unknown word.
  const char* kinds;
};
// Written by hand and not derived from the features' rows, so a changed handler, argument list or
// Hub rule shows up as a difference. The order of the rows is free because each kind is looked up
// by name. A new kind needs its entry here.
const TableRow kWantTable[] = {
    {"handleAppCtlOp", "G, reply, settings, request", "no", "appCtlState appCtlResult"},
    {"handleOpenHubPage", "reply, settings, request", "no", "openHubPage"},
    {"handleSupCredits", "G, reply, settings, request", "no", "supCredits"},
    {"handleBugReport", "G, reply, settings, request", "no", "bugInfo bugReport"},
    {"handleUpdater", "G, V, reply, settings, request", "no",
     "storageInfo storageClear modUpdateCheck modUpdateStatus modUpdateDownload modUpdateResetTrust"},
    {"handleWorldBus", "G, reply, settings, request", "yes", "worldArea worldTileNeed"},
    {"handleWorldFar", "G, reply, settings, request", "yes", "worldFarNeed"},
    {"handleWorldFarBld", "G, reply, settings, request", "yes", "worldFarBldNeed"},
    {"handleAIPrefs", "reply, settings, request", "yes", "aiPrefs"},
    {"handleTTS", "V, reply, settings, request", "no", "ttsGet"},
    {"handleWebOp", "reply, settings, request", "no", "webNav webVol webApps webOpen webMarks webPlace webWatch webCustom"},
    {"handleAddonOp", "G, reply, settings, request", "no", "addonUpdates"},
    {"beamPicOp", "V, reply, settings, request", "yes", "beamPic"},
    {"handleBeamOps", "reply, settings, request", "yes", "beamApi beamBoard beamScore feedGame"},
    {"handleLiveTV", "reply, settings, request", "no", "liveTV"},
    {"handleNetRadio", "V, reply, request", "no", "netRadio"},
    {"handleNowPlaying", "reply, settings, request", "yes", "nowPlaying"},
    {"pcMediaCommand", "request", "no", "pcMediaCmd"},
    {"handleWorldHomeGlow", "G, reply, settings, request", "yes", "worldHomeGlow"},
    {"handlePhotoFilter", "G, reply, request", "no", "photoFilter"},
    {"handlePhotoStyle", "G, reply, request", "no", "photoStyle"},
    {"handleFarmOps", "G, V, reply, settings, request", "no",
     "joinMe farmSnap farmEvents radioGet radioOpen platesGet auctionBid auctionStart auctionCancel"},
    {"handleInviteOp", "reply, settings, request", "no", "inviteInfo inviteRedeem"},
    {"handleLiveOps", "G, V, reply, settings, request", "no", "farmMap farmPos wrappedGet"},
    {"handleMarket", "G, reply, settings, request", "yes",
     "marketList marketPost marketTrade marketReport marketEscrow marketUpdate marketMessage"},
    {"handlePindrel2", "G, reply, settings, request", "yes", "pindrel"},
    {"handlePindrelPaid", "reply, settings, request", "yes", "pindrelPaid"},
    {"handleSavings", "reply, settings, request", "yes",
     "savingsInfo savingsCancel savingsCommit savingsDeposit savingsHistory savingsWithdraw"},
    {"handleSeasonOp", "reply, settings, request", "no", "seasonGet"},
    {"handleSkinAddonGet", "G, reply, settings, request", "no", "skinAddonGet"},
    {"handleSkinAddonPage", "reply, settings, request", "no", "skinAddonPage"},
    {"handleSkinVoices", "V, reply, settings, request", "no", "skinVoices"},
    {"handleStore", "G, reply, settings, request", "yes",
     "storeApp storeLike storeCharts storeNotify storeReport storeReview storeInstalls storeReviewPhoto "
     "storeReviewDelete modStoreCatalog modStoreDownload"},
    {"handleBkLevels", "reply, settings, request", "yes", "bkLevels"},
    {"handleBooks", "reply, settings, request", "yes",
     "bkBook bkLike bkOpen bkPost bkPosts bkReport bkReview bkCharts bkPostDelete bkReviewDelete"},
    {"handleCreator", "G, reply, settings, request", "yes",
     "zuvoFeed zuvoLike zuvoOpen zuvoPost zuvoDelete zuvoComment zuvoCommentDelete quorlChat quorlFeed quorlLike "
     "quorlOpen quorlPost quorlDelete quorlComment quorlChatSend quorlChatReport quorlCommentDelete druboFeed "
     "druboLike druboOpen druboPost druboScore druboDelete druboComment druboCommentDelete vimsyFeed vimsyLike "
     "vimsyOpen vimsyPost vimsyScore vimsyDelete vimsyComment vimsyCommentDelete pelloryFeed pelloryLike "
     "pelloryOpen pelloryPost pelloryScore pelloryDelete pelloryComment pelloryCommentDelete glintoraFeed "
     "glintoraLike glintoraOpen glintoraPost glintoraDelete glintoraComment glintoraCommentDelete"},
    {"handleDiscordFeedOp", "reply, settings, request", "no", "discordFeed"},
    {"handleDrag", "reply, settings, request", "yes", "utDrag"},
    {"handleItch", "G, reply, settings, request", "yes", "itchItem itchList itchOpen"},
    {"handlePool", "reply, settings, request", "yes", "pool"},
    {"handleShowcase", "reply, settings, request", "yes", "showcaseOpen"},
    {"handleZUVO", "reply, settings, request", "yes",
     "zuvoMe zuvoApi zuvoRound zuvoStart zuvoBoard zuvoGhost zuvoUpgrade zuvoChallenge"},
    {"handleCharEdit", "G, reply, settings, request", "no", "charShot charResult charCatalog charOutfits"},
    {"handleCustomWearOp", "V, reply, settings, request", "no", "cwSave cwColor cwCommunity cwCommunityWear"},
    {"handleTunes", "reply, settings, request", "yes", "utTunes"},
    {"handleWheelPacks", "reply, settings, request", "yes", "gyPacks"},
    {"qrPublicLookup", "reply, settings, request", "no", "qrServerLookup"},
    {"handleWorldEnv", "G, reply, settings, request", "worldEnv", "worldEnv worldFuelModel"},
    {"handleWorldMap", "G, reply, settings, request", "yes", "worldAerial worldMapInfo worldMapTile"},
    {"handleWorldNav", "reply, settings, request", "yes", "worldNavMe worldNavHome worldNavNear worldNavSave worldNavRoute"},
    {"handleWorldRadar", "G, reply, settings, request", "yes", "worldRadarInfo worldRadarTile"},
    {"handleWorldRadio", "V, reply, request", "no", "worldRadioPlay worldRadioStop"},
    {"handleWorldSkyPlaces", "reply, settings, request", "yes", "worldSkyPlaces"},
    {"handleVox", "V, reply, request", "no", "worldVox"},
    {"handleWorldBiz", "reply, settings, request", "yes", "worldBiz"},
    {"handleWorldCreators", "G, reply, settings, request", "yes", "worldModGet worldCreatorCheck worldCreatorReport"},
    {"handleWorldExp", "reply, settings, request", "yes", "worldExp"},
    {"handleWorldModPage", "reply, settings, request", "no", "worldModPage"},
    {"handleWorldMv", "reply, settings, request", "yes", "worldMv"},
    {"handleWorldOnline", "reply, settings, request", "yes",
     "worldPos worldChat worldJoin worldLive worldLeave worldRadio worldStats worldPlaces worldReport"},
    {"handleWorldProblem", "G, reply, settings, request", "worldProblemSend", "worldProblemInfo worldProblemSend"},
    {"handleWorldSoc", "reply, settings, request", "yes", "worldSoc"},
    {"handleWorldTrk", "reply, settings, request", "yes", "worldTrk"},
};

// Splits at spaces only, and never gives an empty word: "a  b " becomes "a" and "b".
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : s) {
    if (ch == ' ') {
      // Skips the empty word that a leading or doubled space would give.
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  // The last word has no space after it, so the loop has not stored it yet; for a one-word list
  // such as "pool" this is the only push.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// "ov::phone::handleFarmOps" → "handleFarmOps"; "c.G, c.reply, c.req" → "G, reply, request".
std::string bare(std::string_view fn) { return std::string(fn.substr(fn.rfind(':') == std::string_view::npos ? 0 : fn.rfind(':') + 1)); }
// Works on the argument text kept in the row: "c.V, c.reply, c.req" splits into "c.V,", "c.reply,"
// and "c.req", and comes back as "V, reply, request".
std::string givenText(std::string_view args) {
  std::string out;
  for (auto& w : words(std::string(args))) {
    std::string a = w;
    // The comma goes first, since "req," would not equal "req" two lines below.
    if (!a.empty() && a.back() == ',') a.pop_back();
    if (a.starts_with("c.")) a = a.substr(2);
    // Only the whole word is renamed; an argument that merely begins with "req" stays as it is.
    if (a == "req") a = "request";
    out += (out.empty() ? "" : ", ") + a;
  }
  return out;
}

// Checks the table in both directions: each kind written down must have a matching row, and the
// sizes at the end show that no further row exists. The dispatcher's answers are compared with the
// same list.
TEST(KindTable, EveryRowAsWrittenDown) {
  app::wireFeatures();
  testing::BridgeEnv env;
  shell::Config noHub;
  // Set outright, so the test does not depend on the default address of a new Config.
  noHub.HubURL = "";
  size_t kinds = 4;  // ai, videoSearch, videoGet and playInfo are served by the dispatcher itself
  std::set<std::string> listed;
  for (const auto& row : kWantTable) {
    for (const auto& k : words(row.kinds)) {
      ++kinds;
      // insert() gives false for a kind already in the set, which catches one written in two rows
      // or twice in one.
      EXPECT_TRUE(listed.insert(k).second) << k << " listed twice";
      const KindEntry* e = nullptr;
      for (const auto& x : busKindTable())
        if (x.kind == k) e = &x;
      // ASSERT ends the test here, because the lines below read through the pointer.
      ASSERT_NE(e, nullptr) << k;
      EXPECT_EQ(bare(e->handler), row.handler) << k;
      EXPECT_EQ(givenText(e->given), row.given) << k;
      // For the row "worldEnv worldFuelModel" the hub text is "worldEnv", so worldEnv needs an
      // address and worldFuelModel does not. The std::string makes the first comparison one of
      // text, not of pointers.
      bool needs = std::string(row.hub) == "yes" || row.hub == k;
      EXPECT_EQ(e->needsHub, needs) << k;
      bool known = false;
      // Asks the dispatcher as well as the row, so the flag is shown to survive the lookup.
      EXPECT_TRUE(knownKind(k, &known)) << k;
      EXPECT_EQ(known, needs) << k;
      // Without a Hub address a kind that needs one is refused before its handler runs.
      if (needs) {
        auto r = handleRes("/v", "/g", noHub, req(k));
        EXPECT_FALSE(r.OK) << k;
        EXPECT_EQ(r.Error, kNoHub) << k;
        EXPECT_TRUE(logHas(k + " failed: " + std::string(kNoHub))) << k;
      }
    }
  }
  // Three counts must agree: the list above plus four, the number written here and the
  // dispatcher's own count.
  EXPECT_EQ(kinds, 208u);
  EXPECT_EQ(kindCount(), kinds);
  // Each listed kind was found in the table, so an unlisted row or a second row for one kind would
  // make the right side larger. The 4 on both sides cancels out.
  EXPECT_EQ(listed.size() + 4, busKindTable().size() + 4);  // nothing in the table that is not written down
  for (const char* k : {"ai", "videoSearch", "videoGet", "playInfo"}) {
    // Starts as true so that the check below passes only if knownKind() writes false.
    bool needs = true;
    EXPECT_TRUE(knownKind(k, &needs)) << k;
    EXPECT_FALSE(needs) << k;
  }
  // The refused prefix and its text.
  for (const char* k : {"zorrinFeed", "zorrinX"}) {
    // No Hub address is set, yet the expected error is not kNoHub: the prefix is refused before
    // the address is looked at. The bare word "zorrin" is not caught by it, as HubAddressRules
    // shows.
    auto r = handleRes("/v", "/g", noHub, req(k));
    EXPECT_EQ(r.Error, "this page isn't on Ostrevane any more") << k;
  }
}

// Tells by the error how far a request got: the Hub text means it was stopped for want of an
// address, and a handler's own complaint about the empty request means it got through.
TEST(HandleRes, HubAddressRules) {
  app::wireFeatures();
  testing::BridgeEnv env;
  shell::Config noHub;
  noHub.HubURL = "";
  shell::Config hub;
  // Any non-empty address satisfies the rule; names under .example are reserved and belong to no
  // real server.
  hub.HubURL = "https://hub.example";
  struct Case {
    const char* kind;
    // Chooses between the two settings above. "pool" appears with both: refused without an
    // address, and answered by its handler with one.
    bool hubSet;
    // Compared whole with the answer, and searched for in the log behind the kind and " failed: ".
    const char* error;
  } cases[] = {
      {"pool", false, "not connected to a Ostrevane Hub server"},
      {"worldEnv", false, "not connected to a Ostrevane Hub server"},
      {"worldProblemSend", false, "not connected to a Ostrevane Hub server"},
      {"worldMv", false, "not connected to a Ostrevane Hub server"},
      {"someSocialKind", false, "not connected to a Ostrevane Hub server"},
      {"zorrin", false, "not connected to a Ostrevane Hub server"},
      // Served without a Hub address: reaches its handler.
      {"worldModPage", false, "which mod?"},
      {"webNav", false, "bad action"},
      {"pool", true, "unknown pool action"},
      // Case-sensitive: not in the table, so the Hub dispatcher gets it.
      {"Pool", true, "unknown request \"Pool\""},
  };
  for (const auto& c : cases) {
    auto r = handleRes("/v", "/g", c.hubSet ? hub : noHub, req(c.kind));
    // Every case ends in an error, including those that reach a handler, because the requests
    // carry no fields.
    EXPECT_FALSE(r.OK) << c.kind;
    EXPECT_EQ(r.Error, c.error) << c.kind;
    EXPECT_TRUE(logHas(std::string(c.kind) + " failed: " + c.error)) << c.kind;
  }
  // The fuel-station model needs no Hub either.
  auto fuel = handleRes("/v", env.dir.path() / "g", noHub, req("worldFuelModel"));
  // worldFuelModel has the same handler as worldEnv, which was refused in the cases above, so the
  // Hub rule belongs to the row and not to the handler.
  EXPECT_TRUE(fuel.OK) << fuel.Error;
  // Stops the test before the first field is read from an empty list.
  ASSERT_EQ(fuel.Fields.size(), 1u);
  EXPECT_EQ(fuel.Fields[0].value, "world/props/fuel2/fuel.i3d");
  auto p = handleRes("/v", "/g", noHub, req("playInfo", {{"map", "m"}}));
  EXPECT_TRUE(p.OK);
  // The handler of playInfo is given two texts and no reply, so the answer has no fields and the
  // element is empty. The whole text is compared, including the order of the attributes.
  EXPECT_EQ(xmlMarshal(p.toXml()), "<res id=\"id1\" kind=\"playInfo\" ok=\"true\"></res>");
  auto v = handleRes("/v", "/g", noHub, req("videoGet"));
  // The result's OK flag is left unchecked; what matters is that a field is there to read.
  ASSERT_FALSE(v.Fields.empty());
  EXPECT_EQ(v.Fields[0].name, "file");  // answered even on failure
}

}  // namespace
}  // namespace ov::bridge
