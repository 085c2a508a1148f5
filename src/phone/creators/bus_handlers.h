// What the file bus calls in the phone's creator pages and mini-games.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <filesystem>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::phone {
namespace fs = std::filesystem;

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

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kCreatorBusKinds[] = {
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
    OV_BUS_KIND("glintoraComment", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraCommentDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraFeed", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraLike", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraOpen", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("glintoraPost", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("itchItem", true, ov::phone::handleItch, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("itchList", true, ov::phone::handleItch, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("itchOpen", true, ov::phone::handleItch, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryComment", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryCommentDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryFeed", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryLike", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryOpen", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryPost", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("pelloryScore", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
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
    OV_BUS_KIND("showcaseOpen", true, ov::phone::handleShowcase, c.reply, c.settings, c.req),
    OV_BUS_KIND("utDrag", true, ov::phone::handleDrag, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyComment", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyCommentDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyDelete", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyFeed", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyLike", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyOpen", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyPost", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("vimsyScore", true, ov::phone::handleCreator, c.G, c.reply, c.settings, c.req),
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
