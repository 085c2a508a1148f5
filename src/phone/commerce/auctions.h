// Auctions of Marketplace listings: the auction record's nine reply fields and the
// host's three auction kinds (bid, start, cancel), served inside the farm handler.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::phone::commerce {
// Whole seconds from nowMs to the auction's end (seconds or milliseconds as the Hub
// writes it), 0 once it has ended. Never overflows.
int64_t auctionLeft(int64_t ends, int64_t nowMs);
// a_on ... a_ext with prefix in front, from one auction record of the Hub.
std::vector<bridge::Field> auctionFields(const std::string& prefix, int64_t nowMs, const json& auction);
// auctionBid, auctionStart, auctionCancel for the host, with the acting settings copy.
void auctionKind(bridge::Response& reply, const shell::Config& acting, const bridge::Request& req, int64_t nowMs);
}  // namespace ov::phone::commerce
