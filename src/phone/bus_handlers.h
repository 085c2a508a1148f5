// What the file bus calls in the phone apps: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::phone {
namespace fs = std::filesystem;

// aiPrefs
void handleAIPrefs(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// ttsGet
void handleTTS(const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// photoFilter
void handlePhotoFilter(const fs::path& G, bridge::Response& reply, const bridge::Request& req);
// photoStyle
void handlePhotoStyle(const fs::path& G, bridge::Response& reply, const bridge::Request& req);
// joinMe farmSnap farmEvents radioGet radioOpen platesGet auctionBid auctionStart auctionCancel
bool handleFarmOps(const fs::path& G, const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// inviteInfo inviteRedeem
void handleInviteOp(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// farmMap farmPos wrappedGet
void handleLiveOps(const fs::path& G, const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// marketList marketPost marketTrade marketReport marketEscrow marketUpdate marketMessage
void handleMarket(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// pindrel
void handlePindrel2(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// pindrelPaid
void handlePindrelPaid(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// savingsInfo savingsCancel savingsCommit savingsDeposit savingsHistory savingsWithdraw
void handleSavings(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// seasonGet
void handleSeasonOp(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// skinAddonGet
void handleSkinAddonGet(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// skinAddonPage
void handleSkinAddonPage(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// skinVoices
void handleSkinVoices(const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// storeApp storeLike storeCharts storeNotify storeReport storeReview storeInstalls storeReviewPhoto storeReviewDelete modStoreCatalog modStoreDownload
void handleStore(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// bkLevels
void handleBkLevels(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// bkBook bkLike bkOpen bkPost bkPosts bkReport bkReview bkCharts bkPostDelete bkReviewDelete
void handleBooks(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// zuvoFeed zuvoLike zuvoOpen zuvoPost zuvoDelete zuvoComment zuvoCommentDelete quorlChat quorlFeed quorlLike quorlOpen quorlPost quorlDelete quorlComment quorlChatSend quorlChatReport quorlCommentDelete druboFeed druboLike druboOpen druboPost druboScore druboDelete druboComment druboCommentDelete vimsyFeed vimsyLike vimsyOpen vimsyPost vimsyScore vimsyDelete vimsyComment vimsyCommentDelete pelloryFeed pelloryLike pelloryOpen pelloryPost pelloryScore pelloryDelete pelloryComment pelloryCommentDelete glintoraFeed glintoraLike glintoraOpen glintoraPost glintoraDelete glintoraComment glintoraCommentDelete
void handleCreator(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// discordFeed
void handleDiscordFeedOp(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// utDrag
void handleDrag(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// itchItem itchList itchOpen
void handleItch(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// pool
void handlePool(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// showcaseOpen
void handleShowcase(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// zuvoMe zuvoApi zuvoRound zuvoStart zuvoBoard zuvoGhost zuvoUpgrade zuvoChallenge
void handleZUVO(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// Remembers the farm game's current map and server.
void setFSPlay(const std::string& map, const std::string& server);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("aiPrefs", true, ov::phone::handleAIPrefs, c.reply, c.settings, c.req),
    OV_BUS_KIND("auctionBid", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("auctionCancel", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("auctionStart", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkBook", true, ov::phone::handleBooks, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkCharts", true, ov::phone::handleBooks, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkLevels", true, ov::phone::handleBkLevels, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkLike", true, ov::phone::handleBooks, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkOpen", true, ov::phone::handleBooks, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkPost", true, ov::phone::handleBooks, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkPostDelete", true, ov::phone::handleBooks, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkPosts", true, ov::phone::handleBooks, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkReport", true, ov::phone::handleBooks, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkReview", true, ov::phone::handleBooks, c.reply, c.settings, c.req),
    OV_BUS_KIND("bkReviewDelete", true, ov::phone::handleBooks, c.reply, c.settings, c.req),
    OV_BUS_KIND("discordFeed", false, ov::phone::handleDiscordFeedOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("druboComment", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("druboCommentDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("druboDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("druboFeed", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("druboLike", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("druboOpen", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("druboPost", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("druboScore", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("farmEvents", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("farmMap", false, ov::phone::handleLiveOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("farmPos", false, ov::phone::handleLiveOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("farmSnap", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraComment", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraCommentDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraFeed", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraLike", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraOpen", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraPost", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("inviteInfo", false, ov::phone::handleInviteOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("inviteRedeem", false, ov::phone::handleInviteOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("itchItem", true, ov::phone::handleItch, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("itchList", true, ov::phone::handleItch, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("itchOpen", true, ov::phone::handleItch, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("joinMe", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("marketEscrow", true, ov::phone::handleMarket, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("marketList", true, ov::phone::handleMarket, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("marketMessage", true, ov::phone::handleMarket, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("marketPost", true, ov::phone::handleMarket, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("marketReport", true, ov::phone::handleMarket, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("marketTrade", true, ov::phone::handleMarket, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("marketUpdate", true, ov::phone::handleMarket, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("modStoreCatalog", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("modStoreDownload", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryComment", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryCommentDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryFeed", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryLike", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryOpen", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryPost", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryScore", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("photoFilter", false, ov::phone::handlePhotoFilter, c.G, c.reply, c.req),
    OV_BUS_KIND("photoStyle", false, ov::phone::handlePhotoStyle, c.G, c.reply, c.req),
    OV_BUS_KIND("pindrel", true, ov::phone::handlePindrel2, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pindrelPaid", true, ov::phone::handlePindrelPaid, c.reply, c.settings, c.req),
    OV_BUS_KIND("platesGet", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("pool", true, ov::phone::handlePool, c.reply, c.settings, c.req),
    OV_BUS_KIND("quorlChat", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("quorlChatReport", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("quorlChatSend", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("quorlComment", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("quorlCommentDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("quorlDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("quorlFeed", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("quorlLike", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("quorlOpen", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("quorlPost", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("radioGet", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("radioOpen", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsCancel", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsCommit", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsDeposit", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsHistory", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsInfo", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsWithdraw", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("seasonGet", false, ov::phone::handleSeasonOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("showcaseOpen", true, ov::phone::handleShowcase, c.reply, c.settings, c.req),
    OV_BUS_KIND("skinAddonGet", false, ov::phone::handleSkinAddonGet, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("skinAddonPage", false, ov::phone::handleSkinAddonPage, c.reply, c.settings, c.req),
    OV_BUS_KIND("skinVoices", false, ov::phone::handleSkinVoices, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("storeApp", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("storeCharts", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("storeInstalls", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("storeLike", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("storeNotify", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("storeReport", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("storeReview", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("storeReviewDelete", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("storeReviewPhoto", true, ov::phone::handleStore, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("ttsGet", false, ov::phone::handleTTS, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("utDrag", true, ov::phone::handleDrag, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyComment", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyCommentDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyFeed", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyLike", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyOpen", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyPost", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyScore", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("wrappedGet", false, ov::phone::handleLiveOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoApi", true, ov::phone::handleZUVO, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoBoard", true, ov::phone::handleZUVO, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoChallenge", true, ov::phone::handleZUVO, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoComment", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoCommentDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoFeed", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoGhost", true, ov::phone::handleZUVO, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoLike", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoMe", true, ov::phone::handleZUVO, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoOpen", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoPost", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoRound", true, ov::phone::handleZUVO, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoStart", true, ov::phone::handleZUVO, c.reply, c.settings, c.req),
    OV_BUS_KIND("zuvoUpgrade", true, ov::phone::handleZUVO, c.reply, c.settings, c.req),
};
}  // namespace ov::phone
