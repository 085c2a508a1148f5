// What the file bus calls in the phone apps: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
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
}  // namespace ov::phone
