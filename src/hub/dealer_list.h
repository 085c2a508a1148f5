// dealer.xml: the online dealer's open listings and the player's pending payouts
// and returns, with their photos fetched into the "dealer" folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include "base/xml.h"
#include "hub/social_records.h"
#include "hub/sync.h"
namespace ov::hub {
namespace fs = std::filesystem;

// One listing as the mod reads it; photos are fetched whatever the identity's
// picture wish. Throws BadReply for a listing of the wrong shape.
XmlElem prepListing(const json& listing, const fs::path& D, const Config& c);
// The whole document from the two Hub replies.
XmlElem dealerDoc(const json& listings, const json& pending, const fs::path& D, const Config& c, int64_t nowMs);
}  // namespace ov::hub
