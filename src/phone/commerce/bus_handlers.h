// What the file bus calls in the phone's commerce apps: the farm, market, savings, skin
// add-on and store kinds.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <filesystem>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::phone {
namespace fs = std::filesystem;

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

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kCommerceBusKinds[] = {
    OV_BUS_KIND("auctionBid", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("auctionCancel", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("auctionStart", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("farmEvents", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("farmMap", false, ov::phone::handleLiveOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("farmPos", false, ov::phone::handleLiveOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("farmSnap", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("inviteInfo", false, ov::phone::handleInviteOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("inviteRedeem", false, ov::phone::handleInviteOp, c.reply, c.settings, c.req),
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
    OV_BUS_KIND("pindrel", true, ov::phone::handlePindrel2, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pindrelPaid", true, ov::phone::handlePindrelPaid, c.reply, c.settings, c.req),
    OV_BUS_KIND("platesGet", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("radioGet", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("radioOpen", false, ov::phone::handleFarmOps, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsCancel", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsCommit", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsDeposit", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsHistory", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsInfo", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("savingsWithdraw", true, ov::phone::handleSavings, c.reply, c.settings, c.req),
    OV_BUS_KIND("seasonGet", false, ov::phone::handleSeasonOp, c.reply, c.settings, c.req),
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
    OV_BUS_KIND("wrappedGet", false, ov::phone::handleLiveOps, c.G, c.V, c.reply, c.settings, c.req),
};
}  // namespace ov::phone
